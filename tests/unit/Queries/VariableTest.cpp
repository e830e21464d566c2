// Query variables: order, hashing, reduction, constants, naming, JSON forms.
#include <gtest/gtest.h>

#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Expr/Normalised.hpp"

using namespace Torvane::Backend::Queries::Variable;
using Torvane::Prelude::InputOrOutput;
using Torvane::Prelude::Json;
using Torvane::Prelude::layoutAsText;

namespace {

UserVariable user(std::string name, std::vector<std::int64_t> dims = {}) { return UserVariable{name, std::move(dims), name}; }
// The index comes before the dimensions here, the other way round from the struct. A call that
// passes {} for the index means no index.
NetworkVariable net(std::string name, InputOrOutput io, std::optional<std::int64_t> idx = std::nullopt,
                    std::vector<std::int64_t> dims = {}) {
  return NetworkVariable{std::move(name), 0, std::move(dims), io, idx};
}
std::string text(const Doc& d) { return layoutAsText(d); }

TEST(Variable, OrderFollowsFieldsAndBytes) {
  // Names compare byte by byte: a prefix sorts before the longer name, x_10 sorts before x_2
  // because '1' is below '2', and capitals sort before small letters. Numbers inside names have no
  // numeric meaning.
  EXPECT_LT(user("x"), user("x_0"));
  EXPECT_LT(user("x_10"), user("x_2"));
  EXPECT_LT(user("Z"), user("a"));
  EXPECT_LT((UserVariable{"x", {}, "a"}), (UserVariable{"x", {}, "b"}));
  // Dimension lists compare element by element, so [2] is above [1, 5] although it is shorter.
  // Length decides only when one list is a prefix of the other, as in the next check.
  EXPECT_GT(net("f", InputOrOutput::Input, {}, {2}), net("f", InputOrOutput::Input, {}, {1, 5}));
  EXPECT_LT(net("f", InputOrOutput::Input, {}, {2}), net("f", InputOrOutput::Input, {}, {2, 0}));
  EXPECT_LT(net("f", InputOrOutput::Input), net("f", InputOrOutput::Output));
  // A variable without an index sorts before the same variable with index 0.
  EXPECT_LT(net("f", InputOrOutput::Input), net("f", InputOrOutput::Input, 0));
  // The kind decides before the name: a user variable precedes a network variable even when its
  // name is later in the alphabet.
  EXPECT_LT(MixedVariable(user("zzz")), MixedVariable(net("a", InputOrOutput::Input)));
}

TEST(Variable, HashIsStableAndFollowsEquality) {
  MixedVariable a = user("x", {2});
  MixedVariable b = user("x", {2});
  EXPECT_EQ(hashVariable(a), hashVariable(b));
  // Unequal values may share a hash in general. These checks hold for the chosen inputs and show
  // that the dimensions, and the difference between no index and index 0, enter the hash.
  EXPECT_NE(hashVariable(a), hashVariable(MixedVariable(user("x", {3}))));
  EXPECT_NE(hashVariable(MixedVariable(net("f", InputOrOutput::Input))),
            hashVariable(MixedVariable(net("f", InputOrOutput::Input, 0))));
}

TEST(Variable, ReduceUserVariableListsLastElementFirst) {
  // The first argument is the level of element 0, and the element at flat position k gets level 5
  // + k. The returned variables run the other way, from x_1_2 at level 10 down to x_0_0 at level
  // 5.
  auto [es, value] = reduceUserVariable(5, user("x", {2, 3}));
  std::vector<std::string> names;
  for (const auto& e : es) {
    names.push_back(e.userVarName);
    EXPECT_TRUE(e.userVarDimensions.empty());
    EXPECT_EQ(e.unreducedUserVarName, "x");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"x_1_2", "x_1_1", "x_1_0", "x_0_2", "x_0_1", "x_0_0"}));
  // Rows hold levels 5, 6, 7 and 8, 9, 10.
  const auto* outer = value.asBuiltin();
  ASSERT_NE(outer, nullptr);
  ASSERT_EQ(outer->spine.size(), 3u); // the implicit element type and two rows
  // Position 0 of the outer spine is the implicit type, so position 2 is the second row. Each row
  // has such an implicit entry too, which makes 4 entries for 3 elements.
  const auto* row1 = outer->spine[2].expr.asBuiltin();
  ASSERT_EQ(row1->spine.size(), 4u);
  EXPECT_EQ(row1->spine[1].expr.asBoundVar()->level.value, 8);
  EXPECT_EQ(row1->spine[3].expr.asBoundVar()->level.value, 10);

  // A scalar gives one element with its name unchanged and no suffix, but the third field is set
  // afresh: "old" becomes "x".
  auto [scalar, sv] = reduceUserVariable(7, UserVariable{"x", {}, "old"});
  ASSERT_EQ(scalar.size(), 1u);
  EXPECT_EQ(scalar[0], user("x"));
  EXPECT_EQ(sv.asBoundVar()->level.value, 7);

  auto [none, emptyValue] = reduceUserVariable(0, user("x", {2, 0}));
  EXPECT_TRUE(none.empty());
  // With a zero inner dimension there are no element variables, yet the value still has the
  // implicit type and two empty rows, so its shape is kept.
  EXPECT_EQ(emptyValue.asBuiltin()->spine.size(), 3u);
}

