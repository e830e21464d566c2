// Compile errors as values: their debug text, raising them, the
// developer-error operations and their exact words, the raising lookups in
// contexts, the silent runner, and the logging of a failed computation.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Fixtures.hpp"
#include "Torvane/Compile/Prelude/Contexts.hpp"

namespace Torvane::Test::Diagnostics {
namespace {

namespace Lin = Backend::Queries::Error::Linearity::Core;
using Verify::QueryFormat::Core::QueryFormatID;

// The document of the developer error that `f` raises.
template <class F>
std::string devErrorText(F&& f) {
  // Only compile errors are caught, so an exception of another type leaves this helper and fails
  // the calling test. The other outcomes come back as text, which makes a failed comparison show
  // what happened instead.
  try {
    f();
  } catch (const CompileErrorException& e) {
    // The pointer is null when the error is of another kind; the text then names that kind.
    const auto* dev = e.error().get_if<DevError>();
    if (!dev) return "not a DevError: " + std::string(constructorName(e.error()));
    return render(e.error());
  }
  return "nothing raised";
}

// The debug text is the constructor name followed by its fields, each after one space. The
// expected strings are exact, including the spaces and commas left by fields that print as
// nothing.
TEST(Errors, DebugText) {
  // A provenance prints as nothing but keeps its separating space, hence the two spaces before the
  // name.
  EXPECT_EQ(showCompileError(UnboundName{at(1, 1, 2), "x"}), "UnboundName  \"x\"");
  EXPECT_EQ(showCompileError(NoPropertiesFound{}), "NoPropertiesFound");
  // The second argument is the precedence of the surroundings. At 11 an error with fields is put
  // in parentheses, as the next check shows, while one without fields stays bare.
  EXPECT_EQ(showCompileError(NoPropertiesFound{}, 11), "NoPropertiesFound");
  EXPECT_EQ(showCompileError(UnboundName{at(1, 1, 2), "x"}, 11), "(UnboundName  \"x\")");
  EXPECT_EQ(showCompileError(DevError{Prelude::Doc("broken invariant")}), "DevError broken invariant");
  // The name is decoded from UTF-8 before it is escaped: the bytes C3 and A9 form the code point 3
  // * 64 + 41 = 233, which is written as a decimal escape. The quote at the end gets a backslash.
  EXPECT_EQ(showCompileError(InvalidPrunedName{"caf\xC3\xA9\""}), "InvalidPrunedName \"caf\\233\\\"\"");
  // The declaration's identifier and provenance print as a pair, and the empty provenance leaves
  // the comma right before the closing parenthesis.
  EXPECT_EQ(showCompileError(ResourceNotProvided{declAt("d", 3), Resource::ExternalResource::Dataset}),
            "ResourceNotProvided (Identifier User \"d\",) Dataset");
  // A negative number is put in parentheses when it stands as a field.
  EXPECT_EQ(showCompileError(DatasetInvalidNat{declAt("d", 3), "d.idx", -2}),
            "DatasetInvalidNat (Identifier User \"d\",) \"d.idx\" (-2)");
  // The type is given in two forms, as an expression and as a value, and both are printed. The
  // value also shows its empty argument list.
  EXPECT_EQ(showCompileError(DatasetDimensionsMismatch{declAt("d", 3), "d.idx",
                                                       {tyE<Builtin>(BuiltinType::Nat), tyV<Builtin>(BuiltinType::Nat)},
                                                       {2, 3}}),
            "DatasetDimensionsMismatch (Identifier User \"d\",) \"d.idx\" (Glued {unnormalised = Builtin (BuiltinType "
            "Nat), normalised = VBuiltin (BuiltinType Nat) []}) [2,3]");
  // The metas print as a list that cannot be empty: the first one stands before the :| sign and
  // the rest follow in brackets.
  EXPECT_EQ(showCompileError(UnsolvedMetas{{{Syntax::MetaID{1}, {}}, {Syntax::MetaID{2}, {}}}}),
            "UnsolvedMetas ((MetaID 1,) :| [(MetaID 2,)])");
  // The cause is either another compile error, printed under Left, or a source of non-linearity,
  // printed under Right. The nested error is printed as a field, so it gets its own parentheses
  // only when it has fields, as in the next check.
  EXPECT_EQ(showCompileError(UnsupportedNonLinearConstraint{QueryFormatID::MarabouQueries, declAt("p", 1),
                                                            shareCompileError(NoPropertiesFound{})}),
            "UnsupportedNonLinearConstraint MarabouQueries (Identifier User \"p\",) (Left NoPropertiesFound)");
  EXPECT_EQ(showCompileError(UnsupportedNonLinearConstraint{QueryFormatID::MarabouQueries, declAt("p", 1),
                                                            shareCompileError(UnboundName{{}, "x"})}),
            "UnsupportedNonLinearConstraint MarabouQueries (Identifier User \"p\",) (Left (UnboundName  \"x\"))");
  // Both fields of DivideByLinear print as nothing, so only their two separating spaces remain.
  EXPECT_EQ(showCompileError(UnsupportedNonLinearConstraint{
                QueryFormatID::VNNLibQueries, declAt("p", 1),
                Lin::NonLinearitySource{Lin::DivideByLinear{{}, Lin::LinearityProvenance{Lin::QuantifiedVariableProvenance{{}, "x"}}}}}),
            "UnsupportedNonLinearConstraint VNNLibQueries (Identifier User \"p\",) (Right (DivideByLinear  ))");
  // The quantifier is the only part of the cause with visible text; the two empty parts after it
  // leave their commas.
  EXPECT_EQ(showCompileError(UnsupportedAlternatingQuantifiers{
                QueryFormatID::VNNLibQueries, declAt("p", 1),
                AlternatingQuantifiersCause{Syntax::Quantifier::Forall, {},
                                            {Backend::Queries::Error::Polarity::Core::QuantifierProvenance{{}}}}}),
            "UnsupportedAlternatingQuantifiers VNNLibQueries (Identifier User \"p\",) (Right (Forall,,))");
  EXPECT_EQ(showCompileError(QuantifiedIfCondition{{7, {}, {}, std::nullopt, {}}}),
            "QuantifiedIfCondition (ConstraintContext {constraintID = 7, originalProvenance = , creationProvenance = , "
            "blockedBy = BlockingStatus Nothing, boundContext = []})");
}

// The error is caught through the general exception type and then cast back, which shows that code
// handling only TorvaneException still receives the full payload.
TEST(Errors, RaisingCarriesTheErrorUnchanged) {
  try {
    throwCompileError(UnboundName{at(1, 1, 2), "x"});
    // Reached only if the call above returns, which it must not do.
    FAIL();
  } catch (const Prelude::TorvaneException& e) {
    const auto* raised = dynamic_cast<const CompileErrorException*>(&e);
    ASSERT_NE(raised, nullptr);
    ASSERT_NE(raised->error().get_if<UnboundName>(), nullptr);
    EXPECT_EQ(raised->error().get_if<UnboundName>()->name, "x");
    // Pins the number that index() gives for this kind; a change in the order of the kinds can
    // change it.
    EXPECT_EQ(raised->error().index(), 3u);
    // The payload is found by its kind, not by its fields' layout.
    EXPECT_EQ(raised->error().get_if<DeclarationBoundShadowing>(), nullptr);
  }
}

// Most of these operations share the opening sentence about an unexpected expression during a pass
// and differ in the sentence they add. The words are compared in full, so any change of wording
// must be made here as well.
TEST(Errors, DeveloperErrorWords) {
  const Prelude::Doc pass = "linear satisfaction problem";
  EXPECT_EQ(devErrorText([&] { unexpectedExprError(pass, "Lam"); }),
            "encountered unexpected expression 'Lam' during linear satisfaction problem.");
  // The list stands beyond the page width, so it takes its broken form.
  EXPECT_EQ(devErrorText([&] { caseError(pass, "Lam", {"QuantifierExpr"}); }),
            "encountered unexpected expression 'Lam' during linear satisfaction problem. This should already have "
            "been caught by the following cases: [ QuantifierExpr ]");
  EXPECT_EQ(devErrorText([&] { normalisationError("p", "e"); }),
            "encountered unexpected expression 'e' during p. We should have normalised this out.");
  EXPECT_EQ(devErrorText([&] { unexpectedTypeInExprError("p", "e"); }),
            "encountered unexpected expression 'e' during p. We should not be processing types.");
  EXPECT_EQ(devErrorText([&] { illTypedError("p", "e"); }),
            "encountered unexpected expression 'e' during p. This is ill-typed.");
  EXPECT_EQ(devErrorText([&] { visibilityError("p", "e"); }),
            "encountered unexpected expression 'e' during p. Should not be present as explicit arguments");
  EXPECT_EQ(devErrorText([&] { resolutionError("p", "e"); }),
            "encountered unexpected expression 'e' during p. We should have resolved this during type-checking.");
  // The text is raised as given, with nothing added before or after it.
  EXPECT_EQ(devErrorText([&] { compilerDeveloperError("anything at all"); }), "anything at all");
  EXPECT_EQ(devErrorText([&] { internalScopingError("type-checking", userIdent("f")); }),
            "Internal scoping error during type-checking: declaration 'f' not found in scope...");
}

TEST(Errors, CaseListBreaksWhenItDoesNotFit) {
  // Each name has 23 characters, so the four of them cannot share a line with the text before
  // them. In the broken form each later entry starts a new line with its comma, while the first
  // stays beside the opening bracket.
  std::vector<Prelude::Doc> cases;
  for (int i = 0; i < 4; ++i) cases.push_back(Prelude::Doc("SomeRatherLongCaseName" + std::to_string(i)));
  EXPECT_EQ(devErrorText([&] { caseError("p", "e", cases); }),
            "encountered unexpected expression 'e' during p. This should already have been caught by the following "
            "cases: [ SomeRatherLongCaseName0\n, SomeRatherLongCaseName1\n, SomeRatherLongCaseName2\n, "
            "SomeRatherLongCaseName3 ]");
}

TEST(Errors, BoundContextLookups) {
  using Compile::Prelude::Contexts::BoundCtx;
  // An index counts from the innermost variable at the front, a level from the outermost at the
  // back. In a context of length n, level l is therefore the entry at n - 1 - l: with three
  // entries, level 0 is entry 2, which is a.
  const BoundCtx<std::string> ctx{"c", "b", "a"};  // c innermost
  EXPECT_EQ(lookupIxInBoundCtx("p", Ix(0), ctx), "c");
  EXPECT_EQ(lookupIxInBoundCtx("p", Ix(2), ctx), "a");
  EXPECT_EQ(lookupLvInBoundCtx("p", Lv(0), ctx), "a");
  EXPECT_EQ(lookupLvInBoundCtx("p", Lv(2), ctx), "c");
  const std::vector<std::string> vec{"c", "b", "a"};
  EXPECT_EQ(lookupLvInBoundCtx("p", Lv(1), vec), "b");

  // The valid indices run from 0 to length - 1, so an index equal to the length is the first one
  // rejected.
  EXPECT_EQ(devErrorText([&] { lookupIxInBoundCtx("unquoting", Ix(3), ctx); }),
            "Internal scoping error during unquoting: the bound context of length '3' is smaller than the found DB "
            "index 𝓲3");
  EXPECT_EQ(devErrorText([&] { lookupIxInBoundCtx("unquoting", Ix(-1), ctx); }),
            "Internal scoping error during unquoting: the bound context of length '3' is smaller than the found DB "
            "index 𝓲-1");
  const BoundCtx<std::string> two{"y", "x"};
  // The level is turned into an index before the range is checked, so the message reports the
  // index: 2 - 1 - 2 = -1.
  EXPECT_EQ(devErrorText([&] { lookupLvInBoundCtx("unquoting", Lv(2), two); }),
            "Internal scoping error during unquoting: the bound context of length '2' is smaller than the found DB "
            "index 𝓲-1");
  EXPECT_EQ(devErrorText([&] { lookupIxInBoundCtx("p", Ix(0), BoundCtx<std::string>{}); }),
            "Internal scoping error during p: the bound context of length '0' is smaller than the found DB index 𝓲0");
}

TEST(Errors, DeclarationContextLookup) {
  // The module is part of the key. The lookup of g succeeds for the standard library and fails for
  // the user's module, although the message prints only the bare name.
  const std::map<Identifier, int> ctx{{userIdent("f"), 1}, {Identifier{Module::StdLib, "g"}, 2}};
  EXPECT_EQ(lookupInDeclCtx("type-checking", Identifier{Module::StdLib, "g"}, ctx), 2);
  EXPECT_EQ(devErrorText([&] { lookupInDeclCtx("type-checking", userIdent("g"), ctx); }),
            "Internal scoping error during type-checking: declaration 'g' not found in scope...");
}

TEST(Errors, SilentRunner) {
  // The runner supplies a logger of its own with no detail and call depth 0. A warning does not
  // stop the computation, and its result is handed back.
  const int value = runCompileMonadSilently("unquoting", [&](Prelude::Logger& logger) {
    EXPECT_EQ(logger.getDebugLevel(), Prelude::NoDetail);
    EXPECT_EQ(logger.getCallDepth(), 0);
    Prelude::logWarning(logger, "a warning");
    return 42;
  });
  EXPECT_EQ(value, 42);
  try {
    // The return type is written out because the body only throws, which would otherwise make the
    // lambda return void.
    runCompileMonadSilently("unquoting", [](Prelude::Logger&) -> int { throwCompileError(UnboundName{{}, "x"}); });
    FAIL();
  } catch (const CompileErrorException&) {
    FAIL() << "the compile error escaped";
  } catch (const Prelude::TorvaneException& e) {
    // The runner turns the compile error into a general exception that names the pass and holds
    // the error's debug text. The check looks for a part of the message, so other text may stand
    // around it.
    EXPECT_NE(std::string(e.what()).find("Error thrown while unquoting: UnboundName  \"x\""), std::string::npos)
        << e.what();
  }
}

TEST(Errors, LogCompileErrorLogsAndRethrows) {
  // The delayed logger keeps its records in the returned value, so they can be examined after both
  // calls have run.
  auto run = Prelude::runDelayedLogger(Prelude::MinDetail, [](Prelude::Logger& logger) {
    EXPECT_EQ(Message::logCompileError(logger, [] { return 5; }), 5);
    EXPECT_THROW(Message::logCompileError(logger, []() -> int { throwCompileError(UnboundName{at(1, 1, 2), "x"}); }),
                 CompileErrorException);
  });
  // One record for two calls: the call that succeeds returns its value and logs nothing, and only
  // the failing call adds a record.
  ASSERT_EQ(run.records.size(), 1u);
  EXPECT_EQ(run.records[0].textOf, "Error at Line 1, Columns 1-2: The name 'x' is not in scope");
  // With no detail the error is still thrown again, but no record is kept.
  auto quiet = Prelude::runDelayedLogger(Prelude::NoDetail, [](Prelude::Logger& logger) {
    EXPECT_THROW(Message::logCompileError(logger, []() -> int { throwCompileError(NoPropertiesFound{}); }),
                 CompileErrorException);
  });
  EXPECT_TRUE(quiet.records.empty());
}

TEST(Errors, FrameOfAUserError) {
  using namespace Message;
  const auto text = [](const TorvaneError& e) { return Prelude::layoutAsText(prettyTorvaneError(e)); };
  // A range that starts and ends in the same column is written as one "Column 3", while columns 1
  // to 2 elsewhere print as "Columns 1-2". Without a fix, no "Fix:" line follows.
  EXPECT_EQ(text(UError({at(2, 3, 3), Prelude::Doc("first") + Prelude::line() + "second", std::nullopt})),
            "Error at Line 2, Column 3: first\nsecond");
  // An empty provenance gives the words for an unknown location, and a fix goes on a line of its
  // own.
  EXPECT_EQ(text(UError({{}, "problem", Prelude::Doc("a fix")})), "Error at an unknown location: problem\nFix: a fix");
  EXPECT_EQ(text(EError({"one\ntwo"})), "one\ntwo");
  // An annotation on the document leaves no trace in the plain text.
  EXPECT_EQ(text(DError(Prelude::annotate(7, Prelude::Doc("internal")))), "internal");
  EXPECT_EQ(Prelude::layoutAsText(prettyTorvaneErrors({DError("a"), EError({"b"})})), "[a, b]");
}

} // namespace
} // namespace Torvane::Test::Diagnostics
