// The builtin interface for the standard builtins, a second builtin set
// plugged in through the same traits, and the type and literal patterns.
#include "Torvane/Expr/BuiltinInterface.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CoreFixtures.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"
#include "Torvane/Syntax/AST.tpp"

// A builtin set of its own: a wrapped standard builtin (as the standard
// typing system's set wraps one), or a builtin with no standard counterpart.
namespace TestSet {
// The optional alone tells the two kinds apart. A filled one stands for that standard builtin, an
// empty one for the set's single own builtin, so a default-constructed Wrapped{} is "Own"; the
// tests below rely on that.
struct Wrapped {
  std::optional<Torvane::Syntax::Builtin> standard;  // none: the set's own builtin "Own"
  friend bool operator==(const Wrapped&, const Wrapped&) = default;
  // Two own builtins compare equal, in step with the defaulted ==, and the own builtin sorts
  // before every wrapped one because false <=> true is less.
  friend std::strong_ordering operator<=>(const Wrapped& a, const Wrapped& b) {
    if (a.standard.has_value() != b.standard.has_value()) return a.standard.has_value() <=> b.standard.has_value();
    // Past the first check both sides are filled or both are empty, so testing a alone is enough
    // to make the two dereferences below valid.
    if (!a.standard) return std::strong_ordering::equal;
    return *a.standard <=> *b.standard;
  }
};
} // namespace TestSet

template <>
struct std::hash<TestSet::Wrapped> {
  // Equal values must hash equally, so the own builtin gets the fixed value 0. Adding 1 moves a
  // standard builtin that hashes to 0 away from it; a hash that wraps round to 0 only costs a
  // collision.
  std::size_t operator()(const TestSet::Wrapped& w) const noexcept { return w.standard ? w.standard->hash() + 1 : 0; }
};

namespace Torvane::Expr::BuiltinInterface {
// Connects the wrapped set to the generic patterns. Each make function wraps the standard builtin,
// and each get function unwraps it and asks the standard interface, so a get undoes its make. The
// own builtin belongs to no family and answers none or false everywhere.
template <>
struct BuiltinInterface<TestSet::Wrapped> {
  using W = TestSet::Wrapped;
  // The precedence matters only to the standard printer; "Own" is a single word and ignores it.
  static std::string show(const W& w, int prec) { return w.standard ? Syntax::showBuiltin(*w.standard, prec) : "Own"; }
  template <class Var>
  static Expr<Var, Builtin> convertBuiltin(const Provenance& p, const W& w) {
    // A wrapped standard builtin turns into a real builtin node at p. Only the own builtin, which
    // has no standard node to become, takes the fallback below.
    if (w.standard) return Expr<Var, Builtin>::Builtin(p, *w.standard);
    // The fallback makes a free variable in the StdLib module whose name is the printed text, here
    // "Own".
    return cheatConvertBuiltin<Var>([](const W&) { return Prelude::Doc("Own"); }, p, w);
  }
  // The test on the optional comes first, so the own builtin gives false and is never
  // dereferenced.
  static bool isCoercion(const W& w) { return w.standard && Syntax::isCoercion(*w.standard); }
  static W mkBuiltinType(BuiltinType t) { return W{Builtin(t)}; }
  static std::optional<BuiltinType> getBuiltinType(const W& w) {
    // None here has one meaning for callers, "not a builtin type", whether the value is the own
    // builtin or a standard builtin of another family.
    return w.standard ? BuiltinInterface<Builtin>::getBuiltinType(*w.standard) : std::nullopt;
  }
  static W mkNatInDomainConstraint() { return W{Builtin::NatInDomainConstraint()}; }
  static W mkBuiltinConstructor(const BuiltinConstructor& c) { return W{Builtin(c)}; }
  static std::optional<BuiltinConstructor> getBuiltinConstructor(const W& w) {
    return w.standard ? BuiltinInterface<Builtin>::getBuiltinConstructor(*w.standard) : std::nullopt;
  }
  static W mkBuiltinFunction(const BuiltinFunction& f) { return W{Builtin(f)}; }
  static std::optional<BuiltinFunction> getBuiltinFunction(const W& w) {
    return w.standard ? BuiltinInterface<Builtin>::getBuiltinFunction(*w.standard) : std::nullopt;
  }
  static bool isTypeClassOp(const W& w) { return w.standard && BuiltinInterface<Builtin>::isTypeClassOp(*w.standard); }
};
} // namespace Torvane::Expr::BuiltinInterface