TEST(Variable, ReduceNetworkVariableNumbersElements) {
  // The index 9 passed in does not survive: elements are numbered by flat position, here 3, 2, 1,
  // 0, again last first.
  auto [es, value] = reduceNetworkVariable(3, net("f", InputOrOutput::Output, 9, {2, 2}));
  ASSERT_EQ(es.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(es[k].networkVarIndices, std::optional<std::int64_t>(3 - static_cast<std::int64_t>(k)));
    EXPECT_TRUE(es[k].networkVarDimensions.empty());
  }
  auto [one, v1] = reduceNetworkVariable(0, net("f", InputOrOutput::Input));
  ASSERT_EQ(one.size(), 1u);
  // A scalar's single element gets index 0 and not an absent index, so the whole and its element
  // remain different variables.
  EXPECT_EQ(one[0].networkVarIndices, std::optional<std::int64_t>(0));
}

TEST(Variable, Constants) {
  // Each entry is 2·a - 1·b: 2·1 - 1 = 1 and 2·2 - 1 = 3. The result stops at the shorter operand,
  // so the third entry of the first list is dropped.
  EXPECT_EQ(addConstants(2, {1, 2, 3}, -1, {1, 1}), (Constant{1, 3}));
  EXPECT_EQ(scaleConstant(mpq_class(1, 2), {1, 3}), (Constant{mpq_class(1, 2), mpq_class(3, 2)}));
  // With false the constant is printed as a trailing term: all zeros, or no entries, give no text
  // at all, while other values get a leading plus sign even when negative. With true it stands
  // alone, and zeros are written out.
  EXPECT_EQ(text(prettyConstant(false, {2}, {0, 0})), "");
  EXPECT_EQ(text(prettyConstant(false, {0}, {})), "");
  EXPECT_EQ(text(prettyConstant(true, {2}, {0, 0})), "[0.0, 0.0]");
  EXPECT_EQ(text(prettyConstant(false, {}, {mpq_class(-3, 2)})), " + -1.5");
  // The flat list is read in row-major order, the last dimension varying fastest.
  EXPECT_EQ(text(prettyConstant(true, {2, 2}, {1, 2, 3, 4})), "[[1.0, 2.0], [3.0, 4.0]]");
}

