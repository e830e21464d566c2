// The typing-system members of the linearity and polarity systems that
// no specification reaches through `check -t` or the diagnosis: how the
// standard builtin types convert, and the developer errors for builtins
// that should have been removed before and for a network whose type is not
// a function type. Each system keeps its own texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Fixtures.hpp"

namespace {

using namespace Torvane;
using namespace DiagnosticFixtures;
using Syntax::BuiltinType;

template <class B>
struct Converter : DiagnosticFixtures::Checker<B> {
  using DiagnosticFixtures::Checker<B>::tc;

  Syntax::Expr<Ix, B> convert(const Syntax::Builtin& b, std::vector<Syntax::Arg<Ix, B>> args = {}) {
    return Class::convertFromStandardBuiltins<B>(tc, {}, {}, b, std::move(args));
  }
};

bool isConstant(const Syntax::Expr<Ix, LinB>& e) {
  const auto m = Lin::Core::LinearityExpr::match(e);
  return m && m->second == Lin::Core::mkConstant();
}
bool isConstant(const Syntax::Expr<Ix, PolB>& e) {
  const auto m = Pol::Core::PolarityExpr::match(e);
  return m && m->second == Pol::Core::mkUnquantified();
}

// Which standard types are `Constant` / `Unquantified` from the start; the
// others become metas, solved from their uses.
template <class B>
void expectScalarTypes(const std::vector<BuiltinType>& constant) {
  for (BuiltinType t : {BuiltinType::Unit, BuiltinType::Bool, BuiltinType::Index, BuiltinType::Nat, BuiltinType::Int,
                        BuiltinType::Rat}) {
    Converter<B> c;
    const Syntax::Expr<Ix, B> e = c.convert(Syntax::Builtin(t));
    const bool expectConstant = std::find(constant.begin(), constant.end(), t) != constant.end();
    EXPECT_EQ(isConstant(e), expectConstant) << static_cast<int>(t);
    EXPECT_EQ(e.asMeta() != nullptr, !expectConstant) << static_cast<int>(t);
  }
}

TEST(DiagnosticTypeSystem, ScalarTypes) {
  expectScalarTypes<LinB>({BuiltinType::Unit});
  expectScalarTypes<PolB>({BuiltinType::Unit, BuiltinType::Index, BuiltinType::Nat, BuiltinType::Int});
}

// A container of one argument is its element's type; the element is
// returned as it is.
template <class B>
void expectContainerIsElement() {
  for (BuiltinType t : {BuiltinType::List, BuiltinType::Vector}) {
    Converter<B> c;
    const Syntax::Expr<Ix, B> element = c.convert(Syntax::Builtin(BuiltinType::Unit));
    const Syntax::Expr<Ix, B> e =
        c.convert(Syntax::Builtin(t), {{{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, element}});
    EXPECT_TRUE(isConstant(e));
  }
}

TEST(DiagnosticTypeSystem, ContainerIsItsElement) {
  expectContainerIsElement<LinB>();
  expectContainerIsElement<PolB>();
}

// What monomorphisation and the re-check should have removed, with each
// system's text.
template <class B>
void expectNotMonomorphised(const std::string& before, const std::string& after) {
  Converter<B> c;
  const auto text = [&](const Syntax::Builtin& b) { return devErrorOf([&] { c.convert(b); }); };
  const auto message = [&](const std::string& name) { return before + name + after; };
  EXPECT_EQ(text(Syntax::Builtin(BuiltinType::List)), message("List"));
  EXPECT_EQ(text(Syntax::Builtin(BuiltinType::Vector)), message("Vector"));
  EXPECT_EQ(text(Syntax::Builtin(Syntax::TypeClass::HasAdd())), message("TypeClass"));
  EXPECT_EQ(text(Syntax::Builtin(Syntax::NatInDomainConstraintTag{})), message("IndexConstraints"));
}

// The polarity line passes 80 columns, so its empty list is laid out broken.
TEST(DiagnosticTypeSystem, NotMonomorphisedMessages) {
  expectNotMonomorphised<LinB>("Monomorphisation should have got rid of '", "' s but found []");
  expectNotMonomorphised<PolB>("Monomorphisation should have got rid of partially applied ", " types but found [  ]");
}

template <class B>
void expectNetworkNotFunction() {
  Converter<B> c;
  const Syntax::Expr<Ix, B> unit = c.convert(Syntax::Builtin(BuiltinType::Unit));
  const Expr::Normalised::GluedExpr<B> type = Class::glueNBE(c.tc, Expr::Normalised::Env<B>{}, unit);
  const Class::DeclProvenance decl{Syntax::Identifier{Syntax::Module::User, "f"}, {}};
  EXPECT_EQ(devErrorOf([&] { Class::restrictNetworkType<B>(c.tc, decl, type); }),
            "Invalid network type should have been caught by the main type system");
  // A dataset's type is accepted as it is, behind one constraint.
  EXPECT_EQ(devErrorOf([&] { Class::restrictDatasetType<B>(c.tc, decl, type); }), "");
  EXPECT_EQ(Class::getActiveUnificationConstraints(c.tc).size(), 1U);
}

TEST(DiagnosticTypeSystem, Restrictions) {
  expectNetworkNotFunction<LinB>();
  expectNetworkNotFunction<PolB>();
}

} // namespace
