// Capitalisation of predicate names on constructed programs, and the
// translation's MaxDetail records.
#include <gtest/gtest.h>

#include <string>

#include "Torvane/Backend/Agda/CapitaliseTypeNames.hpp"
#include "Torvane/Backend/Agda/Compile.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace {

using namespace Torvane;
using Backend::Agda::CapitaliseTypeNames::capitaliseTypeNames;
using Backend::Agda::CapitaliseTypeNames::returnsBool;
using Expr::DeBruijn::Ix;
using Syntax::Builtin;
using Syntax::BuiltinType;
using Syntax::Provenance;
using E = Syntax::Expr<Ix, Builtin>;

// Builds small programs directly from expression nodes, runs capitaliseTypeNames over them and
// compares the renamed declarations and bodies with hand-written ones. A last test counts and
// reads the records a Translator leaves for one application. The helpers give every node an empty
// provenance, and function puts each declaration in the User module, so a test varies only names,
// types and bodies. Declaration order matters in such a program, because a reference is renamed
// only once the predicate it names has gone by.
E type(BuiltinType t) { return E::Builtin(Provenance{}, Builtin(t)); }
Syntax::Binder<Ix, Builtin> binder(const char* name, E t) {
  return Syntax::mkBinder(Provenance{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::NameAndType(name), false},
                          Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(t));
}
// The binder is always called x and `to` is taken as given, with no index shifted. The tests pass
// closed types only, so nothing in `to` can refer to this binder by accident.
E arrow(E from, E to) { return E::Pi(Provenance{}, binder("x", std::move(from)), std::move(to)); }
E ref(Syntax::Module m, const char* name) { return E::FreeVar(Provenance{}, Syntax::Identifier{m, name}); }
Syntax::Decl<Ix, Builtin> function(const char* name, E t, E body) {
  return Syntax::DefFunction<E>{Provenance{}, Syntax::Identifier{Syntax::Module::User, name}, {}, std::move(t),
                                std::move(body)};
}

TEST(AgdaCapitalise, ReturnsBool) {
  const E boolT = type(BuiltinType::Bool);
  const E rat = type(BuiltinType::Rat);
  EXPECT_TRUE(returnsBool(arrow(rat, boolT)));
  // The result type is looked for behind every arrow, here two of them, not just behind the first.
  EXPECT_TRUE(returnsBool(arrow(rat, arrow(rat, boolT))));
  EXPECT_TRUE(returnsBool(boolT));  // but registration also asks for a function type
  EXPECT_FALSE(returnsBool(arrow(rat, rat)));
  // Bool as an element type does not count: the head of the result is Vector.
  EXPECT_FALSE(returnsBool(arrow(rat, E::App(Provenance{}, type(BuiltinType::Vector),
                                             {Syntax::explicitArg(type(BuiltinType::Bool))}))));
  // A function into a universe yields types, not truth values, so it is no predicate either.
  EXPECT_FALSE(returnsBool(arrow(type(BuiltinType::Nat), E::Universe(Provenance{}, Syntax::UniverseLevel{0}))));
}

TEST(AgdaCapitalise, PredicatesAndLaterReferences) {
  const E boolT = type(BuiltinType::Bool);
  const E rat = type(BuiltinType::Rat);
  // The binder shares the predicate's name, but the body refers to it by index 0, so a renaming
  // that went by bare names would show up here.
  const E lamBody = E::Lam(Provenance{}, binder("isSafe", rat), E::BoundVar(Provenance{}, Ix(0)));
  Syntax::Prog<Ix, Builtin> prog{{
      function("constant", boolT, ref(Syntax::Module::User, "isSafe")),  // before the predicate: unchanged
      function("isSafe", arrow(rat, boolT), lamBody),
      function("user", arrow(rat, boolT),
               E::App(Provenance{}, ref(Syntax::Module::User, "isSafe"),
                      {Syntax::explicitArg(ref(Syntax::Module::StdLib, "isSafe"))})),
  }};
  const auto out = capitaliseTypeNames(prog);
  ASSERT_EQ(out.decls.size(), 3u);
  EXPECT_EQ(Syntax::identifierOf(out.decls[0]).name, "constant");  // Bool alone is no predicate
  EXPECT_EQ(*Syntax::bodyOf(out.decls[0]), ref(Syntax::Module::User, "isSafe"));
  EXPECT_EQ(Syntax::identifierOf(out.decls[1]).name, "IsSafe");
  EXPECT_EQ(*Syntax::bodyOf(out.decls[1]), lamBody);  // the binder keeps its name
  EXPECT_EQ(Syntax::identifierOf(out.decls[2]).name, "User");
  // One application mentions isSafe in two modules. Only the User one changes, so references are
  // matched on module and name together.
  EXPECT_EQ(*Syntax::bodyOf(out.decls[2]),
            E::App(Provenance{}, ref(Syntax::Module::User, "IsSafe"),
                   {Syntax::explicitArg(ref(Syntax::Module::StdLib, "isSafe"))}));
}

TEST(AgdaTranslateLog, EntryAndExitRecordsOnlyAtMaxDetail) {
  using Backend::Agda::Compile::NamedExpr;
  // Three nodes are visited, the application, f and x, and each gives an entry and an exit record:
  // 3 * 2 = 6.
  const NamedExpr e = NamedExpr::App(Provenance{}, NamedExpr::FreeVar(Provenance{}, Syntax::Identifier{{}, "f"}),
                                     {Syntax::explicitArg(NamedExpr::BoundVar(Provenance{}, "x"))});
  auto translate = [&](Prelude::Logger& logger) {
    Backend::Agda::Compile::Translator(logger, {}).compileExpr(e);
  };
  const auto records = Prelude::runDelayedLogger(Prelude::LoggingLevel::MaxDetail, translate);
  std::vector<std::string> texts;
  for (const auto& r : records.records) texts.push_back(r.textOf);
  // This has to be an ASSERT, since front, back and index 1 below need a filled vector.
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts.front(), "compile-entry f x");
  EXPECT_EQ(texts[1], " compile-entry f");  // one level deeper
  EXPECT_EQ(texts.back(), "compile-exit  f x");
  EXPECT_TRUE(Prelude::runDelayedLogger(Prelude::LoggingLevel::MidDetail, translate).records.empty());
}

} // namespace
