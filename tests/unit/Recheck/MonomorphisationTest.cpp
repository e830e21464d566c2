// Monomorphisation: one copy of every function per list of type arguments it
// is used with, named after its implicit type arguments; uses redirected;
// unused non-properties dropped. Programs are checked from text and the
// result compared in the external form (inserted arguments shown).
#include "Fixtures.hpp"
#include "Torvane/Compile/Monomorphisation.hpp"

namespace RecheckTest {
namespace {

using Compile::Monomorphisation::monomorphise;

std::vector<IxDecl> mono(const std::vector<IxDecl>& decls, const std::string& separator = "-") {
  Prelude::SilentBackend backend;
  Prelude::Logger logger(backend, Prelude::NoDetail);
  return monomorphise<Builtin>(
      logger, [](const IxDecl& d) { return Syntax::isPropertyDecl(d); }, separator, decls);
}

struct MonoCase {
  const char* name;
  const char* separator;
  const char* spec;
  const char* expected;
};

const MonoCase monoCases[] = {
    // The copies of one function come in the reverse of the order they were
    // made; uses are found from the last declaration to the first.
    {"polymorphicAtTwoTypes", "-",
     "id : forallT {A : Type} . A -> A\n"
     "id x = x\n\n"
     "@property\n"
     "p : Bool\n"
     "p = id True and id False\n\n"
     "@property\n"
     "q : Bool\n"
     "q = id (1 : Nat) == 1\n",
     "id--Bool : Bool -> Bool\n"
     "id--Bool x = x\n\n"
     "id--Nat : Nat -> Nat\n"
     "id--Nat x = x\n\n"
     "@property\n"
     "p : Bool\n"
     "p = id--Bool True and id--Bool False\n\n"
     "@property\n"
     "q : Bool\n"
     "q =\n"
     "  (==)\n"
     "    {Nat}\n"
     "    {Nat}\n"
     "    {{(==)}}\n"
     "    (id--Nat (FromNatTC {Nat} {{fromNatToNat}} 1 {{()}} : Nat))\n"
     "    (FromNatTC {Nat} {{fromNatToNat}} 1 {{()}})"},
    {"separatorOfTheExplicitTarget", "_",
     "id : forallT {A : Type} . A -> A\n"
     "id x = x\n\n"
     "@property\n"
     "p : Bool\n"
     "p = id True and id (id (1 : Nat) == 1)\n",
     "id__Nat : Nat -> Nat\n"
     "id__Nat x = x\n\n"
     "id__Bool : Bool -> Bool\n"
     "id__Bool x = x\n\n"
     "@property\n"
     "p : Bool\n"
     "p =\n"
     "  id__Bool True\n"
     "    and id__Bool\n"
     "      ((==)\n"
     "        {Nat}\n"
     "        {Nat}\n"
     "        {{(==)}}\n"
     "        (id__Nat (FromNatTC {Nat} {{fromNatToNat}} 1 {{()}} : Nat))\n"
     "        (FromNatTC {Nat} {{fromNatToNat}} 1 {{()}}))"},
    // One list of type arguments: the copy takes the function's place under
    // its own name, without the binders its type arguments filled.
    {"singleUseReplacedInPlace", "-",
     "first : forallT {A : Type} . A -> A -> A\n"
     "first x y = x\n\n"
     "@property\n"
     "p : Bool\n"
     "p = first True False\n",
     "first : Bool -> Bool -> Bool\n"
     "first x y = x\n\n"
     "@property\n"
     "p : Bool\n"
     "p = first True False"},
    {"monomorphicFunctionUnchanged", "-",
     "negate : Bool -> Bool\n"
     "negate x = not x\n\n"
     "@property\n"
     "p : Bool\n"
     "p = negate True\n",
     "negate : Bool -> Bool\n"
     "negate x = not x\n\n"
     "@property\n"
     "p : Bool\n"
     "p = negate True"},
    // Unused functions go unless they are properties; a function used only
    // by a dropped function goes too.
    {"unusedDroppedPropertiesKept", "-",
     "helper : Bool -> Bool\n"
     "helper x = x\n\n"
     "unused : Bool\n"
     "unused = helper True\n\n"
     "@property\n"
     "p : Bool\n"
     "p = True\n",
     "@property\n"
     "p : Bool\n"
     "p = True"},
    // An abstract declaration stays and its type counts as a use.
    {"abstractTypesAreUses", "-",
     "type Point = Vector Rat 2\n\n"
     "@network\n"
     "net : Point -> Point\n\n"
     "@property\n"
     "p : Bool\n"
     "p = True\n",
     "Point : Type\n"
     "Point = Vector Rat (FromNatTC {Nat} {{fromNatToNat}} 2 {{()}})\n\n"
     "@network\n"
     "net : Point -> Point\n\n"
     "@property\n"
     "p : Bool\n"
     "p = True"},
};

class MonomorphisationTable : public ::testing::TestWithParam<MonoCase> {};

TEST_P(MonomorphisationTable, PrintedProgramAfterThePass) {
  const MonoCase& c = GetParam();
  const IxProg checked = checkSpec(c.spec);
  EXPECT_EQ(external(IxProg{mono(checked.decls, c.separator)}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Programs, MonomorphisationTable, ::testing::ValuesIn(monoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A use whose type argument is a variable of the enclosing function cannot
// be copied to the top level: the function stays as it is for it (and its
// copies take other names); closed uses still get copies.
TEST(Monomorphisation, TypeArgumentsMentioningLocalVariablesKeepTheFunction) {
  const IxProg checked = checkSpec("len : forallT {n : Nat} . Vector Rat n -> Nat\n"
                                   "len {n} xs = n\n\n"
                                   "g : (n : Nat) -> Vector Rat n -> Bool\n"
                                   "g n xs = len xs == n\n\n"
                                   "@property\n"
                                   "p : Bool\n"
                                   "p = g 0 [] and len [3.0] == 1\n");
  const std::vector<IxDecl> out = mono(checked.decls);
  EXPECT_EQ(names(IxProg{out}), (std::vector<std::string>{"len--1", "len", "g", "p"}));
  EXPECT_EQ(external(IxProg{{out[0], out[1], out[2]}}),
            "len--1 : Vector Rat 1 -> Nat\n"
            "len--1 xs = 1\n\n"
            "len : {n : Nat} -> Vector Rat n -> Nat\n"
            "len {n} xs = n\n\n"
            "g : (n : Nat) -> Vector Rat n -> Bool\n"
            "g n xs = (==) {Nat} {Nat} {{(==)}} (len {n} xs) n");
}

// f : {A : Type} -> {{i : A}} -> A, f = \{A} {{i}} -> i.
IxDecl instanceFunction() {
  using V = Syntax::Visibility;
  return fun("f", pi("A", V::Implicit(), type0(), pi("i", V::Instance(), bv(0), bv(1))),
             lam("A", V::Implicit(), type0(), lam("i", V::Instance(), bv(0), bv(0))));
}

// Uses that differ only in instance arguments would print the same name; the
// later one gets a number so that each keeps its own body.
TEST(Monomorphisation, UsesDifferingOnlyInInstancesGetDistinctNames) {
  const IxDecl p = fun("p", natType(), app(fv("f"), {im(natType()), inst(natLit(1))}), true);
  const IxDecl q = fun("q", natType(), app(fv("f"), {im(natType()), inst(natLit(2))}), true);
  const std::vector<IxDecl> out = mono({instanceFunction(), p, q});
  EXPECT_EQ(verbose(IxProg{out}),
            "f--Nat--2 : Nat\n"
            "f--Nat--2 = 1\n\n"
            "f--Nat : Nat\n"
            "f--Nat = 2\n\n"
            "@property\n"
            "p : Nat\n"
            "p = f--Nat--2\n\n"
            "@property\n"
            "q : Nat\n"
            "q = f--Nat");
}

// A copy name already held by another declaration is not reused either.
TEST(Monomorphisation, CopyNamesAvoidExistingDeclarations) {
  const IxDecl clash = fun("f__Nat", natType(), natLit(7), true);
  const IxDecl p = fun("p", natType(), app(fv("f"), {im(natType()), inst(natLit(1))}), true);
  const IxDecl q = fun("q", natType(), app(fv("f"), {im(boolType()), inst(natLit(2))}), true);
  const std::vector<IxDecl> out = mono({clash, instanceFunction(), p, q}, "_");
  EXPECT_EQ(names(IxProg{out}), (std::vector<std::string>{"f__Nat", "f__Nat__2", "f__Bool", "p", "q"}));
}

// A function in the type arguments of its own use: all copies get new
// names; the copy made for it mentions f at another type, so f is visited
// again and that copy is added to the group (both reversed with it).
TEST(Monomorphisation, FunctionInItsOwnTypeArgumentsIsVisitedAgain) {
  using V = Syntax::Visibility;
  const IxDecl f = fun("f", pi("A", V::Implicit(), type0(), type0()), lam("A", V::Implicit(), type0(), bv(0)));
  const IxDecl p = fun("p", type0(), app(fv("f"), {im(app(fv("f"), {im(natType(), false)}), false)}), true);
  const std::vector<IxDecl> out = mono({f, p});
  EXPECT_EQ(verbose(IxProg{out}),
            "f--Nat : Type 0\n"
            "f--Nat = Nat\n\n"
            "f--f-{Nat} : Type 0\n"
            "f--f-{Nat} = f--Nat\n\n"
            "@property\n"
            "p : Type 0\n"
            "p = f--f-{Nat}");
}

// Type arguments end at the first explicit argument; a bare reference has
// none, and its copy is the function under its own name.
TEST(Monomorphisation, TypeArgumentsAreTheLeadingNonExplicitRun) {
  using V = Syntax::Visibility;
  const IxDecl g = fun("g", pi("x", V::Explicit(), natType(), pi("A", V::Implicit(), type0(), natType())),
                       lam("x", V::Explicit(), natType(), lam("A", V::Implicit(), type0(), bv(1))));
  const IxDecl p = fun("p", natType(), app(fv("g"), {ex(natLit(1)), im(boolType())}), true);
  const IxDecl q = fun("q", natType(), fv("g"), true);
  const std::vector<IxDecl> out = mono({g, p, q});
  EXPECT_EQ(names(IxProg{out}), (std::vector<std::string>{"g", "p", "q"}));
  EXPECT_EQ(out[0], g);
  EXPECT_EQ(out[1], p);
}

// Fewer type arguments than binders: only those are substituted.
TEST(Monomorphisation, PartialTypeArgumentsKeepTheRemainingBinders) {
  using V = Syntax::Visibility;
  const IxDecl k = fun("k", pi("A", V::Implicit(), type0(), pi("B", V::Implicit(), type0(), type0())),
                       lam("A", V::Implicit(), type0(), lam("B", V::Implicit(), type0(), bv(1))));
  const IxDecl p = fun("p", type0(), app(fv("k"), {im(natType(), false)}), true);
  EXPECT_EQ(verbose(IxProg{mono({k, p})}),
            "k : {B : Type 0} -> Type 0\n"
            "k {B : Type 0} = Nat\n\n"
            "@property\n"
            "p : Type 0\n"
            "p = k");
}

TEST(Monomorphisation, MoreTypeArgumentsThanBindersIsADeveloperError) {
  const IxDecl c = fun("c", natType(), natLit(0));
  const IxDecl p = fun("p", natType(), app(fv("c"), {im(boolType(), false)}), true);
  EXPECT_EQ(developerErrorText([&] { mono({c, p}); }),
            "Unexpected type/body of function undergoing monomorphisation \n"
            "Nat\n"
            "0\n"
            "[Bool]");
}

TEST(Monomorphisation, LogsWhatItKeepsAndDiscards) {
  const IxDecl unused = fun("unused", natType(), natLit(0));
  const IxDecl p = fun("p", natType(), natLit(1), true);
  const auto texts = logTexts(Prelude::MaxDetail, [&](Prelude::Logger& logger) {
    monomorphise<Builtin>(logger, [](const IxDecl& d) { return Syntax::isPropertyDecl(d); }, "-", {unused, p});
  });
  std::vector<std::string> decisions;
  for (const auto& t : texts) {
    const std::string trimmed = t.substr(t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' '));
    for (const char* prefix : {"Checking", "No applications", "Keeping", "Discarding"})
      if (trimmed.rfind(prefix, 0) == 0) decisions.push_back(t);
  }
  EXPECT_EQ(decisions, (std::vector<std::string>{" Checking 'p'", "  No applications of 'p' found.", "  Keeping declaration",
                                                 " Checking 'unused'", "  No applications of 'unused' found.",
                                                 "  Discarding declaration"}));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "Starting monomorphisation");
}

} // namespace
} // namespace RecheckTest