// The word-sized sum and difference give GMP's result exactly: across
// shared and coprime denominators, cancellation to zero, results that
// leave the word range, operands beyond it, and `out` aliasing an operand.
TEST(Variable, AddSignedRationalMatchesGmp) {
  auto q = [](const char* num, const char* den) {
    mpq_class r{mpz_class(num), mpz_class(den)};
    // GMP expects rationals in lowest terms, and building one from two integers does not reduce
    // it: 3/255 becomes 1/85 only here.
    r.canonicalize();
    return r;
  };
  // 2^62 - 1 and numbers around it: the edge of the word-sized path.
  const char* near = "4611686018427387903";
  const std::vector<mpq_class> values = {
      q("0", "1"), q("1", "1"), q("-1", "1"), q("3", "255"), q("-3", "100"), q("17", "255"), q("5", "6"),
      q("-7", "10"), q(near, "3"), q(near, "5"), q("-4611686018427387901", "5"), q("1", near),
      q("4611686018427387901", near), q("4611686018427387904", "3"), q("123456789012345678901234567890", "7"),
      q("1", "98765432109876543210")};
  // Each ordered pair is tried with both signs, including a value with itself, where the
  // difference must be exactly zero.
  for (const mpq_class& x : values)
    for (const mpq_class& y : values)
      for (int sign : {1, -1}) {
        // GMP's sum and difference are expression objects of two different types; wrapping both in
        // mpq_class gives the conditional one type and evaluates them on the spot.
        const mpq_class expected = sign > 0 ? mpq_class(x + y) : mpq_class(x - y);
        // The target starts at an unrelated value, so a path that forgot to write it, or added to
        // it, would show.
        mpq_class out(42);
        addSignedRational(out, x, sign, y);
        EXPECT_EQ(out, expected) << x << (sign > 0 ? " + " : " - ") << y;
        // Checks that the result is in lowest terms: 1/6 must not come back as 2/12.
        EXPECT_EQ(mpz_class(out.get_den_mpz_t()), mpz_class(expected.get_den_mpz_t()));
        // The target is also the first operand here and the second one below, so the function must
        // not overwrite an operand while it still needs it.
        mpq_class aliased = x;
        addSignedRational(aliased, aliased, sign, y);
        EXPECT_EQ(aliased, expected);
        mpq_class second = y;
        addSignedRational(second, x, sign, second);
        EXPECT_EQ(second, expected);
      }
}

TEST(Variable, RationalAsFloatIsPositional) {
  EXPECT_EQ(rationalAsFloatText(1), "1.0");
  EXPECT_EQ(rationalAsFloatText(mpq_class(1, 2)), "0.5");
  EXPECT_EQ(rationalAsFloatText(mpq_class(-3, 4)), "-0.75");
  // The digits are those of the nearest double, not of the exact fraction.
  EXPECT_EQ(rationalAsFloatText(mpq_class(1, 3)), "0.3333333333333333");
  // rationalAsFloatText never switches to an exponent in these cases, however small or large the
  // value, whereas showDoubleText does so for 0.05 and 1e7.
  EXPECT_EQ(rationalAsFloatText(mpq_class(1, 10000000)), "0.0000001");
  EXPECT_EQ(rationalAsFloatText(0), "0.0");
  EXPECT_EQ(rationalAsFloatText(mpq_class(12345678)), "12345678.0");
  EXPECT_EQ(showDoubleText(0.05), "5.0e-2");
  EXPECT_EQ(showDoubleText(1e7), "1.0e7");
  EXPECT_EQ(showDoubleText(250), "250.0");
  EXPECT_EQ(showDoubleText(2.5), "2.5");
}

