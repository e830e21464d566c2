// Messages of the parse and elaboration errors.
#include "Torvane/Compile/Error/Message/Branches.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error::Message::detail {

using namespace Torvane::Prelude;

namespace {

// The annotation form of a declaration sort: "@network".
Doc annotationForm(const Syntax::DefAbstractSort& sort) {
  // The marker is joined with no space, giving the form the user can paste. Messages that name a
  // sort already written in the source quote it without the marker.
  return Syntax::annotationMarker() + Syntax::prettyDefAbstractSort(sort);
}

// Visitor with one overload per kind of parse error. Apart from the raw one, each builds a
// UserError from the provenance, the problem text and an optional fix, and holds no state between
// calls.
struct ParseErrorExplainer {
  // A raw error brings only its message, so it becomes an ExternalError, with no provenance or
  // fix.
  TorvaneError operator()(const Syntax::RawParseError& e) const { return EError(ExternalError{e.message}); }

  TorvaneError operator()(const Syntax::MissingDeclarationDefinition& e) const {
    using Syntax::DefAbstractSort;
    // hsep puts a space between its items, so punctuation has to be joined with + to the item
    // before it. As an item of its own, the comma would print as "@network ,".
    return UError(UserError{
        e.provenance, Doc("no definition provided for the declaration") + " " + squoted(e.name) + ".",
        hsep({"either provide a definition for", squoted(e.name),
              "or mark it as an external resource by adding an appropriate annotation, i.e.",
              annotationForm(DefAbstractSort::NetworkDef()) + ",", annotationForm(DefAbstractSort::DatasetDef()),
              "or", annotationForm(DefAbstractSort::ParameterDef(Syntax::ParameterSort::NonInferable)) + "."})});
  }

  TorvaneError operator()(const Syntax::MultipleResourceAnnotations& e) const {
    // The two sorts appear in the order the error holds them, first and then second.
    return UError(UserError{e.provenance,
                            hsep({"abstract declaration", squoted(e.name),
                                  "cannot simulataneously be annotated with both",
                                  squotes(Syntax::prettyDefAbstractSort(e.first)), "and",
                                  squotes(Syntax::prettyDefAbstractSort(e.second)) + "."}),
                            Doc("remove one of annotations.")});
  }

  TorvaneError operator()(const Syntax::AnnotatedDeclarationWithDefinition& e) const {
    // Built once because the problem and the fix both quote it, which keeps their wording the
    // same.
    Doc sort = squotes(Syntax::prettyDefAbstractSort(e.sort));
    return UError(UserError{e.provenance,
                            hsep({"The declaration", squoted(e.name), "should not have a definition",
                                  "as it has been marked with a", sort, "annotation."}),
                            hsep({"either remove the definition for", squoted(e.name), "or remove the", sort,
                                  "annotation."})});
  }

  TorvaneError operator()(const Syntax::AnnotationWithoutDefinition& e) const {
    // Shared by both branches below. In the second one it is the only part that names the
    // declaration.
    Doc fix = Doc("add a definition for") + " " + squoted(e.name) + ".";
    // Every annotation except AnnProperty falls through to the text for AnnNoInline, so a new
    // Annotation value needs its own branch here.
    if (e.annotation == Syntax::Annotation::AnnProperty)
      return UError(UserError{e.provenance, Doc("missing definition for property") + " " + squoted(e.name) + ".", fix});
    // The only other annotation; the message names it by its kind alone.
    return UError(UserError{e.provenance,
                            hsep({"the annotation", Syntax::prettyAnnotation(Syntax::Annotation::AnnNoInline),
                                  "must be attached to a declaration with a definition."}),
                            fix});
  }

  TorvaneError operator()(const Syntax::UnattachedAnnotation& e) const {
    return UError(UserError{e.provenance, Doc("unattached annotation") + " " + squoted(e.text),
                            Doc("either attach the annotation to a declaration or remove it entirely")});
  }

  TorvaneError operator()(const Syntax::FunctionNameMismatch& e) const {
    // The signature's name comes first and the definition's second; swapping them would misreport
    // which is which.
    return UError(UserError{
        e.provenance,
        hsep({"mismatch in function declaration names:", squoted(e.signatureName), "and", squoted(e.definitionName) + "."}),
        Doc("ensure the function definition has the same name as the declaration it follows.")});
  }

  TorvaneError operator()(const Syntax::UnknownAnnotationOption& e) const {
    // Stays empty when the error has no suggestion, and the message then carries no fix. With the
    // suggestion "abc" it asks whether the user meant abc.
    std::optional<Doc> fix;
    if (e.suggestion) fix = Doc("did you mean") + " " + squoted(*e.suggestion) + "?";
    return UError(UserError{e.provenance,
                            hsep({"unknown option", squoted(e.option), "for", squoted(e.annotation), "annotation."}),
                            fix});
  }

  TorvaneError operator()(const Syntax::UnparsableOptionValue& e) const {
    // The nullopt means no fix is offered; the problem text names both the value and its option.
    return UError(UserError{
        e.provenance, hsep({"unable to parse the value", squoted(e.value), "for option", squoted(e.option)}), std::nullopt});
  }

  TorvaneError operator()(const Syntax::UnknownSymbol& e) const {
    return UError(UserError{e.provenance, Doc("Unknown symbol") + " " + squoted(e.symbol),
                            Doc("Please consult the documentation for a description") + " " + "of Torvane syntax"});
  }

  TorvaneError operator()(const Syntax::MissingVariableNames& e) const {
    // The same word is quoted in the problem and the fix, so both point to the place where names
    // are expected.
    return UError(UserError{e.provenance, Doc("expected at least one variable name after") + " " + squoted(e.word),
                            Doc("add one or more names after") + " " + squoted(e.word)});
  }

  TorvaneError operator()(const Syntax::ChainedOrderComparison& e) const {
    // A conjunction keeps both comparisons: x < y > z becomes x < y together with y > z.
    return UError(UserError{e.provenance,
                            hsep({"cannot chain", squotes(Syntax::prettyOrderOpDoc(e.first)), "and",
                                  squotes(Syntax::prettyOrderOpDoc(e.second))}),
                            Doc("split chained orders into a conjunction")});
  }
};

} // namespace

// The alternative held by the error selects the overload. An alternative that no overload accepts
// fails to compile, so a new parse error needs its explanation added above.
TorvaneError explainParseError(const Syntax::ParseError& error) { return std::visit(ParseErrorExplainer{}, error); }

} // namespace Torvane::Compile::Error::Message::detail
