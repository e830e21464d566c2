/*
 * Builds the debug text of compile errors and raises them as exceptions. A name table generated
 * from the kind list is indexed by an error's kind, and `showCompileError` joins that name to the
 * fields the payload reports through its `showErrorFields` overload. The developer-error functions
 * extend the sentence from `unexpectedExpr` or take a scoping message built elsewhere. They then
 * pass through `compilerDeveloperError` to `throwCompileError`, so a broken invariant reaches
 * handlers as the same exception type as a user's mistake.
 */
#include "Torvane/Compile/Error.hpp"

#include <array>
#include <string>

#include "Torvane/Compile/Error/Show.hpp"
#include "Torvane/Compile/Prelude/MonadContext.hpp"
#include "Torvane/Prelude/Show.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error {

using namespace Torvane::Prelude;

// ---- Names ----------------------------------------------------------------------------

namespace {

// Expanded from the same list as `ErrorKind` and `compileErrorKindCount`, so the name at position
// n belongs to the enumerator with value n. The views refer to string literals and stay valid for
// the whole run.
constexpr std::array<std::string_view, compileErrorKindCount> constructorNames = {
#define TORVANE_COMPILE_ERROR(Name) std::string_view(#Name),
#include "Torvane/Compile/Error/Kinds.def"
#undef TORVANE_COMPILE_ERROR
};

} // namespace

// Needs no bounds check: `index()` is an enumerator's value, and the table has one entry per
// enumerator. The returned view does not depend on the lifetime of `error`.
std::string_view constructorName(const CompileError& error) noexcept { return constructorNames[error.index()]; }
const std::array<std::string_view, compileErrorKindCount>& compileErrorKindNames() noexcept { return constructorNames; }

// ---- Debug text forms ---------------------------------------------------------------------

namespace {

using namespace Show;

// Debug form of a declaration's sort. Only `ParameterDef` carries an argument, so
// `parameterSort()` is read in that case alone.
Shown shownSort(const Syntax::DefAbstractSort& s) {
  using K = Syntax::DefAbstractSort::Kind;
  switch (s.kind()) {
  case K::NetworkDef: return showCon("NetworkDef");
  case K::DatasetDef: return showCon("DatasetDef");
  case K::ParameterDef:
    return showCon("ParameterDef",
                   {showCon(s.parameterSort() == Syntax::ParameterSort::Inferable ? "Inferable" : "NonInferable")});
  // Leaves the switch for the final return, which gives the function a result on every path
  // without a `default` label.
  case K::PostulateDef: break;
  }
  return showCon("PostulateDef");
}

// Visitor over the alternatives of `Syntax::ParseError`. `std::visit` needs an overload for each
// alternative, so adding one there without a matching overload here fails to compile. The order of
// the listed fields is their order in the debug text.
struct ParseErrorShower {
  Shown operator()(const Syntax::RawParseError& e) const { return showCon("RawParseError", {showString(e.message)}); }
  Shown operator()(const Syntax::MissingDeclarationDefinition& e) const {
    return showCon("MissingDeclarationDefinition", {shownProvenance(e.provenance), showString(e.name)});
  }
  Shown operator()(const Syntax::MultipleResourceAnnotations& e) const {
    return showCon("MultipleResourceAnnotations",
                   {shownProvenance(e.provenance), showString(e.name), shownSort(e.first), shownSort(e.second)});
  }
  Shown operator()(const Syntax::AnnotatedDeclarationWithDefinition& e) const {
    return showCon("AnnotatedDeclarationWithDefinition",
                   {shownProvenance(e.provenance), showString(e.name), shownSort(e.sort)});
  }
  Shown operator()(const Syntax::AnnotationWithoutDefinition& e) const {
    // Any annotation other than `AnnProperty` shows as `AnnNoInline`, so a further enumerator
    // would need its own branch here.
    return showCon("AnnotationWithoutDefinition",
                   {shownProvenance(e.provenance), showString(e.name),
                    showCon(e.annotation == Syntax::Annotation::AnnProperty ? "AnnProperty" : "AnnNoInline")});
  }
  Shown operator()(const Syntax::UnattachedAnnotation& e) const {
    return showCon("UnattachedAnnotation", {shownProvenance(e.provenance), showString(e.text)});
  }
  Shown operator()(const Syntax::FunctionNameMismatch& e) const {
    return showCon("FunctionNameMismatch",
                   {shownProvenance(e.provenance), showString(e.signatureName), showString(e.definitionName)});
  }
  Shown operator()(const Syntax::UnknownAnnotationOption& e) const {
    return showCon("UnknownAnnotationOption",
                   {shownProvenance(e.provenance), showString(e.annotation), showString(e.option),
                    showMaybeOf(e.suggestion, [](const std::string& s) { return showString(s); })});
  }
  Shown operator()(const Syntax::UnparsableOptionValue& e) const {
    return showCon("UnparsableOptionValue", {shownProvenance(e.provenance), showString(e.option), showString(e.value)});
  }
  Shown operator()(const Syntax::UnknownSymbol& e) const {
    return showCon("UnknownSymbol", {shownProvenance(e.provenance), showString(e.symbol)});
  }
  Shown operator()(const Syntax::MissingVariableNames& e) const {
    return showCon("MissingVariableNames", {shownProvenance(e.provenance), showString(e.word)});
  }
  Shown operator()(const Syntax::ChainedOrderComparison& e) const {
    return showCon("ChainedOrderComparison", {shownProvenance(e.provenance), showCon(Syntax::showOrderOp(e.first)),
                                              showCon(Syntax::showOrderOp(e.second))});
  }
};

} // namespace