TEST(Variable, NamingAndContexts) {
  std::vector<NetworkVariable> vs{net("a", InputOrOutput::Input), net("b", InputOrOutput::Input),
                                  net("c", InputOrOutput::Output), net("d", InputOrOutput::Input)};
  // Inputs and outputs have separate counters, and both count from the end of the list. d is the
  // last input and gets x0, b gets x1, a gets x2, and the only output gets y0.
  EXPECT_EQ(sequentialNetworkVariableNaming("x", "y", vs), (std::vector<std::string>{"x2", "x1", "y0", "x0"}));

  MixedVariables m{{user("a"), user("b")}, {vs[2], vs[3]}};
  auto ctx = mixedVariableCtx(m);
  ASSERT_EQ(ctx.size(), 4u);
  // The context puts the network variables before the user variables, giving c, d, a, b.
  EXPECT_EQ(ctx[0], MixedVariable(vs[2]));
  EXPECT_EQ(ctx[3], MixedVariable(user("b")));
  Env env = variableCtxToNormEnv(ctx);
  // Index 0 is the first context entry, while levels count from the other end: of four entries,
  // index 0 has level 4 - 1 - 0 = 3.
  EXPECT_EQ(env.lookup(Torvane::Expr::DeBruijn::Ix(0))->value.asBoundVar()->level.value, 3);
  EXPECT_EQ(*env.lookup(Torvane::Expr::DeBruijn::Ix(3))->name, "b");

  std::map<std::string, int> mm{{"a", 1}, {"b", 2}, {"c", 3}};
  // Alternative 1 of the result means that all keys were present, and its first part holds the
  // values in reverse key order. Alternative 0 holds the first absent key in request order, so b
  // is named below although c is absent as well.
  auto found = lookupAndRemoveAll(mm, {"a", "b", "c"});
  ASSERT_EQ(found.index(), 1u);
  EXPECT_EQ(std::get<1>(found).first, (std::vector<int>{3, 2, 1}));
  auto missing = lookupAndRemoveAll(std::map<std::string, int>{{"a", 1}}, {"a", "b", "c"});
  EXPECT_EQ(std::get<0>(missing), "b");
}

TEST(Variable, PrintedAndDerivedForms) {
  NetworkVariable f{"f", 1, {}, InputOrOutput::Output, 2};
  // The subscript is the application number and the part after the exclamation mark is the flat
  // element index; a variable without an index has no such part.
  EXPECT_EQ(text(prettyNetworkVariable(f)), "f₁[output]!2");
  EXPECT_EQ(text(prettyMixedVariables({user("x"), f})), "[x, f₁[output]!2]");
  EXPECT_EQ(showMixedVariable(user("x", {2})).str(),
            "UserVar (UserVariable {userVarName = \"x\", userVarDimensions = [2], unreducedUserVarName = \"x\"})");
  EXPECT_EQ(showNetworkVariable(f).str(),
            "NetworkVariable {networkName = \"f\", application = 1, networkVarDimensions = [], inputOrOutput = Output, "
            "networkVarIndices = Just 2}");
}

TEST(Variable, JsonRoundTripAndForms) {
  // The cases cover a shaped user variable, an absent index, and a negative application together
  // with a present index.
  for (const MixedVariable& v : std::vector<MixedVariable>{user("x", {2, 3}), net("f", InputOrOutput::Input),
                                                           NetworkVariable{"g", -3, {4}, InputOrOutput::Output, 7}}) {
    Json j = mixedVariableToJson(v);
    // Going through text and back exercises the printer and the parser as well as the two
    // converters.
    EXPECT_EQ(mixedVariableFromJson(Torvane::Prelude::parseJson(encodePrettyJson(j))), v);
  }
  Json nj = networkVariableToJson(net("f", InputOrOutput::Input));
  // An absent index is written as an explicit null, but the reader below also accepts input
  // without the key. Both mean no index.
  ASSERT_NE(nj.member("networkVarIndices"), nullptr);
  EXPECT_TRUE(nj.member("networkVarIndices")->isNull());
  auto j = Torvane::Prelude::parseJson(
      R"({"networkName":"f","application":3.0,"networkVarDimensions":[],"inputOrOutput":"Input"})");
  NetworkVariable n = networkVariableFromJson(j);
  EXPECT_EQ(n.application, 3);
  EXPECT_FALSE(n.networkVarIndices);
}