// The hash and interface specialisations stand above this point because C++ wants a specialisation
// declared before anything instantiates it implicitly.
TORVANE_BUILTIN_SET(TestSet::Wrapped, Syntax);
TORVANE_INSTANTIATE_SYNTAX_AST(Torvane::Expr::DeBruijn::Ix, TestSet::Wrapped)

namespace {

using namespace CoreFixtures;
using namespace Torvane::Expr::BuiltinInterface;
using Torvane::Syntax::TypeClass;
using Torvane::Syntax::TypeClassOp;

// Checked at compile time, so removing or changing a member of the interface above that these
// concepts need stops the build here instead of deep inside a pattern.
static_assert(PrintableBuiltin<TestSet::Wrapped> && HasStandardTypes<TestSet::Wrapped> &&
              HasStandardData<TestSet::Wrapped>);
// The interface above offers no way to make a type class. The concepts have to answer false for
// such a set rather than fail to compile, so that generic code can branch on them.
static_assert(!TypableBuiltin<TestSet::Wrapped> && !HasStandardTypeClasses<TestSet::Wrapped>);

// The position in samples is the expected answer: 0 is a type, 1 a constructor, 2 a function and 4
// a type class operation. Samples 3 and 5, a type class and the domain constraint, must be refused
// by all four queries. Reordering the list means changing the numbers in the loop.
TEST(BuiltinInterface, GetOperationsAnswerOnlyForTheirFamily) {
  // Each get gives back what its mk made, and none for every other family.
  const std::vector<Builtin> samples = {
      mkBuiltinType<Builtin>(BuiltinType::Nat),
      mkBuiltinConstructor<Builtin>(BuiltinConstructor::LNat(5)),
      mkBuiltinFunction<Builtin>(BuiltinFunction::If()),
      mkBuiltinTypeClass<Builtin>(TypeClass::HasAdd()),
      Builtin(TypeClassOp::AddTC()),
      mkNatInDomainConstraint<Builtin>(),
  };
  for (std::size_t k = 0; k < samples.size(); ++k) {
    SCOPED_TRACE(Torvane::Syntax::showBuiltin(samples[k]));
    EXPECT_EQ(getBuiltinType(samples[k]).has_value(), k == 0);
    EXPECT_EQ(getBuiltinConstructor(samples[k]).has_value(), k == 1);
    EXPECT_EQ(getBuiltinFunction(samples[k]).has_value(), k == 2);
    EXPECT_EQ(isTypeClassOp(samples[k]), k == 4);
  }
  // The loop only checks that an answer is present; these lines check that the payload survives as
  // well, such as the 5 in LNat(5).
  EXPECT_EQ(getBuiltinType(samples[0]), BuiltinType::Nat);
  EXPECT_EQ(getBuiltinConstructor(samples[1]), BuiltinConstructor::LNat(5));
  EXPECT_EQ(getBuiltinFunction(samples[2]), BuiltinFunction::If());
  EXPECT_EQ(samples[3], Builtin(TypeClass::HasAdd()));
  EXPECT_TRUE(samples[5].isNatInDomainConstraint());
}

TEST(BuiltinInterface, Coercions) {
  using Torvane::Syntax::FromNatDomain;
  using Torvane::Syntax::FromRatDomain;
  // The rows give a function, type, constructor or type class directly, so they depend on the
  // implicit conversion of each to Builtin.
  struct Case {
    Builtin builtin;
    bool coercion;
  };
  // What counts is the operation, not whether its domain is settled: FromNat is a coercion both as
  // a function with a fixed domain and as the operation FromNatTC, while addition is one in
  // neither form.
  const std::vector<Case> cases = {
      {BuiltinFunction::FromNat(FromNatDomain::FromNatToIndex), true},
      {BuiltinFunction::FromNat(FromNatDomain::FromNatToRat), true},
      {BuiltinFunction::FromRat(FromRatDomain::FromRatToRat), true},
      {TypeClassOp::FromNatTC(), true},
      {TypeClassOp::FromRatTC(), true},
      {TypeClassOp::FromVecTC(), true},
      {TypeClassOp::NegTC(), false},
      {TypeClassOp::AddTC(), false},
      {BuiltinFunction::Add(Torvane::Syntax::AddDomain::AddNat), false},
      {BuiltinFunction::If(), false},
      {BuiltinType::Nat, false},
      {BuiltinConstructor::LNat(1), false},
      {TypeClass::HasAdd(), false},
      {Builtin::NatInDomainConstraint(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Torvane::Syntax::showBuiltin(c.builtin));
    EXPECT_EQ(isCoercion(c.builtin), c.coercion);
  }
  // The class HasAdd is not itself one of the operations, although AddTC is.
  EXPECT_FALSE(isTypeClassOp(Builtin(TypeClass::HasAdd())));
}

TEST(BuiltinInterface, ConvertingBuiltinsForPrinting) {
  // The given provenance is kept.
  const auto e = convertBuiltin<Ix>(prov(3), Builtin(BuiltinType::Nat));
  // Expression equality leaves provenance out: e carries prov(3) and the expected node an empty
  // one, yet they are equal. The provenance therefore needs the separate check that follows.
  EXPECT_EQ(e, bi(Builtin(BuiltinType::Nat)));
  EXPECT_EQ(e.provenance(), prov(3));
  // A builtin of a set's own prints as a standard-library function.
  const auto own = convertBuiltin<Torvane::Syntax::Name>(prov(4), TestSet::Wrapped{});
  // An ASSERT, because the next line dereferences the pointer and must not run if the result is
  // another kind of node.
  ASSERT_NE(own.asFreeVar(), nullptr);
  EXPECT_EQ(own.asFreeVar()->identifier, (Torvane::Syntax::Identifier{Torvane::Syntax::Module::StdLib, "Own"}));
  EXPECT_EQ(own.provenance(), prov(4));
  // Called directly, the fallback goes by the printed text alone, so even the standard Nat comes
  // out as the free variable StdLib "Nat" and not as a builtin node.
  const auto nat = cheatConvertBuiltin<Ix>([](const Builtin& b) { return Torvane::Prelude::Doc(Torvane::Syntax::prettyBuiltin(b)); },
                                           prov(5), Builtin(BuiltinType::Nat));
  EXPECT_EQ(nat.asFreeVar()->identifier, (Torvane::Syntax::Identifier{Torvane::Syntax::Module::StdLib, "Nat"}));
  EXPECT_EQ(showBuiltinOf(Builtin(BuiltinType::Nat)), Torvane::Syntax::showBuiltin(Builtin(BuiltinType::Nat)));
}

// ---------------------------------------------------------------------------
// Patterns

using W = TestSet::Wrapped;
using EW = Torvane::Syntax::Expr<Ix, W>;
using VW = Torvane::Expr::Normalised::Value<W>;

A implicitArg(E e, bool inserted = false) { return arg(std::move(e), Visibility::Implicit(inserted)); }
// Explicit but irrelevant is the form VectorType wants for the size argument.
A irrelevantArg(E e) { return arg(std::move(e), Visibility::Explicit(), Relevance::Irrelevant); }

// The first half runs three matchers over one table of shapes, the second half checks what a
// successful match hands back and how the argument-free and general type patterns differ.
TEST(TypePatterns, TypePatternsOnWellAndIllShapedApplications) {
  const E list = bi(Builtin(BuiltinType::List));
  const E vector = bi(Builtin(BuiltinType::Vector));
  struct Case {
    std::string name;
    E expr;
    bool listType, vectorType, rawList;
  };
  // Most rows spoil one property of a good shape. ListType wants one explicit, relevant argument;
  // VectorType wants a relevant element and an irrelevant size; RawListType wants the bare
  // builtin, so "List alone" matches only there.
  const std::vector<Case> cases = {
      {"List A", appArgs(list, {arg(type0())}), true, false, false},
      {"List alone", list, false, false, true},
      {"List {A}", appArgs(list, {implicitArg(type0())}), false, false, false},
      {"List .A", appArgs(list, {irrelevantArg(type0())}), false, false, false},
      {"List A B", appArgs(list, {arg(type0()), arg(type0())}), false, false, false},
      {"Vector A .n", appArgs(vector, {arg(type0()), irrelevantArg(bv(0))}), false, true, false},
      {"Vector A n (relevant size)", appArgs(vector, {arg(type0()), arg(bv(0))}), false, false, false},
      {"Vector .A .n (irrelevant element)", appArgs(vector, {irrelevantArg(type0()), irrelevantArg(bv(0))}), false,
       false, false},
      {"head is a nested application", appArgs(appArgs(list, {arg(type0())}), {arg(type0())}), false, false, false},
      {"head is a variable", appArgs(bv(0), {arg(type0())}), false, false, false},
  };
  // Every matcher sees every row, so a row that one pattern accepts also shows that the other two
  // refuse it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ListType::match(c.expr).has_value(), c.listType);
    EXPECT_EQ(VectorType::match(c.expr).has_value(), c.vectorType);
    EXPECT_EQ(RawListType::match(c.expr).has_value(), c.rawList);
  }
  // The application's provenance is yielded, not the head's.
  const E v = appArgs(bi(Builtin(BuiltinType::Vector), prov(1)), {arg(type0()), irrelevantArg(bv(0))}, prov(2));
  auto m = VectorType::match(v);
  ASSERT_TRUE(m);
  // The names refer into the tuple held by m, so m has to outlive them.
  auto& [p, elem, size] = *m;
  EXPECT_EQ(p, prov(2));
  EXPECT_EQ(elem, type0());
  EXPECT_EQ(size, bv(0));

  // Bool takes no arguments, so an application of it is refused even though its head is right. The
  // bare builtin matches and yields its own provenance.
  EXPECT_FALSE(BoolType::match(appArgs(bi(Builtin(BuiltinType::Bool)), {arg(type0())})));
  EXPECT_EQ(BoolType::match(bi(Builtin(BuiltinType::Bool), prov(6))), prov(6));
  EXPECT_EQ(NullaryTypeExpr::match(bi(Builtin(BuiltinType::Rat), prov(6))),
            (std::pair{prov(6), BuiltinType::Rat}));
  // LUnit also stands without arguments, but it is a constructor and not a type.
  EXPECT_FALSE(NullaryTypeExpr::match(bi(Builtin(BuiltinConstructor::LUnit()))));

  // TypeExpr stamps p on the application and the head, and yields the
  // arguments unchanged.
  const E built = TypeExpr::build<Ix, Builtin>(prov(7), BuiltinType::Index, {implicitArg(bv(2), true)});
  EXPECT_EQ(built.asApp()->fun.provenance(), prov(7));
  // TypeExpr does not judge the arguments as ListType does: Index with an implicit argument still
  // matches, and the argument list comes back for the caller to inspect.
  auto t = TypeExpr::match(built);
  ASSERT_TRUE(t);
  EXPECT_EQ(std::get<0>(*t), prov(7));
  EXPECT_EQ(std::get<1>(*t), BuiltinType::Index);
  EXPECT_EQ(std::get<2>(*t), std::vector<A>{implicitArg(bv(2), true)});
}

// Literals are built and matched back, so a build and its match must agree on the constructor as
// well as on the value.
TEST(TypePatterns, LiteralAndAnnotationPatterns) {
  EXPECT_EQ(TrueExpr::match(BoolLiteral::build<Ix, Builtin>(prov(1), true)), prov(1));
  EXPECT_FALSE(TrueExpr::match(FalseExpr::build<Ix, Builtin>(prov(1))));
  EXPECT_EQ(BoolLiteral::match(FalseExpr::build<Ix, Builtin>(prov(1))), (std::pair{prov(1), false}));
  EXPECT_EQ(NatLiteral::match(NatLiteral::build<Ix, Builtin>(prov(2), 7)), (std::pair{prov(2), std::int64_t(7)}));
  // The number 7 is the same, but an integer literal uses a different constructor and must not
  // pass for a natural.
  EXPECT_FALSE(NatLiteral::match(IntLiteral::build<Ix, Builtin>(prov(2), 7)));
  EXPECT_EQ(IndexLiteral::match(IndexLiteral::build<Ix, Builtin>(prov(2), 3))->second, 3);
  // GMP compares rationals correctly only in lowest terms; 1/4 already is, so no canonicalising
  // step is needed.
  EXPECT_EQ(RatLiteral::match(RatLiteral::build<Ix, Builtin>(prov(2), mpq_class(1, 4)))->second, mpq_class(1, 4));
  EXPECT_EQ(UnitLiteral::match(UnitLiteral::build<Ix, Builtin>(prov(3))), prov(3));

  const E ann = bi(Builtin(BuiltinFunction::Ann()));
  // AnnExpr accepts irrelevant arguments, but the count and visibility do matter: three arguments,
  // or an implicit first one, are refused below.
  auto m = AnnExpr::match(appArgs(ann, {irrelevantArg(type0()), irrelevantArg(bv(0))}, prov(4)));
  ASSERT_TRUE(m);
  EXPECT_EQ(std::get<0>(*m), prov(4));
  EXPECT_EQ(std::get<1>(*m), type0());
  EXPECT_EQ(std::get<2>(*m), bv(0));
  EXPECT_FALSE(AnnExpr::match(appArgs(ann, {arg(type0()), arg(bv(0)), arg(bv(1))})));
  EXPECT_FALSE(AnnExpr::match(appArgs(ann, {implicitArg(type0()), arg(bv(0))})));

  const E lvec = bi(Builtin(BuiltinConstructor::LVec(2)));
  // The leading implicit argument is taken as the element type and the rest are returned as they
  // came, here one irrelevant and one implicit. With an explicit first argument, as in the last
  // check, there is no element type to take and the match fails.
  auto v = VecLiteral::match(appArgs(lvec, {implicitArg(type0(), true), irrelevantArg(bv(0)), implicitArg(bv(1))}));
  ASSERT_TRUE(v);
  EXPECT_EQ(std::get<1>(*v), type0());
  EXPECT_EQ(std::get<2>(*v), (std::vector<A>{irrelevantArg(bv(0)), implicitArg(bv(1))}));
  EXPECT_FALSE(VecLiteral::match(appArgs(lvec, {arg(type0()), arg(bv(0))})));
}

// The same questions asked of normalised values, where a builtin carries its arguments in a list
// of its own instead of sitting under an application node.
TEST(TypePatterns, ValuePatterns) {
  const V nat = vnat();
  const V vbool = V::VBuiltin(Builtin(BuiltinType::Bool));
  // Ill-typed on purpose: VBoolType must refuse a Bool with arguments, while the general
  // VBuiltinType still reports its head.
  const V boolApplied = V::VBuiltin(Builtin(BuiltinType::Bool), {varg(nat)});
  EXPECT_TRUE(VBoolType::match(vbool));
  EXPECT_FALSE(VBoolType::match(boolApplied));
  EXPECT_TRUE(VBoolType::match(VBoolType::build<Builtin>()));
  EXPECT_EQ(VBuiltinType::match(boolApplied)->first, BuiltinType::Bool);

  const V size = V::VBoundVar(Lv(0));
  const auto vec = [&](VA a, VA b) { return V::VBuiltin(Builtin(BuiltinType::Vector), {a, b}); };
  // As with expressions, the size has to be irrelevant. The three checks below try the right
  // shape, then a relevant size, then an irrelevant element.
  const VA irr = varg(size, Visibility::Explicit(), Relevance::Irrelevant);
  EXPECT_TRUE(VVectorType::match(vec(varg(nat), irr)));
  EXPECT_FALSE(VVectorType::match(vec(varg(nat), varg(size))));
  EXPECT_FALSE(VVectorType::match(vec(varg(nat, Visibility::Explicit(), Relevance::Irrelevant), irr)));
  EXPECT_EQ(VIndexType::match(V::VBuiltin(Builtin(BuiltinType::Index), {irr})), size);
  EXPECT_FALSE(VIndexType::match(V::VBuiltin(Builtin(BuiltinType::Index), {varg(size)})));
  EXPECT_EQ(VListType::match(V::VBuiltin(Builtin(BuiltinType::List), {varg(nat)})), nat);

  // Tensor is no builtin here but a free variable, so the pattern has to go by module and name.
  // The same name from the User module is refused, as is a Vector builtin with the same arguments.
  const auto tensor = [&](Torvane::Syntax::Module m, VA dims) {
    return V::VFreeVar({m, "Tensor"}, {varg(nat), std::move(dims)});
  };
  const V dims = V::VBuiltin(Builtin(BuiltinConstructor::Nil()));
  EXPECT_EQ(VTensorType::match(tensor(Torvane::Syntax::Module::StdLib, varg(dims))), (std::pair{nat, dims}));
  EXPECT_FALSE(VTensorType::match(tensor(Torvane::Syntax::Module::User, varg(dims))));
  EXPECT_FALSE(VTensorType::match(tensor(Torvane::Syntax::Module::StdLib, varg(dims, Visibility::Explicit(), Relevance::Irrelevant))));
  EXPECT_FALSE(VTensorType::match(V::VBuiltin(Builtin(BuiltinType::Vector), {varg(nat), varg(dims)})));

  EXPECT_EQ(VNatLiteral::match(VNatLiteral::build<Builtin>(3)), 3);
  // Agrees with the pattern on a plain natural, and gives none for an integer literal or for a
  // natural literal that carries an argument.
  EXPECT_EQ(getNatLiteral(VNatLiteral::build<Builtin>(3)), 3);
  EXPECT_EQ(getNatLiteral(VIntLiteral::build<Builtin>(3)), std::nullopt);
  EXPECT_EQ(getNatLiteral(V::VBuiltin(Builtin(BuiltinConstructor::LNat(3)), {varg(nat)})), std::nullopt);
  EXPECT_EQ(VBoolLiteral::match(VBoolLiteral::build<Builtin>(true)), true);
  EXPECT_EQ(VRatLiteral::match(VRatLiteral::build<Builtin>(mpq_class(-1, 2))), mpq_class(-1, 2));
  EXPECT_TRUE(VUnitLiteral::match(VUnitLiteral::build<Builtin>()));

  const VA elemType = varg(nat, Visibility::Implicit(true));
  EXPECT_TRUE(VNil::match(V::VBuiltin(Builtin(BuiltinConstructor::Nil()), {elemType})));
  const V x = VNatLiteral::build<Builtin>(1);
  // The spine holds the element type, the head 1 and the tail. VCons drops the type and returns
  // the other two, still as arguments with their visibility and relevance.
  const V cons = V::VBuiltin(Builtin(BuiltinConstructor::Cons()), {elemType, varg(x), varg(dims)});
  EXPECT_EQ(VCons::match(cons), (std::vector<VA>{varg(x), varg(dims)}));
  EXPECT_FALSE(VCons::match(dims));
  // VVecLiteral drops the element type in the same way, leaving the one element.
  EXPECT_EQ(VVecLiteral::match(V::VBuiltin(Builtin(BuiltinConstructor::LVec(1)), {elemType, varg(x)})),
            (std::vector<VA>{varg(x)}));
  auto f = VBuiltinFunction::match(VBuiltinFunction::build<Builtin>(BuiltinFunction::If(), {varg(x)}));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->first, BuiltinFunction::If());
}

// The patterns reach a builtin only through the make and get functions of its set, so the
// specialisation at the top is enough for them to work over W.
TEST(TypePatterns, AnotherBuiltinSetIsRecognisedThroughItsInterface) {
  // The wrapped standard `Bool` is recognised as the plain one is.
  const EW wrappedBool = EW::Builtin(prov(1), W{Builtin(BuiltinType::Bool)});
  EXPECT_EQ(BoolType::match(wrappedBool), prov(1));
  EXPECT_FALSE(BoolType::match(EW::Builtin(prov(1), W{})));
  // Equal although built at prov(2) and compared with a node at prov(1), since equality ignores
  // provenance.
  EXPECT_EQ((BoolType::build<Ix, W>(prov(2))), wrappedBool);
  EXPECT_EQ(VNatLiteral::match(VNatLiteral::build<W>(4)), 4);
  // The own builtin has no constructor inside, so the get function gives none and the match fails.
  EXPECT_FALSE(VNatLiteral::match(VW::VBuiltin(W{})));
}

} // namespace
