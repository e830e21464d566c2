// The messages of developer, parse, scope and declaration errors, of
// unsolved meta-variables and irrelevant variables: each error built
// directly and its full rendered text compared.
#include <gtest/gtest.h>

#include "Fixtures.hpp"
#include "Torvane/Syntax/ParseError.hpp"

namespace Torvane::Test::Diagnostics {
namespace {

using Syntax::DefAbstractSort;

// A row of the table: an error and the exact text it must give. The type is local to this
// translation unit through the unnamed namespace.
struct Case {
  // Used for the trace of a failing row and never compared. Rows that share an error type add what
  // sets them apart, such as "with suggestion".
  const char* name;
  CompileError error;
  // The full text, including the position prefix where the error has one. DevError and
  // RawParseError rows have no such prefix: their own text is expected unchanged.
  std::string expected;
};

// Wraps a parse error twice: the concrete struct converts to Syntax::ParseError at the call, and
// the unqualified ParseError then makes it an alternative of CompileError. The two types share a
// name but not a namespace, so the qualifier on the parameter matters.
CompileError parseError(Syntax::ParseError e) { return ParseError{std::move(e)}; }

// Builds every row anew. The optional parts of an error get a row with and a row without them: an
// UnknownAnnotationOption given nullopt expects no "Fix:" line at all, while one with a suggestion
// does.
std::vector<Case> cases() {
  // One position serves nearly all rows. Its columns 5 to 9 do not depend on the length of the
  // quoted name, so the expected prefix stays the same for 'f' and for 'bigAnd'.
  const Provenance p = at(3, 5, 9);
  return {
      {"DevError", DevError{Prelude::Doc("encountered unexpected expression 'Lam' during linear satisfaction problem.")},
       "encountered unexpected expression 'Lam' during linear satisfaction problem."},
      {"RawParseError", parseError(Syntax::RawParseError{"Line 1, Column 2: unexpected ')'\n  expected an expression"}),
       "Line 1, Column 2: unexpected ')'\n  expected an expression"},
      {"MissingDeclarationDefinition", parseError(Syntax::MissingDeclarationDefinition{p, "f"}),
       "Error at Line 3, Columns 5-9: no definition provided for the declaration 'f'.\n"
       "Fix: either provide a definition for 'f' or mark it as an external resource by adding an appropriate "
       "annotation, i.e. @network, @dataset or @parameter."},
      {"MultipleResourceAnnotations",
       parseError(Syntax::MultipleResourceAnnotations{p, "d", DefAbstractSort::NetworkDef(), DefAbstractSort::DatasetDef()}),
       "Error at Line 3, Columns 5-9: abstract declaration 'd' cannot simulataneously be annotated with both "
       "'network' and 'dataset'.\nFix: remove one of annotations."},
      {"AnnotatedDeclarationWithDefinition",
       parseError(Syntax::AnnotatedDeclarationWithDefinition{p, "d", DefAbstractSort::DatasetDef()}),
       "Error at Line 3, Columns 5-9: The declaration 'd' should not have a definition as it has been marked with a "
       "'dataset' annotation.\nFix: either remove the definition for 'd' or remove the 'dataset' annotation."},
      {"AnnotationWithoutDefinition property",
       parseError(Syntax::AnnotationWithoutDefinition{p, "prop", Syntax::Annotation::AnnProperty}),
       "Error at Line 3, Columns 5-9: missing definition for property 'prop'.\nFix: add a definition for 'prop'."},
      {"AnnotationWithoutDefinition other",
       parseError(Syntax::AnnotationWithoutDefinition{p, "g", Syntax::Annotation::AnnNoInline}),
       "Error at Line 3, Columns 5-9: the annotation noinline must be attached to a declaration with a definition.\n"
       "Fix: add a definition for 'g'."},
      {"UnattachedAnnotation", parseError(Syntax::UnattachedAnnotation{p, "@property"}),
       "Error at Line 3, Columns 5-9: unattached annotation '@property'\n"
       "Fix: either attach the annotation to a declaration or remove it entirely"},
      {"FunctionNameMismatch", parseError(Syntax::FunctionNameMismatch{p, "f", "g"}),
       "Error at Line 3, Columns 5-9: mismatch in function declaration names: 'f' and 'g'.\n"
       "Fix: ensure the function definition has the same name as the declaration it follows."},
      {"UnknownAnnotationOption with suggestion",
       parseError(Syntax::UnknownAnnotationOption{p, "parameter", "infer", std::string("infer_")}),
       "Error at Line 3, Columns 5-9: unknown option 'infer' for 'parameter' annotation.\nFix: did you mean 'infer_'?"},
      {"UnknownAnnotationOption without suggestion",
       parseError(Syntax::UnknownAnnotationOption{p, "property", "x", std::nullopt}),
       "Error at Line 3, Columns 5-9: unknown option 'x' for 'property' annotation."},
      {"UnparsableOptionValue", parseError(Syntax::UnparsableOptionValue{p, "infer", "maybe"}),
       "Error at Line 3, Columns 5-9: unable to parse the value 'maybe' for option 'infer'"},
      {"UnknownSymbol", parseError(Syntax::UnknownSymbol{p, "$"}),
       "Error at Line 3, Columns 5-9: Unknown symbol '$'\n"
       "Fix: Please consult the documentation for a description of Torvane syntax"},
      {"MissingVariableNames", parseError(Syntax::MissingVariableNames{p, "forall"}),
       "Error at Line 3, Columns 5-9: expected at least one variable name after 'forall'\n"
       "Fix: add one or more names after 'forall'"},
      {"ChainedOrderComparison", parseError(Syntax::ChainedOrderComparison{p, Syntax::OrderOp::Le, Syntax::OrderOp::Gt}),
       "Error at Line 3, Columns 5-9: cannot chain '<=' and '>'\nFix: split chained orders into a conjunction"},
      {"InvalidPrunedName", InvalidPrunedName{"foo"},
       "Error at an unknown location: Was asked to compile declaration 'foo' but no declaration exists with that "
       "name in the specification.\nFix: check the spelling of 'foo' or that the right specification is being used."},
      {"UnboundName", UnboundName{p, "x"}, "Error at Line 3, Columns 5-9: The name 'x' is not in scope"},
      {"DeclarationDeclarationShadowing", DeclarationDeclarationShadowing{p, "f", userIdent("f")},
       "Error at Line 3, Columns 5-9: multiple declarations found with the name 'f'\n"
       "Fix: remove or rename the duplicate definitions"},
      {"DeclarationDeclarationShadowing of the standard library's",
       DeclarationDeclarationShadowing{p, "bigAnd", Syntax::Identifier{Syntax::Module::StdLib, "bigAnd"}},
       "Error at Line 3, Columns 5-9: multiple declarations found with the name 'bigAnd': the standard library "
       "declares it\nFix: rename this declaration: the names of the standard library are in scope in every "
       "specification"},
      {"UnboundName with a suggestion", UnboundName{p, "fodl", std::nullopt, false, "fold"},
       "Error at Line 3, Columns 5-9: The name 'fodl' is not in scope\nFix: did you mean 'fold'?"},
      {"UnboundName in its own definition", UnboundName{p, "f", std::nullopt, true},
       "Error at Line 3, Columns 5-9: The name 'f' is not in scope in its own definition: a declaration cannot refer "
       "to itself\nFix: write the repetition with 'fold', 'map' or 'foreach' in place of a recursive call to 'f'"},
      {"DeclarationBoundShadowing", DeclarationBoundShadowing{p, "f"},
       "Error at Line 3, Columns 5-9: cannot re-use the name 'f' as a local variable because there is already a "
       "declaration with that name.\nFix: rename either the original declaration or this variable"},
      {"UnresolvedHole", UnresolvedHole{p, "?h"}, "Error at Line 3, Columns 5-9: the type of '?h' could not be resolved"},
      {"UnsolvedMetas",
       UnsolvedMetas{{{Syntax::MetaID{4}, at(7, 1, 2)}, {Syntax::MetaID{2}, at(1, 1, 1)}}},
       "Error at Line 7, Columns 1-2: Unable to infer type of bound variable\nFix: add more type annotations"},
      {"RelevantUseOfIrrelevantVariable", RelevantUseOfIrrelevantVariable{p, "n"},
       "Error at Line 3, Columns 5-9: cannot use irrelevant variable 'n' in an relevant context"},
      {"name with a quote", UnboundName{p, "x'"}, "Error at Line 3, Columns 5-9: The name 'x'' is not in scope"},
  };
}

// Checks each row independently, so a changed wording in one message does not hide changes in
// later ones.
TEST(ScopeMessages, RenderEachError) {
  for (const Case& c : cases()) {
    // Names the current row in a failure report, as the assertion below is the same for all.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render(c.error), c.expected);
  }
}

// The rendered text alone cannot show which kind of message an error became, so this test looks at
// the variant returned by Message::details.
TEST(ScopeMessages, DevErrorAndRawParseErrorAreNotUserErrors) {
  auto dev = Message::details(DevError{Prelude::Doc("broken")});
  // The number is the position of an alternative in the variant, so reordering the alternatives
  // changes it even if behaviour stays the same.
  EXPECT_EQ(dev.value.index(), 2u);
  // The raw error goes through the outer ParseError, the same nesting that parseError gives the
  // table rows.
  auto raw = Message::details(ParseError{Syntax::RawParseError{"oops"}});
  // ASSERT_EQ leaves the test on failure, which the next line needs: std::get throws if the
  // variant holds another alternative.
  ASSERT_EQ(raw.value.index(), 1u);
  // The text must arrive unchanged, with no position or advice added.
  EXPECT_EQ(std::get<Message::ExternalError>(raw.value).text, "oops");
}

} // namespace
} // namespace Torvane::Test::Diagnostics