TEST(Variable, JsonReaderFailures) {
  // The reader runs inside the try block together with the parser. If nothing is thrown, the
  // returned text contains none of the fragments searched for, so the check fails.
  auto failure = [](const std::string& text, auto read) -> std::string {
    try {
      read(Torvane::Prelude::parseJson(text));
    } catch (const Torvane::Prelude::JsonDecodeError& e) {
      return e.what();
    }
    return "no failure";
  };
  auto mixed = [](const Json& j) { return mixedVariableFromJson(j); };
  auto netr = [](const Json& j) { return networkVariableFromJson(j); };
  // Tags are matched with their case, and the message quotes the tag it was given.
  EXPECT_NE(failure(R"({"tag":"userVar","contents":{}})", mixed).find("\"userVar\""), std::string::npos);
  // The fields must sit under "contents"; placing them beside the tag is not accepted.
  EXPECT_NE(failure(R"({"tag":"UserVar","userVarName":"x"})", mixed)
                .find("Torvane.Backend.Queries.Variable.MixedVariable(UserVar) failed, key \"contents\""),
            std::string::npos);
  EXPECT_NE(failure(R"({"tag":"UserVar","contents":{"userVarName":"x","userVarDimensions":[]}})", mixed)
                .find("Error in $.contents: parsing Torvane.Backend.Queries.Variable.UserVariable(UserVariable) failed, key "
                      "\"unreducedUserVarName\" not found"),
            std::string::npos);
  // The text ends where the application's value belongs, so each check below adds one value and
  // the closing brace.
  const std::string base = R"({"networkName":"f","networkVarDimensions":[],"inputOrOutput":"Input","application":)";
  EXPECT_NE(failure(base + "3.5}", netr).find("$.application"), std::string::npos);
  // This is 2^63, one more than the largest signed 64-bit integer. The 1e30 below is also a whole
  // number, but far outside the range.
  EXPECT_NE(failure(base + "9223372036854775808}", netr).find("$.application"), std::string::npos);
  EXPECT_NE(failure(base + "1e30}", netr).find("$.application"), std::string::npos);
  EXPECT_NE(failure(base + "\"3\"}", netr).find("$.application"), std::string::npos);
  EXPECT_NE(failure("[1]", mixed).find("MixedVariable failed, expected Object"), std::string::npos);
}

} // namespace

namespace {

TEST(Variable, QuantifierPatterns) {
  using Torvane::Syntax::Builtin;
  namespace Syn = Torvane::Syntax;
  VBinder binder{Syn::Provenance{}, Syn::BinderDisplayForm{}, Syn::Visibility::Explicit(), Syn::Relevance::Relevant,
                 Value::VBuiltin(Builtin(Syn::BuiltinType::Rat))};
  // The body is the bound variable itself: index 0 refers to the nearest binder.
  IxExpr body = IxExpr::BoundVar(Syn::Provenance{}, Torvane::Expr::DeBruijn::Ix(0));
  VArg implicitArg{Syn::Provenance{}, Syn::Visibility::Implicit(true), Syn::Relevance::Relevant,
                   Value::VBuiltin(Builtin(Syn::BuiltinType::Rat))};
  // The same parts are used to build both quantifier kinds, so a pattern that matched the wrong
  // kind could not be told apart by its arguments.
  QuantifierSpineParts parts{{implicitArg}, binder, Env(), body};
  Value v = VInfiniteQuantifier::build(Syn::Quantifier::Exists, parts);
  auto m = VInfiniteQuantifier::match(v);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->first, Syn::Quantifier::Exists);
  // The implicit argument is kept apart from the lambda, so matching gives back the one extra
  // argument that was put in.
  EXPECT_EQ(m->second.otherArgsReversed.size(), 1u);
  EXPECT_FALSE(VFiniteQuantifier::match(v));
  Value f = VFiniteQuantifier::build(Syn::Quantifier::Forall, parts);
  auto fm = VFiniteQuantifier::match(f);
  ASSERT_TRUE(fm);
  EXPECT_EQ(fm->first, Syn::Quantifier::Forall);
  EXPECT_FALSE(VInfiniteQuantifier::match(f));
  // The lambda must be the last, explicit argument.
  VSpine noLambda{implicitArg};
  EXPECT_FALSE(VFiniteQuantifierSpine::match(noLambda));
}

} // namespace