// Shows an error nested inside another one, wrapped in `Left`. It builds a `Shown` rather than
// calling `showCompileError`, which leaves the choice of parentheses to the enclosing form.
// `inner` is dereferenced unchecked and must not be null.
Shown Show::shownInner(const CompileErrorPtr& inner) {
  return showCon("Left", {showCon(constructorName(*inner), inner->fields())});
}

std::string showCompileError(const CompileError& error, int prec) {
  Shown shown = showCon(constructorName(error), error.fields());
  // The boundary is exclusive: precedence 10 still gives the bare form, and 11 is the first to
  // give the argument form.
  return prec > 10 ? shown.inArgument() : shown.str();
}

// The fields of the payloads declared in Compile/Error.hpp.

std::vector<Shown> showErrorFields(const DevError& e) { return {shownDoc(e.message)}; }
// The debug form has a single field, the visited alternative, so the specific parse error appears
// nested inside `ParseError`.
std::vector<Shown> showErrorFields(const ParseError& e) { return {std::visit(ParseErrorShower{}, e.error)}; }
// ---- Raising ---------------------------------------------------------------------------------

CompileErrorException::CompileErrorException(CompileError error)
    : TorvaneException("compile error: " + std::string(constructorName(error))), error_(std::move(error)) {}

// Takes the error by value and moves it into the exception. The exception's base class is
// initialised before its `error_` member, so the constructor name for `what()` is read before the
// error is moved from.
void throwCompileError(CompileError error) { throw CompileErrorException(std::move(error)); }

// ---- Developer errors ------------------------------------------------------------------------

Doc unexpectedExpr(const Doc& pass, const Doc& expr) {
  // The full stop is joined to `pass` first because `hsep` puts a space between its items. With
  // "unquoting" and "Lam" the text is: encountered unexpected expression 'Lam' during unquoting.
  return hsep({"encountered unexpected expression", squotes(expr), "during", pass + "."});
}

// `DevError` converts implicitly to `CompileError` through its payload declaration.
void compilerDeveloperError(const Doc& message) { throwCompileError(DevError{message}); }

void unexpectedExprError(const Doc& pass, const Doc& expr) { compilerDeveloperError(unexpectedExpr(pass, expr)); }

void normalisationError(const Doc& pass, const Doc& expr) {
  compilerDeveloperError(unexpectedExpr(pass, expr) + " " + "We should have normalised this out.");
}

void unexpectedTypeInExprError(const Doc& pass, const Doc& expr) {
  compilerDeveloperError(unexpectedExpr(pass, expr) + " " + "We should not be processing types.");
}

void illTypedError(const Doc& pass, const Doc& expr) {
  compilerDeveloperError(unexpectedExpr(pass, expr) + " " + "This is ill-typed.");
}

void visibilityError(const Doc& pass, const Doc& expr) {
  compilerDeveloperError(unexpectedExpr(pass, expr) + " " + "Should not be present as explicit arguments");
}

void resolutionError(const Doc& pass, const Doc& expr) {
  compilerDeveloperError(unexpectedExpr(pass, expr) + " " + "We should have resolved this during type-checking.");
}

void caseError(const Doc& pass, const Doc& expr, const std::vector<Doc>& cases) {
  // The case list closes the message, with no full stop after it.
  compilerDeveloperError(unexpectedExpr(pass, expr) + " " + "This should already have been caught by the" + " " +
                         "following cases:" + " " + list(cases));
}

void internalScopingError(const Doc& pass, const Identifier& identifier) {
  // Reached from `lookupInDeclCtx` when the identifier has no entry.
  compilerDeveloperError(Compile::Prelude::MonadContext::internalScopingErrorDoc(pass, identifier));
}

void outOfBoundsError(const Doc& pass, std::size_t contextLength, Expr::DeBruijn::Ix ix) {
  // Reached from `lookupIxInBoundCtx` when no entry exists at `ix`. A level lookup arrives here
  // too, after conversion: level 3 in a context of length 3 becomes index 3 - 3 - 1 = -1, and the
  // message reports that index, not the level.
  compilerDeveloperError(Compile::Prelude::MonadContext::outOfBoundsErrorDoc(pass, contextLength, ix));
}

// Only builds the document; `runCompileMonadSilently` ends the program with it. The error is shown
// at the default precedence 0, so its outermost constructor has no parentheses.
Doc silentRunFailure(const Doc& description, const CompileError& error) {
  return Doc("Error thrown while") + " " + description + ":" + " " + pretty(showCompileError(error));
}

} // namespace Torvane::Compile::Error
