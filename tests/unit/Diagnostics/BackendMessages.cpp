// The messages of query-compilation and backend errors, with the
// step-by-step explanations of non-linear properties and alternating
// quantifiers.
#include <gtest/gtest.h>

#include "Fixtures.hpp"

namespace Torvane::Test::Diagnostics {
namespace {

namespace Lin = Backend::Queries::Error::Linearity::Core;
namespace Pol = Backend::Queries::Error::Polarity::Core;
using Syntax::FunctionPosition;
using Syntax::Quantifier;
using Verify::QueryFormat::Core::QueryFormatID;

// One row of the table: an error value and the complete text it must render to. The rows are
// filled by position, so the order of the fields matters.
struct Case {
  // Labels a failure in the test output. Several rows hold the same error type, so the name also
  // says which variant is meant.
  const char* name;
  // The common type of the errors: a row is written with a concrete one, such as
  // NoPropertiesFound, which converts to it.
  CompileError error;
  // Compared in full, so blanks and line breaks count, including the blank before the line break
  // in the UnsupportedInequality text and the indentation of a list that is laid out broken.
  std::string expected;
};

Lin::LinearityProvenance variable(const std::string& name, Provenance p) {
  return Lin::LinearityProvenance{Lin::QuantifiedVariableProvenance{p, name}};
}

// Builds the table afresh on a call. The property, the address and the two heads are set up first
// because many of the expected texts are pieced together from them.
std::vector<Case> cases() {
  const DeclProvenance prop = declAt("prop", 9);
  // Taken from the message code rather than written out, so the expected texts follow a change of
  // the address. It is made a std::string so that literals can be joined to it with +. One case
  // appends 74 directly to it, which relies on how the address ends.
  const std::string url = std::string(Message::issueTrackerURL());
  // Shared by the four alternating-quantifier cases, so those must use the Marabou format and the
  // declaration above. It ends in a line break: the numbered explanation follows directly, while
  // the nested-error case adds a blank line of its own first.
  const std::string alternatingHead =
      "Error at Line 9, Columns 1-4: The property 'prop' contains alternating 'forall' and 'exists' quantifiers "
      "which is not supported by the Marabou query format.\n";
  // The counterpart for the non-linear cases, which must use the VNNLib format. What follows it
  // depends on the source: a product explains its two operands in separate lists, each numbered
  // from 1 and joined by "and", while a division or a power has one list. The last step of a list
  // names the role of the operand, such as the denominator.
  const std::string nonLinearHead =
      "Error at Line 9, Columns 1-4: The property 'prop' contains a non-linear constraint which is not supported "
      "by the VNNLib query format.\n";

  // forall x . not (exists y . ...) => ...: the inner exists is turned into
  // a forall by the not, and back into an exists on the left of the =>.
  Pol::PolarityProvenance chain{Pol::LHSImpliesProvenance{
      at(5, 3, 4), Pol::share({Pol::NegateProvenance{at(4, 3, 5), Pol::share({Pol::QuantifierProvenance{at(3, 3, 8)}})}})}};

  // An error met while looking for the cause, given in place of a cause. It is rendered with its
  // own location and indented by two blanks inside the outer message. The non-linear counterpart
  // nests a developer error, whose text has no location in front.
  CompileError inner = UnboundName{at(2, 1, 1), "z"};

  // In the alternating cases a provenance holds places but no quantifier, and the steps run from
  // the innermost link outwards. The last quantifier must be the opposite of the outer one. In the
  // chain case the outer is forall, so the end is exists; the "=>" and the "not" each flip it,
  // giving forall and then exists, so step 1 names an exists. In the function case the outer is
  // exists and the end forall; "==" flips once, again giving exists at the start, while passing
  // through the function g flips nothing.
  return {
      {"NoPropertiesFound", NoPropertiesFound{},
       "Error at an unknown location: No properties found in file.\n"
       "Fix: an expression is labelled as a property by giving it type 'Bool'."},
      {"UnsupportedInequality", UnsupportedInequality{QueryFormatID::MarabouQueries, prop},
       "Error at Line 9, Columns 1-4: After compilation, property 'prop' contains a `!=` which is not current "
       "supported by the Marabou query format. \nFix: This is a limitation of the current implementation rather than "
       "a fundamental problem. If you would like this to be fixed, please comment at '" +
           url + "74'."},
      {"UnsupportedPolymorphicEquality", UnsupportedPolymorphicEquality{Backend::Prelude::ITP::Agda, at(4, 2, 8), "A"},
       "Error at Line 4, Columns 2-8: The use of equality over the unknown type 'A' is not currently supported when "
       "compiling to Agda\nFix: try avoiding it, otherwise open an issue on the Torvane issue tracker describing the "
       "use case."},
      {"NoNetworkUsedInProperty", NoNetworkUsedInProperty{prop},
       "Error at Line 9, Columns 1-4: After normalisation, the property 'prop' does not contain any neural "
       "networks.\nFix: choose a different compilation target than VNNLib"},
      {"UnsupportedVariableType same type",
       UnsupportedVariableType{QueryFormatID::MarabouQueries, userIdent("prop"), at(9, 10, 11), "x",
                               tyV<Builtin>(BuiltinType::Nat), tyV<Builtin>(BuiltinType::Nat),
                               {Builtin(BuiltinType::Rat)}},
       "Error at Line 9, Columns 10-11: Property 'prop' contains a quantified variable 'x' of type 'Nat' which is not "
       "currently supported by the Marabou query format.\nFix: try switching the variable to one of the following "
       "supported types: [Rat]"},
      {"UnsupportedVariableType element type",
       UnsupportedVariableType{QueryFormatID::VNNLibQueries, userIdent("prop"), at(9, 10, 11), "xs",
                               tyV<Builtin>(BuiltinType::Int),
                               vectorV<Builtin>(tyV<Builtin>(BuiltinType::Int), natLitV<Builtin>(3)),
                               {Builtin(BuiltinType::Rat), Builtin(BuiltinType::Bool)}},
       // The quoted type stays on one line; the list does not fit on the
       // rest of its line, so the document library breaks it.
       "Error at Line 9, Columns 10-11: Property 'prop' contains a quantified variable 'xs' of type 'Vector Int "
       "3' which is not currently supported by the VNNLib query format. In particular the element type 'Int' is not "
       "supported.\nFix: try switching the variable to one of the following supported types: [ Rat\n"
       "                                                                         , Bool ]"},
      {"UnsupportedAlternatingQuantifiers direct",
       UnsupportedAlternatingQuantifiers{QueryFormatID::MarabouQueries, prop,
                                         AlternatingQuantifiersCause{Quantifier::Forall, at(2, 3, 8),
                                                                     Pol::PolarityProvenance{Pol::QuantifierProvenance{at(3, 5, 10)}}}},
       alternatingHead + "In particular:\n"
                         "  1. the inner quantifier is the 'exists' located at Line 3, Columns 5-10\n"
                         "  2. which alternates with the outer 'forall' at Line 2, Columns 3-8\n"
                         "Fix: try simplifying the specification to avoid the alternating quantifiers."},
      {"UnsupportedAlternatingQuantifiers chain",
       UnsupportedAlternatingQuantifiers{QueryFormatID::MarabouQueries, prop,
                                         AlternatingQuantifiersCause{Quantifier::Forall, at(2, 3, 8), chain}},
       alternatingHead + "In particular:\n"
                         "  1. the inner quantifier is the 'exists' located at Line 3, Columns 3-8\n"
                         "  2. which is turned into a 'forall' by the 'not' at Line 4, Columns 3-5\n"
                         "  3. which is turned into an 'exists' by being on the LHS of the '=>' at Line 5, Columns 3-4\n"
                         "  4. which alternates with the outer 'forall' at Line 2, Columns 3-8\n"
                         "Fix: try simplifying the specification to avoid the alternating quantifiers."},
      {"UnsupportedAlternatingQuantifiers through a function and an equality",
       UnsupportedAlternatingQuantifiers{
           QueryFormatID::MarabouQueries, prop,
           AlternatingQuantifiersCause{
               Quantifier::Exists, at(2, 3, 8),
               Pol::PolarityProvenance{Pol::PolFunctionProvenance{
                   at(6, 1, 1),
                   Pol::share({Pol::EqProvenance{at(7, 2, 3), Pol::share({Pol::QuantifierProvenance{at(8, 1, 6)}}),
                                                 Syntax::EqualityOp::Eq}}),
                   FunctionPosition::FunctionOutput("g")}}}},
       alternatingHead + "In particular:\n"
                         "  1. the inner quantifier is the 'exists' located at Line 8, Columns 1-6\n"
                         "  2. which is turned into a 'forall' by being involved in the '==' at Line 7, Columns 2-3\n"
                         "  3. which is returned as an output of the function 'g' at Line 6, Column 1\n"
                         "  4. which alternates with the outer 'exists' at Line 2, Columns 3-8\n"
                         "Fix: try simplifying the specification to avoid the alternating quantifiers."},
      {"UnsupportedAlternatingQuantifiers nested error",
       UnsupportedAlternatingQuantifiers{QueryFormatID::MarabouQueries, prop, shareCompileError(inner)},
       alternatingHead + "\nUnfortunately while trying to locate the original source of the alternating quantifiers, "
                         "the following error was encountered:\n"
                         "  Error at Line 2, Column 1: The name 'z' is not in scope\n"
                         "Please report this as an issue on Github (" +
           url + ")\n\nFix: try simplifying the specification to avoid the alternating quantifiers."},
      {"UnsupportedNonLinearConstraint product",
       UnsupportedNonLinearConstraint{
           QueryFormatID::VNNLibQueries, prop,
           Lin::NonLinearitySource{Lin::LinearTimesLinear{
               at(4, 7, 11), variable("x", at(2, 10, 10)),
               Lin::mkLinFunctionProvenance(at(4, 9, 11), Lin::LinearityProvenance{Lin::NetworkOutputProvenance{at(1, 1, 3), "net"}},
                                            FunctionPosition::FunctionInput("h", 0))}}},
       nonLinearHead + "In particular the multiplication at Line 4, Columns 7-11 involves\n"
                       "  1. the quantified variable 'x' introduced at Line 2, Column 10\n"
                       "  2. which is used in the left hand side of the multiplication\n"
                       "and\n"
                       "  1. the output of network 'net' at Line 1, Columns 1-3\n"
                       "  2. which is used as an input to the function 'h' at Line 4, Columns 9-11\n"
                       "  3. which is used in the right hand side of the multiplication\n"
                       "\nFix: try rewriting the specification to avoid the non-linearity."},
      {"UnsupportedNonLinearConstraint division",
       UnsupportedNonLinearConstraint{QueryFormatID::VNNLibQueries, prop,
                                      Lin::NonLinearitySource{Lin::DivideByLinear{at(4, 7, 11), variable("y", at(2, 12, 12))}}},
       nonLinearHead + "In particular the division at Line 4, Columns 7-11 involves\n"
                       "  1. the quantified variable 'y' introduced at Line 2, Column 12\n"
                       "  2. which is used in the denominator of the division\n"
                       "\nFix: try rewriting the specification to avoid the non-linearity."},
      {"UnsupportedNonLinearConstraint power base",
       UnsupportedNonLinearConstraint{QueryFormatID::VNNLibQueries, prop,
                                      Lin::NonLinearitySource{Lin::PowLinearBase{at(4, 7, 11), variable("y", at(2, 12, 12))}}},
       nonLinearHead + "In particular the power at Line 4, Columns 7-11 involves\n"
                       "  1. the quantified variable 'y' introduced at Line 2, Column 12\n"
                       "  2. which is used in the base of the power\n"
                       "\nFix: try rewriting the specification to avoid the non-linearity."},
      {"UnsupportedNonLinearConstraint power exponent",
       UnsupportedNonLinearConstraint{QueryFormatID::VNNLibQueries, prop,
                                      Lin::NonLinearitySource{Lin::PowLinearExponent{at(4, 7, 11), variable("y", at(2, 12, 12))}}},
       nonLinearHead + "In particular the power at Line 4, Columns 7-11 involves\n"
                       "  1. the quantified variable 'y' introduced at Line 2, Column 12\n"
                       "  2. which is used in the exponent of the power\n"
                       "\nFix: try rewriting the specification to avoid the non-linearity."},
      {"UnsupportedNonLinearConstraint nested error",
       UnsupportedNonLinearConstraint{QueryFormatID::VNNLibQueries, prop,
                                      shareCompileError(DevError{Prelude::Doc("Unexpected linearity type for property 'prop'")})},
       nonLinearHead + "\nUnfortunately while trying to locate the original source of the non-linearity, the "
                       "following error was encountered:\n"
                       "  Unexpected linearity type for property 'prop'\n"
                       "Please report this as an issue on Github (" +
           url + ")\n\nFix: try rewriting the specification to avoid the non-linearity."},
      {"UnsupportedNegatedOperation",
       UnsupportedNegatedOperation{Backend::Prelude::DifferentiableLogicID::DL2Loss, at(3, 4, 6)},
       "Error at Line 3, Columns 4-6: The differential logic 'DL2Loss' does not support the 'not' at Line 3, Columns "
       "4-6 because it cannot be eliminated by pushing it inwards.\nFix: choose a different differential logic"},
      {"UnsupportedIfOperation", UnsupportedIfOperation{prop, at(3, 4, 5)},
       "Error at Line 3, Columns 4-5: Loss functions do not yet support compilation of 'if'.\n"
       "Fix: choose a different differential logic"},
      {"DuplicateQuantifierNames", DuplicateQuantifierNames{prop, "x"},
       "Error at Line 9, Columns 1-4: The property 'prop' contains multiple quantified variables with the name "
       "'x'.\nFix: change the specification so that all quantified variables have unique names"},
      {"QuantifiedIfCondition",
       QuantifiedIfCondition{{3, at(1, 1, 1), at(6, 4, 20), std::nullopt, {}}},
       "Error at Line 6, Columns 4-20: cannot currently use quantifiers in `if` conditions.\nFix: This is a "
       "limitation of the current implementation rather than a fundamental problem. If you would like this to be "
       "fixed, please open an issue at '" +
           url + "'"},
  };
}

// Covers the wording of the messages; the size of an explanation is left to the next test.
TEST(BackendMessages, RenderEachError) {
  // The table is a temporary, but the range-based loop keeps it alive until the last row is done,
  // so the reference to a row stays valid.
  for (const Case& c : cases()) {
    // Adds the row's name to failures reported in this pass and is dropped at its end. Without it
    // a failure would show two long texts but not the row they belong to.
    SCOPED_TRACE(c.name);
    // An EXPECT rather than an ASSERT, so one wrong message does not hide the results of the rows
    // after it.
    EXPECT_EQ(render(c.error), c.expected);
  }
}

// Chains as long as a program is deep: explained and released without deep
// recursion.
TEST(BackendMessages, DeepProvenanceChains) {
  // The number of links put around the innermost one in both chains. An explanation adds one step
  // for the start and one for the end, so the last step is 25000 + 2 = 25002.
  constexpr int depth = 25000;
  // The start of the chain and the source of step 1. It stays at the bottom while the loop wraps
  // it.
  Pol::PolarityProvenance polarity{Pol::QuantifierProvenance{at(1, 1, 1)}};
  // A pass puts the chain so far behind a shared pointer and makes it the inner part of a new
  // "not", so the outermost link is the last one added. Nesting grows by one per pass, without
  // recursion in the test itself.
  for (int i = 0; i < depth; ++i) polarity = Pol::PolarityProvenance{Pol::NegateProvenance{at(2, 1, 1), Pol::share(polarity)}};
  // Rendering has to reach the innermost link before it can write step 1, so the whole depth is
  // walked even though only the end of the text is checked.
  const std::string alternation = render(UnsupportedAlternatingQuantifiers{
      QueryFormatID::MarabouQueries, declAt("p", 1), AlternatingQuantifiersCause{Quantifier::Forall, at(1, 1, 1), polarity}});
  // Looks for one line instead of comparing the whole text. Its number proves that no link was
  // dropped or merged: step 1 is the quantifier, steps 2 to 25001 are the negations, and 25002 is
  // the outer quantifier. The line does not mention the inner quantifier, so whether the depth is
  // even or odd has no effect on this check.
  EXPECT_NE(alternation.find("  25002. which alternates with the outer 'forall' at Line 1, Column 1\n"), std::string::npos);

  // The same experiment for linearity, whose provenances are separate types with their own
  // explanation, starting from a variable.
  Lin::LinearityProvenance linear = variable("x", at(1, 1, 1));
  // The old chain is passed in and the result then replaces it, so each pass adds one "output of
  // the function" step outside the previous ones.
  for (int i = 0; i < depth; ++i)
    linear = Lin::mkLinFunctionProvenance(at(2, 1, 1), linear, FunctionPosition::FunctionOutput("g"));
  // A division has a single explained operand, so the text holds one numbered list and its last
  // number depends on this chain alone.
  const std::string product = render(UnsupportedNonLinearConstraint{
      QueryFormatID::MarabouQueries, declAt("p", 1), Lin::NonLinearitySource{Lin::DivideByLinear{at(3, 1, 1), linear}}});
  // The variable is step 1, the function outputs are steps 2 to 25001, and the role in the
  // division is step 25002. Both chains are released when the test body ends, after this check, so
  // a release that recursed link by link would show as a crash here rather than as a failed
  // expectation.
  EXPECT_NE(product.find("  25002. which is used in the denominator of the division\n"), std::string::npos);
}

} // namespace
} // namespace Torvane::Test::Diagnostics
