// Printing strategies: the friendly, external and verbose chains on
// expressions, values, programs and containers; the display
// simplifications; a builtin set of its own printed through the standard
// builtins; and deep terms.
#include <gtest/gtest.h>

#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Print.tpp"
#include "Torvane/Expr/DeBruijn.tpp"

// A builtin set of a typing system of its own: `Twice` prints as the
// standard `+` with an inserted implicit argument, `Secret` as the
// standard-library function "secret".
namespace PrintTestSet {
struct TestBuiltin {
  enum Kind { Twice, Secret } kind;
  friend bool operator==(const TestBuiltin&, const TestBuiltin&) = default;
  friend auto operator<=>(const TestBuiltin&, const TestBuiltin&) = default;
};
} // namespace PrintTestSet
// This specialisation and the one of BuiltinInterface have to stand before the instantiations
// below: an explicit specialisation must be declared before its first use.
template <>
struct std::hash<PrintTestSet::TestBuiltin> {
  std::size_t operator()(const PrintTestSet::TestBuiltin& b) const noexcept { return static_cast<std::size_t>(b.kind); }
};
template <>
struct Torvane::Expr::BuiltinInterface::BuiltinInterface<PrintTestSet::TestBuiltin> {
  using TestBuiltin = PrintTestSet::TestBuiltin;
  static std::string show(const TestBuiltin& b, int) { return b.kind == TestBuiltin::Twice ? "Twice" : "Secret"; }
  template <class Var>
  static Syntax::Expr<Var, Builtin> convertBuiltin(const Syntax::Provenance& p, const TestBuiltin& b) {
    using E = Syntax::Expr<Var, Builtin>;
    // Secret turns into a single name, Twice into an application that already has an argument of
    // its own. When Twice is itself applied, that inserted Nat has to come before the arguments
    // written by the user.
    if (b.kind == TestBuiltin::Secret) return E::FreeVar(p, Syntax::Identifier{Syntax::Module::StdLib, "secret"});
    return E::App(p, E::Builtin(p, Syntax::BuiltinFunction::Add(Syntax::AddDomain::AddNat)),
                  {Syntax::Arg<Var, Builtin>{p, Syntax::Visibility::Implicit(true), Syntax::Relevance::Relevant,
                                             E::Builtin(p, Syntax::BuiltinType::Nat)}});
  }
  static bool isCoercion(const TestBuiltin&) { return false; }
};
TORVANE_BUILTIN_SET(PrintTestSet::TestBuiltin, Expr);
// The definitions in the .tpp headers are instantiated here for the new set, at file scope and
// after its specialisations.
TORVANE_INSTANTIATE_EXPR_DEBRUIJN(PrintTestSet::TestBuiltin)
TORVANE_INSTANTIATE_COMPILE_PRINT(PrintTestSet::TestBuiltin)

namespace {

using namespace Torvane::Compile::Print;
using PrintTestSet::TestBuiltin;
using Torvane::Prelude::layoutAsText;
using Torvane::Syntax::BinderDisplayForm;
using Torvane::Syntax::BinderNamingForm;
using Torvane::Syntax::BuiltinConstructor;
using Torvane::Syntax::BuiltinFunction;
using Torvane::Syntax::BuiltinType;
using Torvane::Syntax::Identifier;
using Torvane::Syntax::MetaID;
using Torvane::Syntax::Module;
using Torvane::Syntax::Provenance;
using Torvane::Syntax::Relevance;
using Torvane::Syntax::Visibility;

template <class Var, class B = Builtin>
using ExprOf = Torvane::Syntax::Expr<Var, B>;
template <class Var, class B = Builtin>
using ArgOf = Torvane::Syntax::Arg<Var, B>;
template <class Var, class B = Builtin>
using BinderOf = Torvane::Syntax::Binder<Var, B>;
using E = ExprOf<Ix>;
using N = ExprOf<Name>;
using V = Value<Builtin>;

const Provenance p0{};

BinderDisplayForm onlyName(const Name& n) { return {BinderNamingForm::OnlyName(n), true}; }
template <class Var, class B = Builtin>
ArgOf<Var, B> expl(ExprOf<Var, B> e) {
  return ArgOf<Var, B>{p0, Visibility::Explicit(), Relevance::Relevant, e};
}
template <class Var, class B = Builtin>
ArgOf<Var, B> implIns(ExprOf<Var, B> e) {
  // Implicit(true) marks the argument as inserted, which is what uninsert looks for; an argument
  // with Implicit(false) was written by the user and stays.
  return ArgOf<Var, B>{p0, Visibility::Implicit(true), Relevance::Relevant, e};
}
template <class Var, class B = Builtin>
ExprOf<Var, B> nat(std::int64_t n) {
  return ExprOf<Var, B>::Builtin(p0, BuiltinConstructor::LNat(n));
}
template <class Var, class B = Builtin>
ExprOf<Var, B> freeVar(const Name& n) {
  return ExprOf<Var, B>::FreeVar(p0, Identifier{Module::User, n});
}
template <class Var, class B = Builtin>
ExprOf<Var, B> lam(const Name& x, ExprOf<Var, B> type, ExprOf<Var, B> body) {
  return ExprOf<Var, B>::Lam(p0, BinderOf<Var, B>{p0, onlyName(x), Visibility::Explicit(), Relevance::Relevant, type}, body);
}
template <class Var, class B = Builtin>
ExprOf<Var, B> natType() {
  return ExprOf<Var, B>::Builtin(p0, BuiltinType::Nat);
}
// The length in LVec(n) equals the number of arguments, which are 0 to n - 1, so a test can tell
// by value which ones remain after shortening.
template <class Var>
ExprOf<Var> vec(int n) {
  std::vector<ArgOf<Var>> args;
  for (int i = 0; i < n; ++i) args.push_back(expl<Var>(nat<Var>(i)));
  return ExprOf<Var>::App(p0, ExprOf<Var>::Builtin(p0, BuiltinConstructor::LVec(n)), args);
}

std::string text(const Doc& d) { return layoutAsText(d); }
// Expected texts are made by printing a named expression with the library's own printer. The tests
// thus check which expression each strategy hands to the printer, and not the concrete syntax.
std::string ext(const N& e) { return text(Torvane::Syntax::printExternal(e)); }
std::string intl(const N& e) { return text(Torvane::Syntax::printInternal(e)); }

TEST(Print, FriendlyNamesAndUninsertsVerboseKeepsEverything) {
  // \x -> f {Nat} x y   with y free in the context ["y"], {Nat} inserted
  E e = lam<Ix>("x", natType<Ix>(), E::App(p0, freeVar<Ix>("f"), {implIns<Ix>(natType<Ix>()), expl<Ix>(E::BoundVar(p0, Ix(0))),
                                                                expl<Ix>(E::BoundVar(p0, Ix(1)))}));
  // Inside the lambda index 0 is x, and index 1 passes over that binder to the first entry of this
  // context, y.
  NamedBoundCtx ctx{Name("y")};
  N friendly = lam<Name>("x", natType<Name>(), N::App(p0, freeVar<Name>("f"), {expl<Name>(N::BoundVar(p0, "x")), expl<Name>(N::BoundVar(p0, "y"))}));
  N external = lam<Name>("x", natType<Name>(), N::App(p0, freeVar<Name>("f"), {implIns<Name>(natType<Name>()), expl<Name>(N::BoundVar(p0, "x")),
                                                                           expl<Name>(N::BoundVar(p0, "y"))}));
  // The verbose form needs no context: each bound variable prints as its raw index after 𝓲.
  N verbose = lam<Name>("x", natType<Name>(), N::App(p0, freeVar<Name>("f"), {implIns<Name>(natType<Name>()), expl<Name>(N::BoundVar(p0, "𝓲0")),
                                                                          expl<Name>(N::BoundVar(p0, "𝓲1"))}));
  EXPECT_EQ(text(prettyFriendly(WithContext(e, ctx))), ext(friendly));
  EXPECT_EQ(text(prettyExternal(WithContext(e, ctx))), ext(external));
  EXPECT_EQ(text(prettyVerbose(e)), intl(verbose));
  EXPECT_EQ(text(prettyVerbose(WithContext(e, ctx))), intl(verbose));  // the context is dropped
  // Without this difference the checks above could not tell the friendly chain from the external
  // one.
  EXPECT_NE(ext(friendly), ext(external));
}

TEST(Print, LongVectorLiteralsAreShortenedOnlyOutsideFriendlyForm) {
  NamedBoundCtx none;
  // Five is the longest literal left whole and 6 the shortest that is shortened.
  for (int n : {5, 6, 100}) {
    SCOPED_TRACE(n);
    N full = vec<Name>(n);
    // Shortening keeps the first and last arguments and puts one free variable between them whose
    // name counts the hidden ones: for n = 6 it is "<4 more>", standing for 1 to 4. The LVec(n)
    // head still gives the full length.
    N shortened = n < 6 ? full
                        : N::App(p0, N::Builtin(p0, BuiltinConstructor::LVec(n)),
                                 {expl<Name>(nat<Name>(0)),
                                  expl<Name>(N::FreeVar(p0, Identifier{Module::StdLib, "<" + std::to_string(n - 2) + " more>"})),
                                  expl<Name>(nat<Name>(n - 1))});
    EXPECT_EQ(shortenVec(full), shortened);
    EXPECT_EQ(text(prettyVerbose(vec<Ix>(n))), intl(shortened));
    EXPECT_EQ(text(prettyExternal(WithContext(vec<Ix>(n), none))), ext(shortened));
    EXPECT_EQ(text(prettyFriendly(WithContext(vec<Ix>(n), none))), ext(full));
  }
  // Nested literals in the first or last argument are shortened too.
  N nested = N::App(p0, N::Builtin(p0, BuiltinConstructor::LVec(6)),
                    {expl<Name>(vec<Name>(7)), expl<Name>(nat<Name>(1)), expl<Name>(nat<Name>(2)), expl<Name>(nat<Name>(3)),
                     expl<Name>(nat<Name>(4)), expl<Name>(vec<Name>(2))});
  const N shortNested = shortenVec(nested);
  const auto* outer = shortNested.asApp();
  ASSERT_EQ(outer->args.size(), 3u);
  // The first argument has seven elements and is shortened in its turn. The outer count is 6 - 2 =
  // 4, whatever the kept arguments contain.
  EXPECT_EQ(outer->args[0].expr, shortenVec(vec<Name>(7)));
  EXPECT_EQ(outer->args[1].expr.asFreeVar()->identifier.name, "<4 more>");
}

TEST(Print, UninsertDropsInsertedArgumentsAndCoercions) {
  N f = freeVar<Name>("f");
  N lit = nat<Name>(3);
  N fromNat = N::Builtin(p0, BuiltinFunction::FromNat(Torvane::Syntax::FromNatDomain::FromNatToInt));
  N userImplicit = N::App(p0, f, {ArgOf<Name>{p0, Visibility::Implicit(false), Relevance::Relevant, natType<Name>()}});
  struct Case {
    const char* what;
    N input;
    N expected;
  };
  // Several rules meet here. A head that loses all its arguments becomes the bare function and not
  // an application to nothing. A coercion gives way to its one explicit argument, but stays when
  // none is left to take its place. Nested applications are joined and the inserted arguments of
  // both levels dropped, so f 3 {3} {3} Nat becomes f 3 Nat.
  const Case cases[] = {
      {"all arguments inserted", N::App(p0, f, {implIns<Name>(natType<Name>())}), f},
      {"coercion of a literal", N::App(p0, fromNat, {implIns<Name>(natType<Name>()), expl<Name>(lit)}), lit},
      {"coercion left without arguments", N::App(p0, fromNat, {implIns<Name>(natType<Name>())}), fromNat},
      {"user-written implicit kept", userImplicit, userImplicit},
      {"inner application flattened",
       N::App(p0, N::App(p0, f, {expl<Name>(lit), implIns<Name>(lit)}), {implIns<Name>(lit), expl<Name>(natType<Name>())}),
       N::App(p0, f, {expl<Name>(lit), expl<Name>(natType<Name>())})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(uninsert(c.input), c.expected);
  }
  // Inserted binders stay; only their types are simplified.
  N binder = N::Pi(p0, BinderOf<Name>{p0, onlyName("A"), Visibility::Implicit(true), Relevance::Relevant,
                                      N::App(p0, f, {implIns<Name>(lit)})},
                   natType<Name>());
  // The binder is itself marked as inserted and is still kept: a Pi type without it would be a
  // different type. Its type f {3} becomes f.
  EXPECT_EQ(uninsert(binder), N::Pi(p0, BinderOf<Name>{p0, onlyName("A"), Visibility::Implicit(true), Relevance::Relevant, f},
                                    natType<Name>()));
}

TEST(Print, ValuesAreQuotedForUsersAndShownByLevelInLogs) {
  // The variable at level 2 in a context of three binders [c, b, a]
  // (innermost first) is the innermost one, c.
  V v = V::VBuiltin(BuiltinFunction::Add(Torvane::Syntax::AddDomain::AddNat),
                    {Torvane::Expr::Normalised::VArg<Builtin>{p0, Visibility::Explicit(), Relevance::Relevant, V::VBoundVar(Lv(2))},
                     Torvane::Expr::Normalised::VArg<Builtin>{p0, Visibility::Explicit(), Relevance::Relevant, V::VBoundVar(Lv(0))}});
  NamedBoundCtx ctx{Name("c"), Name("b"), Name("a")};
  N add = N::Builtin(p0, BuiltinFunction::Add(Torvane::Syntax::AddDomain::AddNat));
  // Quoting takes the depth from the context's length, 3: level 2 becomes index 3 - 2 - 1 = 0,
  // named c, and level 0 becomes index 2, named a.
  EXPECT_EQ(text(prettyFriendly(WithContext(v, ctx))),
            ext(N::App(p0, add, {expl<Name>(N::BoundVar(p0, "c")), expl<Name>(N::BoundVar(p0, "a"))})));
  // Without a context the value's depth is unknown, so variables print as their levels after 𝓵.
  EXPECT_EQ(text(prettyVerbose(v)), intl(N::App(p0, add, {expl<Name>(N::BoundVar(p0, "𝓵2")), expl<Name>(N::BoundVar(p0, "𝓵0"))})));
  // A bare value is quoted at depth 0: a closed one prints as in a context.
  V closed = V::VPi(Torvane::Expr::Normalised::VBinder<Builtin>{p0, onlyName("n"), Visibility::Explicit(), Relevance::Relevant,
                                                               V::VBuiltin(BuiltinType::Nat)},
                    V::VBoundVar(Lv(0)));
  // The body's level 0 is the Pi's own binder. Under that one binder the depth is 1, so the index
  // is 1 - 0 - 1 = 0 and the name n is found without a context.
  EXPECT_EQ(text(prettyFriendly(closed)), text(prettyFriendly(WithContext(closed, NamedBoundCtx{}))));
  EXPECT_EQ(text(prettyFriendly(closed)),
            ext(N::Pi(p0, BinderOf<Name>{p0, onlyName("n"), Visibility::Explicit(), Relevance::Relevant, natType<Name>()},
                      N::BoundVar(p0, "n"))));
  // A context of binders names the variables just as well.
  Torvane::Compile::Prelude::Contexts::BinderCtx<Builtin> binders{
      BinderOf<Ix>{p0, onlyName("c"), Visibility::Explicit(), Relevance::Relevant, natType<Ix>()},
      BinderOf<Ix>{p0, onlyName("b"), Visibility::Explicit(), Relevance::Relevant, natType<Ix>()},
      BinderOf<Ix>{p0, onlyName("a"), Visibility::Explicit(), Relevance::Relevant, natType<Ix>()}};
  EXPECT_EQ(text(prettyFriendly(WithContext(v, binders))), text(prettyFriendly(WithContext(v, ctx))));
}

TEST(Print, ProgramsAndContainers) {
  using Torvane::Syntax::DefAbstract;
  using Torvane::Syntax::DefAbstractSort;
  using Torvane::Syntax::DefFunction;
  using Prog = Torvane::Syntax::Prog<Ix, Builtin>;
  DefAbstract<E> net{p0, Identifier{Module::User, "net"}, DefAbstractSort::NetworkDef(), natType<Ix>()};
  DefFunction<E> one{p0, Identifier{Module::User, "one"}, {}, natType<Ix>(), nat<Ix>(1)};
  EXPECT_EQ(text(prettyFriendly(Prog{})), "");
  const std::string a = text(prettyFriendly(Torvane::Syntax::Decl<Ix, Builtin>(net)));
  const std::string b = text(prettyFriendly(Torvane::Syntax::Decl<Ix, Builtin>(one)));
  // Declarations are joined by a blank line, with nothing before the first or after the last, so
  // an empty program gives empty text.
  EXPECT_EQ(text(prettyFriendly(Prog{{net, one}})), a + "\n\n" + b);
  EXPECT_EQ(text(prettyVerbose(Prog{{net}})), text(Torvane::Syntax::printInternal(Torvane::Compile::Descope::descopeNaive<Builtin>(Torvane::Syntax::Decl<Ix, Builtin>(net)))));

  E x = E::BoundVar(p0, Ix(0));
  NamedBoundCtx ctx{Name("x")};
  EXPECT_EQ(text(prettyVerbose(std::vector<E>{x, nat<Ix>(2)})), "[𝓲0, " + intl(nat<Name>(2)) + "]");
  // The context is passed on to each component, so the same index resolves to x wherever it
  // stands.
  EXPECT_EQ(text(prettyFriendly(WithContext(std::vector<E>{x, x}, ctx))), "[x, x]");
  EXPECT_EQ(text(prettyFriendly(WithContext(std::make_pair(x, nat<Ix>(2)), ctx))), "(x, " + ext(nat<Name>(2)) + ")");
  EXPECT_EQ(text(prettyVerbose(std::make_tuple(x, std::int64_t{7}, std::string("s")))), "(𝓲0, 7, s)");
  // Here the depth is the context's length 1, so level 0 becomes index 0, which is x.
  EXPECT_EQ(text(prettyFriendly(WithContext(std::vector<V>{V::VBoundVar(Lv(0))}, ctx))), "[x]");
  EXPECT_EQ(text(prettyVerbose(Torvane::Expr::Normalised::Spine<Builtin>{
                {p0, Visibility::Implicit(), Relevance::Relevant, V::VBoundVar(Lv(4))}})),
            "[" + text(Torvane::Syntax::printInternal(ArgOf<Name>{p0, Visibility::Implicit(), Relevance::Relevant, N::BoundVar(p0, "𝓵4")})) +
                "]");
  EXPECT_EQ(text(prettyFriendly(WithContext(
                Torvane::Expr::Normalised::VArg<Builtin>{p0, Visibility::Explicit(), Relevance::Relevant, V::VBoundVar(Lv(0))}, ctx))),
            text(Torvane::Syntax::printExternal(expl<Name>(N::BoundVar(p0, "x")))));
  EXPECT_EQ(text(prettyVerbose(std::optional<E>{})), "");
  // The entries come in key order, as std::map keeps them, and not in the order written.
  EXPECT_EQ(text(prettyVerbose(std::map<std::int64_t, E>{{2, x}, {1, x}})), "{ 1 := 𝓲0; 2 := 𝓲0 }");

  EXPECT_EQ(text(prettyUnificationConstraint(3, Doc("a"), Doc("b"))), "#3.  a ~ b");
  EXPECT_EQ(text(prettyInstanceConstraint(4, MetaID{7}, Doc("g"))), "#4.  ?7 <= g");
  EXPECT_EQ(text(prettyConjunctAll({Doc("p")})), "p");
  // The separator is a line break that turns into a space when the document is grouped and fits on
  // one line.
  EXPECT_EQ(text(prettyDisjunctAll({Doc("p"), Doc("q")})), "p\nor q");
  EXPECT_EQ(text(Torvane::Prelude::group(prettyDisjunctAll({Doc("p"), Doc("q")}))), "p or q");
  EXPECT_EQ(text(prettyTrivial(true)) + text(prettyTrivial(false)), "TrueFalse");
  // No parentheses are added around a nested disjunction.
  EXPECT_EQ(text(prettyConjunct(Doc("p"), prettyDisjunct(Doc("q"), Doc("r")))), "p and q or r");
}

TEST(Print, OtherBuiltinSetsPrintThroughTheStandardOnes) {
  using T = ExprOf<Ix, TestBuiltin>;
  // Twice x: converted to (+) {Nat} x, whose inserted argument friendly
  // printing hides again; Secret becomes the free variable "secret".
  T twice = T::App(p0, T::Builtin(p0, TestBuiltin{TestBuiltin::Twice}), {expl<Ix, TestBuiltin>(T::BoundVar(p0, Ix(0)))});
  T secret = T::Builtin(p0, TestBuiltin{TestBuiltin::Secret});
  N add = N::Builtin(p0, BuiltinFunction::Add(Torvane::Syntax::AddDomain::AddNat));
  NamedBoundCtx ctx{Name("x")};
  // The argument that came from the conversion is marked as inserted, so it is dropped like one in
  // the user's expression. For this the conversion has to run before uninserting.
  EXPECT_EQ(text(prettyFriendly(WithContext(twice, ctx))), ext(N::App(p0, add, {expl<Name>(N::BoundVar(p0, "x"))})));
  EXPECT_EQ(text(prettyVerbose(twice)),
            intl(N::App(p0, add, {implIns<Name>(natType<Name>()), expl<Name>(N::BoundVar(p0, "𝓲0"))})));
  EXPECT_EQ(text(prettyVerbose(secret)), intl(N::FreeVar(p0, Identifier{Module::StdLib, "secret"})));
}

TEST(Print, VerboseFormStopsAfterItsBudgetOfNodes) {
  using Torvane::Compile::Descope::descopeNaiveUpTo;
  using Torvane::Compile::Descope::NodeBudget;
  using VA = Torvane::Expr::Normalised::VArg<Builtin>;
  const N cut = N::BoundVar(p0, "\u2026");
  // f (g 𝓲0) 2 with a budget of three nodes: the application, f and the
  // inner application are kept, the rest is elided node by node.
  E e = E::App(p0, freeVar<Ix>("f"), {expl<Ix>(E::App(p0, freeVar<Ix>("g"), {expl<Ix>(E::BoundVar(p0, Ix(0)))})),
                                       expl<Ix>(nat<Ix>(2))});
  // The expression has six nodes, visited from the outside in: the outer application, f, the inner
  // application, g, 𝓲0 and 2. After three, the remaining leaves g, 𝓲0 and 2 each become an
  // ellipsis, while the argument lists keep their lengths.
  NodeBudget three{3};
  EXPECT_EQ(descopeNaiveUpTo<Builtin>(three, e),
            N::App(p0, freeVar<Name>("f"), {expl<Name>(N::App(p0, cut, {expl<Name>(cut)})), expl<Name>(cut)}));
  // The count stops at zero and does not go below, although three more nodes were met.
  EXPECT_EQ(three.left, 0u);
  NodeBudget enough{6};
  EXPECT_EQ(descopeNaiveUpTo<Builtin>(enough, e), Torvane::Compile::Descope::descopeNaive<Builtin>(e));
  EXPECT_EQ(enough.left, 0u);

  // A value: its closure's body draws on the same budget.
  Torvane::Expr::Normalised::VBinder<Builtin> b{p0, onlyName("x"), Visibility::Explicit(), Relevance::Relevant,
                                                V::VBuiltin(BuiltinType::Nat)};
  V lamV = V::VLam(b, Torvane::Expr::Normalised::Env<Builtin>{}, E::App(p0, freeVar<Ix>("h"), {expl<Ix>(nat<Ix>(1))}));
  V v = V::VFreeVar(Identifier{Module::User, "k"}, {VA{p0, Visibility::Explicit(), Relevance::Relevant, lamV}});
  // Five nodes: the application of k, the closure, its binder's type, and
  // the application and its function in the body.
  NodeBudget five{5};
  // Here k is not charged apart from its application, unlike f above. With the five nodes spent,
  // the sixth, the literal 1 in the closure's body, is the one that is elided.
  N quoted = descopeNaiveUpTo<Builtin>(five, v);
  EXPECT_EQ(quoted, N::App(p0, freeVar<Name>("k"),
                           {expl<Name>(N::Lam(p0, BinderOf<Name>{p0, onlyName("x"), Visibility::Explicit(),
                                                                 Relevance::Relevant, natType<Name>()},
                                              N::App(p0, freeVar<Name>("h"), {expl<Name>(cut)})))}));

  // The log form of an application: one of 1,000 arguments (more nodes
  // than the first budget, but short) is shown whole; one of 20,000 is cut,
  // but only after what a log record shows.
  auto shownAndElided = [](int n) {
    // Each argument prints as " a", a text that neither f nor the ellipsis contains, so counting
    // it counts the arguments shown.
    std::vector<ArgOf<Ix>> args(static_cast<std::size_t>(n), expl<Ix>(freeVar<Ix>("a")));
    const std::string shown = text(prettyVerbose(E::App(p0, freeVar<Ix>("f"), args)));
    std::size_t shownArgs = 0, elided = 0, firstElided = std::string::npos;
    for (std::size_t at = 0; (at = shown.find(" a", at)) != std::string::npos; ++at) ++shownArgs;
    // Positions are byte offsets, which lets the first one be compared with the log limit in
    // bytes. It stays npos when nothing was elided.
    for (std::size_t at = 0; (at = shown.find("\u2026", at)) != std::string::npos; ++at) {
      if (elided++ == 0) firstElided = at;
    }
    return std::make_tuple(shownArgs, elided, firstElided);
  };
  EXPECT_EQ(shownAndElided(1000), std::make_tuple(std::size_t{1000}, std::size_t{0}, std::string::npos));
  auto [shownArgs, elided, firstElided] = shownAndElided(20000);
  // Each argument appears either in full or as one ellipsis; none is dropped from the list.
  EXPECT_EQ(shownArgs + elided, 20000u);
  EXPECT_GT(elided, 0u);
  EXPECT_LE(shownArgs, maxVerboseNodes);
  // A record cut at this many bytes ends before the first ellipsis, so eliding takes nothing away
  // from what the log shows.
  EXPECT_GE(firstElided, Torvane::Prelude::maxLogRecordBytes);
}

TEST(Print, DeepTermsAreRewrittenWithoutDeepRecursion) {
  // 100,000 nested lambdas around applications with inserted arguments; and
  // a 100,000-deep list value.
  const int depth = 100000;
  // Built from the inside out: each round applies f to the term so far and wraps a lambda around
  // it, so one round adds two layers.
  E e = E::BoundVar(p0, Ix(0));
  for (int i = 0; i < depth; ++i)
    e = lam<Ix>("x", natType<Ix>(), E::App(p0, freeVar<Ix>("f"), {implIns<Ix>(natType<Ix>()), expl<Ix>(e)}));
  // Names must be resolved first, as uninsert is applied to the named form. Only the outermost
  // layer is inspected afterwards; the main demand is that both passes finish at this depth.
  N simplified = uninsert(Torvane::Compile::Descope::descopeNamed<Builtin>(WithContext(e, NamedBoundCtx{Name("y")})));
  EXPECT_EQ(simplified.asLam()->body.asApp()->args.size(), 1u);

  using VA = Torvane::Expr::Normalised::VArg<Builtin>;
  V list = V::VBuiltin(BuiltinConstructor::Nil());
  for (int i = 0; i < depth; ++i)
    list = V::VBuiltin(BuiltinConstructor::Cons(), {VA{p0, Visibility::Explicit(), Relevance::Relevant, V::VBoundVar(Lv(0))},
                                                    VA{p0, Visibility::Explicit(), Relevance::Relevant, list}});
  // Quoted at depth 1, so that level 0 is a valid variable: 1 - 0 - 1 = 0.
  E quoted = Torvane::Compile::Prelude::Unnormalise::unnormalise(Lv(1), list);
  EXPECT_EQ(quoted.asApp()->args[0].expr, E::BoundVar(p0, Ix(0)));

  using Torvane::Expr::Relevant::RelExpr;
  RelExpr<Ix, Builtin> rel = RelExpr<Ix, Builtin>::BoundVar(p0, Ix(0));
  // Each round puts the term so far into the argument of a new application, so the depth lies in
  // the arguments and g is the outermost function.
  for (int i = 0; i < depth; ++i)
    rel = RelExpr<Ix, Builtin>::App(p0, RelExpr<Ix, Builtin>::FreeVar(p0, Identifier{Module::User, "g"}), {rel});
  EXPECT_EQ(Torvane::Compile::Descope::descopeNamed<Builtin>(WithContext(rel, NamedBoundCtx{Name("z")})).fun().identifier().name, "g");
}

} // namespace
