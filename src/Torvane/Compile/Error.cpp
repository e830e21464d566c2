/*
 * Gives each compile error its debug text and supplies the functions that raise errors. For the
 * text, the error's position in its variant picks a constructor name from a table, a visitor turns
 * the fields into `Shown` pieces, and the two are joined; an error nested inside another goes
 * through the same path again. Raising goes through one throwing function, and the developer-error
 * helpers first compose their sentence as a `Doc` and wrap it in `DevError`. Nothing here holds
 * mutable state, so the functions may be called in whatever order suits the caller.
 */
#include "Torvane/Compile/Error.hpp"

#include <array>
#include <string>

#include "Torvane/Compile/Prelude/MonadContext.hpp"
#include "Torvane/Prelude/Show.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error {

using namespace Torvane::Prelude;

// ---- Names ----------------------------------------------------------------------------

namespace {

// The table is expanded from the same Kinds.def list as the variant, so the name at position i
// belongs to alternative i and the two cannot drift apart when a kind is added or moved. The
// stringised names are literals, so the views stay valid for the whole run.
constexpr std::array<std::string_view, compileErrorKindCount> constructorNames = {
#define TORVANE_COMPILE_ERROR(Name) std::string_view(#Name),
#include "Torvane/Compile/Error/Kinds.def"
#undef TORVANE_COMPILE_ERROR
};

} // namespace

std::string_view constructorName(const CompileError& error) noexcept { return constructorNames[error.index()]; }
// Hands out a reference to the constant table itself, not a copy, so callers may keep it for as
// long as the program runs.
const std::array<std::string_view, compileErrorKindCount>& compileErrorKindNames() noexcept { return constructorNames; }

// ---- Debug text forms ---------------------------------------------------------------------
//
// Each field is turned into a `Shown` (its text and whether it needs
// parentheses as an argument). Provenances show as nothing, so the space
// before them stays and two spaces stand before the next field.

namespace {

// A form that the owner prints at a precedence: taken at argument
// precedence, it is already parenthesised where needed.
Shown atArgument(std::string text) { return Shown(std::move(text), false); }

// The field is kept as an empty text instead of being dropped, because dropping it would remove
// the extra space that the debug form has at its place.
Shown shownProvenance(const Provenance&) { return Shown("", false); }
Shown shownName(const std::string& text) { return showString(text); }
// The message is inserted as it is laid out, without quotes and without parentheses even when it
// contains spaces, unlike names, which go through `showString`.
Shown shownDoc(const Doc& doc) { return Shown(layoutAsText(doc), false); }

// Every module but `User` prints as "StdLib", so a further enumerator would need its own case
// here.
Shown shownModule(Syntax::Module m) { return showCon(m == Syntax::Module::User ? "User" : "StdLib"); }
Shown shownIdentifier(const Identifier& i) { return showCon("Identifier", {shownModule(i.module), showString(i.name)}); }
Shown shownMetaID(Syntax::MetaID m) { return showCon("MetaID", {showInt(m.id)}); }
// The provenance still takes its place as the second component, so a declaration always shows as a
// pair although that component has no text.
Shown shownDecl(const DeclProvenance& d) { return showTuple({shownIdentifier(d.identifier), shownProvenance(d.provenance)}); }

Shown shownInts(const std::vector<std::int64_t>& xs) { return showListOf(xs, [](std::int64_t x) { return showInt(x); }); }

Shown shownResource(ExternalResource r) { return showCon(Resource::showExternalResource(r)); }
Shown shownIO(InputOrOutput io) { return showCon(showInputOrOutput(io)); }
Shown shownFormat(QueryFormatID f) { return showCon(Verify::QueryFormat::Core::showQueryFormatID(f)); }
Shown shownITP(ITP i) { return showCon(Backend::Prelude::showEnum(i)); }
Shown shownLogic(DifferentiableLogicID d) { return showCon(Backend::Prelude::showEnum(d)); }

// Precedence 11 is above 10, the level of constructor application, so the printer itself adds
// parentheses around a compound expression. `atArgument` then marks the text as finished; marking
// it as needing parentheses would add a second pair. The value and binder forms below follow the
// same rule.
template <class B>
Shown shownGlued(const GluedExpr<B>& g) {
  return atArgument(Expr::Normalised::showGluedExpr(g, 11));
}
template <class B>
Shown shownValue(const Value<B>& v) {
  return atArgument(Expr::Normalised::showValue(v, 11));
}
template <class B>
Shown shownVBinder(const VBinder<B>& b) {
  return atArgument(Expr::Normalised::showVBinder(b, 11));
}

// Only a `ParameterDef` has its parameter sort read, since the other kinds are shown by name
// alone. `PostulateDef` leaves the switch and reaches the final return, which also gives the
// function a value on every path. A kind added without a case would end there too and print as
// "PostulateDef".
Shown shownSort(const Syntax::DefAbstractSort& s) {
  using K = Syntax::DefAbstractSort::Kind;
  switch (s.kind()) {
  case K::NetworkDef: return showCon("NetworkDef");
  case K::DatasetDef: return showCon("DatasetDef");
  case K::ParameterDef:
    return showCon("ParameterDef",
                   {showCon(s.parameterSort() == Syntax::ParameterSort::Inferable ? "Inferable" : "NonInferable")});
  case K::PostulateDef: break;
  }
  return showCon("PostulateDef");
}

// Visitor over the alternatives of `Syntax::ParseError`. Each overload returns the complete inner
// constructor with its fields, which `FieldShower` then uses as the single field of the outer
// `ParseError`. `std::visit` needs a result for every alternative, so a new parse error without a
// matching overload fails to compile.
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
    // The suggestion is optional, so it is shown through `showMaybeOf`, which applies the string
    // printer to the contained value.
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

Shown shownInference(const InferableParameterInference& i) {
  return showTuple({shownDecl(i.decl), shownResource(i.kind), showInt(i.value)});
}

// Declared ahead of its definition because the calls form a cycle: `FieldShower` shows a nested
// error through `shownInner`, which calls this function, which in turn visits with `FieldShower`.
Shown shownCompileError(const CompileError& error);

// An inner error, shown as an argument of "Left".
Shown shownInner(const CompileErrorPtr& inner) { return showCon("Left", {shownCompileError(*inner)}); }

// Visitor that returns only the fields of an error, in the order in which its struct declares
// them; `shownCompileError` adds the constructor name. The order of the lists is therefore part of
// the debug text. A kind added to Kinds.def needs an overload here, or the visit does not compile.
struct FieldShower {
  using Fields = std::vector<Shown>;

  Fields operator()(const DevError& e) const { return {shownDoc(e.message)}; }
  Fields operator()(const ParseError& e) const { return {std::visit(ParseErrorShower{}, e.error)}; }
  Fields operator()(const InvalidPrunedName& e) const { return {shownName(e.name)}; }
  Fields operator()(const UnboundName& e) const { return {shownProvenance(e.provenance), shownName(e.name)}; }
  Fields operator()(const DeclarationDeclarationShadowing& e) const {
    return {shownProvenance(e.provenance), shownName(e.name), shownIdentifier(e.existing)};
  }
  Fields operator()(const DeclarationBoundShadowing& e) const {
    return {shownProvenance(e.provenance), shownName(e.name)};
  }
  Fields operator()(const UnresolvedHole& e) const { return {shownProvenance(e.provenance), shownName(e.name)}; }
  // The builtin set of the failure is erased, so the text comes from the holder's virtual `show`,
  // again at precedence 11. The pointer is dereferenced without a check and relies on the rule
  // that it is never null.
  Fields operator()(const TypingError& e) const { return {atArgument(e.error->show(11))}; }
  Fields operator()(const UnsolvedMetas& e) const {
    // A non-empty list: the first element, " :| " and the list of the rest.
    std::vector<Shown> pairs;
    for (const auto& [meta, provenance] : e.metas) pairs.push_back(showTuple({shownMetaID(meta), shownProvenance(provenance)}));
    // Metas should never be empty, but `front()` and `begin() + 1` below are undefined on an empty
    // vector, so that case leaves early with an empty list.
    if (pairs.empty()) return {showList({})};
    // Copies all pairs but the first. With metas 1, 2 and 3 the text is the pair of 1, then " :|
    // ", then a list of the pairs of 2 and 3; with a single meta the list after " :| " is empty.
    std::vector<Shown> rest(pairs.begin() + 1, pairs.end());
    // The flag is true because this is an infix form, which must be parenthesised when it stands
    // as the argument of `UnsolvedMetas`.
    return {Shown(pairs.front().str() + " :| " + showList(rest).str(), true)};
  }
  Fields operator()(const RelevantUseOfIrrelevantVariable& e) const {
    return {shownProvenance(e.provenance), shownName(e.name)};
  }
  Fields operator()(const ResourceNotProvided& e) const { return {shownDecl(e.decl), shownResource(e.kind)}; }
  Fields operator()(const ResourceIOError& e) const {
    // The failure's description is inserted raw, without the quoting that `showString` gives to
    // the file names and formats in the neighbouring errors.
    return {shownDecl(e.decl), shownResource(e.kind), Shown(e.ioError, false)};
  }
  Fields operator()(const UnsupportedResourceFormat& e) const {
    return {shownDecl(e.decl), shownResource(e.kind), showString(e.format)};
  }
  Fields operator()(const UnableToParseResource& e) const {
    return {shownDecl(e.decl), shownResource(e.kind), showString(e.file)};
  }
  Fields operator()(const NetworkTypeIsNotAFunction& e) const { return {shownDecl(e.decl), shownGlued(e.type)}; }
  Fields operator()(const NetworkTypeIsNotOverTensors& e) const {
    return {shownDecl(e.decl), shownGlued(e.type), shownValue(e.offendingType), shownIO(e.io)};
  }
  Fields operator()(const NetworkTypeHasNonExplicitArguments& e) const {
    return {shownDecl(e.decl), shownGlued(e.type), shownVBinder(e.binder)};
  }
  Fields operator()(const NetworkTypeHasUnsupportedElementType& e) const {
    return {shownDecl(e.decl), shownGlued(e.type), shownValue(e.elementType), shownIO(e.io)};
  }
  Fields operator()(const DatasetTypeUnsupportedContainer& e) const { return {shownDecl(e.decl), shownGlued(e.type)}; }
  Fields operator()(const DatasetTypeUnsupportedElement& e) const {
    return {shownDecl(e.decl), shownGlued(e.type), shownValue(e.elementType)};
  }
  Fields operator()(const DatasetVariableSizeTensor& e) const {
    return {shownDecl(e.decl), shownGlued(e.type), shownValue(e.size)};
  }
  Fields operator()(const DatasetDimensionSizeMismatch& e) const {
    return {shownDecl(e.decl),         showString(e.file),          showInt(e.expectedSize),
            showInt(e.actualSize),     shownInts(e.allDimensions), shownInts(e.remainingDimensions)};
  }
  Fields operator()(const DatasetDimensionsMismatch& e) const {
    return {shownDecl(e.decl), showString(e.file), shownGlued(e.type), shownInts(e.fileDimensions)};
  }
  Fields operator()(const DatasetTypeMismatch& e) const {
    return {shownDecl(e.decl), showString(e.file), shownGlued(e.type), shownValue(e.expectedType),
            shownValue(e.actualType)};
  }
  Fields operator()(const DatasetInvalidIndex& e) const {
    return {shownDecl(e.decl), showString(e.file), showInt(e.value), showInt(e.size)};
  }
  Fields operator()(const DatasetInvalidNat& e) const {
    return {shownDecl(e.decl), showString(e.file), showInt(e.value)};
  }
  Fields operator()(const ParameterTypeUnsupported& e) const { return {shownDecl(e.decl), shownGlued(e.type)}; }
  Fields operator()(const ParameterTypeVariableSizeIndex& e) const { return {shownDecl(e.decl), shownGlued(e.type)}; }
  Fields operator()(const ParameterTypeInferableParameterIndex& e) const {
    return {shownDecl(e.decl), shownIdentifier(e.parameter)};
  }
  Fields operator()(const ParameterValueUnparsable& e) const {
    return {shownDecl(e.decl), showString(e.value), showCon(Syntax::showBuiltinType(e.type))};
  }
  Fields operator()(const ParameterValueInvalidIndex& e) const {
    return {shownDecl(e.decl), showInt(e.value), showInt(e.size)};
  }
  Fields operator()(const ParameterValueInvalidNat& e) const { return {shownDecl(e.decl), showInt(e.value)}; }
  Fields operator()(const InferableParameterTypeUnsupported& e) const {
    return {shownDecl(e.decl), shownGlued(e.type)};
  }
  Fields operator()(const InferableParameterContradictory& e) const {
    return {shownIdentifier(e.parameter), shownInference(e.first), shownInference(e.second)};
  }
  Fields operator()(const InferableParameterUninferrable& e) const { return {shownDecl(e.decl)}; }
  Fields operator()(const PropertyTypeUnsupported& e) const { return {shownDecl(e.decl), shownGlued(e.type)}; }
  Fields operator()(const NetworkTypeHasVariableSizeTensor& e) const {
    return {shownDecl(e.decl), shownGlued(e.type), shownValue(e.size), shownIO(e.io)};
  }
  Fields operator()(const NetworkTypeHasImplicitSizeTensor& e) const {
    return {shownDecl(e.decl), shownGlued(e.type), shownIdentifier(e.parameter), shownIO(e.io)};
  }
  Fields operator()(const NetworkFileInvalid& e) const {
    return {shownDecl(e.decl), showString(e.file), showString(e.reason)};
  }
  Fields operator()(const NetworkFileShapeMismatch& e) const {
    return {shownDecl(e.decl), showString(e.file), shownIO(e.io), shownInts(e.declaredDimensions), showString(e.fileShape)};
  }
  // An empty field list makes the whole error a bare constructor name, which gets no parentheses
  // even at argument precedence.
  Fields operator()(const NoPropertiesFound&) const { return {}; }
  Fields operator()(const UnsupportedInequality& e) const { return {shownFormat(e.format), shownDecl(e.property)}; }
  Fields operator()(const UnsupportedPolymorphicEquality& e) const {
    return {shownITP(e.itp), shownProvenance(e.provenance), shownName(e.typeVariable)};
  }
  Fields operator()(const NoNetworkUsedInProperty& e) const { return {shownDecl(e.property)}; }
  Fields operator()(const UnsupportedVariableType& e) const {
    // The supported types are printed at precedence 0, not 11, because list elements are already
    // separated by the list's own punctuation and need no parentheses.
    return {shownFormat(e.format),
            shownIdentifier(e.property),
            shownProvenance(e.provenance),
            shownName(e.variable),
            shownValue(e.elementType),
            shownValue(e.variableType),
            showListOf(e.supportedTypes, [](const Builtin& b) { return atArgument(Syntax::showBuiltin(b, 0)); })};
  }
  Fields operator()(const UnsupportedAlternatingQuantifiers& e) const {
    // The cause is either an error raised while locating it, shown under "Left", or the cause
    // itself, shown under "Right".
    Shown cause = std::visit(
        [](const auto& c) -> Shown {
          // `decltype(c)` is a reference to const, so it must be decayed before it can equal
          // `CompileErrorPtr`. The test has to be `if constexpr`, since the other branch names
          // members that a pointer does not have and would not compile for it.
          if constexpr (std::is_same_v<std::decay_t<decltype(c)>, CompileErrorPtr>) {
            return shownInner(c);
          } else {
            // The polarity provenance, like every provenance, shows as nothing.
            return showCon("Right", {showTuple({showCon(Syntax::showQuantifier(c.outer)),
                                                shownProvenance(c.outerProvenance), Shown("", false)})});
          }
        },
        e.cause);
    return {shownFormat(e.format), shownDecl(e.property), cause};
  }
  Fields operator()(const UnsupportedNonLinearConstraint& e) const {
    Shown cause = std::visit(
        [](const auto& c) -> Shown {
          // Same split as for alternating quantifiers: a pointer is a nested error and is shown
          // recursively, while the other alternative is the non-linearity source, printed by its
          // own module at precedence 11.
          if constexpr (std::is_same_v<std::decay_t<decltype(c)>, CompileErrorPtr>) {
            return shownInner(c);
          } else {
            return showCon("Right",
                           {atArgument(Backend::Queries::Error::Linearity::Core::showNonLinearitySource(c, 11))});
          }
        },
        e.cause);
    return {shownFormat(e.format), shownDecl(e.property), cause};
  }
  Fields operator()(const UnsupportedNegatedOperation& e) const {
    return {shownLogic(e.logic), shownProvenance(e.provenance)};
  }
  Fields operator()(const UnsupportedIfOperation& e) const {
    return {shownDecl(e.decl), shownProvenance(e.provenance)};
  }
  Fields operator()(const DuplicateQuantifierNames& e) const { return {shownDecl(e.property), shownName(e.name)}; }
  Fields operator()(const QuantifiedIfCondition& e) const {
    // The error has no declaration field; the constraint context is its only content and is
    // already parenthesised by its printer.
    return {atArgument(Type::Core::showConstraintContext(e.context, 11))};
  }
  Fields operator()(const AgdaNameClash& e) const {
    return {shownDecl(e.first), shownDecl(e.second), shownName(e.agdaName)};
  }
  Fields operator()(const AgdaReservedName& e) const {
    // The binder is passed on as an optional because an error about the declaration's own name has
    // none, and reading through the empty optional would be undefined.
    return {shownDecl(e.decl),
            showMaybeOf(e.binder, [](const Provenance& p) { return shownProvenance(p); }),
            shownName(e.name)};
  }
};

// Joins the name and the fields, both selected by the same active alternative. Recursion through
// nested errors ends at the first one that carries no inner error.
Shown shownCompileError(const CompileError& error) {
  return showCon(constructorName(error), error.visit(FieldShower{}));
}

} // namespace

std::string showCompileError(const CompileError& error, int prec) {
  Shown shown = shownCompileError(error);
  // Application binds at 10, so only a higher precedence asks for the argument form. At 0 or 10 an
  // `UnboundName` prints bare and at 11 in parentheses, while `NoPropertiesFound` prints bare at
  // each of them.
  return prec > 10 ? shown.inArgument() : shown.str();
}

// ---- Raising ---------------------------------------------------------------------------------

CompileErrorException::CompileErrorException(CompileError error)
    : TorvaneException("compile error: " + std::string(constructorName(error))), error_(std::move(error)) {}

// Takes the error by value, so a caller can pass one of the alternatives directly, as
// `compilerDeveloperError` does with `DevError`; it converts to `CompileError` and is then moved
// into the exception.
void throwCompileError(CompileError error) { throw CompileErrorException(std::move(error)); }

// ---- Developer errors ------------------------------------------------------------------------

Doc unexpectedExpr(const Doc& pass, const Doc& expr) {
  // The full stop is appended to `pass` before the parts are spaced out, so no gap appears in
  // front of it. With pass "unquoting" and expr "Lam" the result is: encountered unexpected
  // expression 'Lam' during unquoting.
  return hsep({"encountered unexpected expression", squotes(expr), "during", pass + "."});
}

// The helpers below all end here, so a broken invariant travels as an ordinary
// `CompileErrorException` and can be caught like other compile errors.
void compilerDeveloperError(const Doc& message) { throwCompileError(DevError{message}); }

void unexpectedExprError(const Doc& pass, const Doc& expr) { compilerDeveloperError(unexpectedExpr(pass, expr)); }

void normalisationError(const Doc& pass, const Doc& expr) {
  // `+` joins documents without a gap, so the space between the two sentences is added explicitly.
  // The next helpers differ from this one only in their closing sentence.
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
  // The cases are printed as one list in the order given, so the caller decides how they read.
  compilerDeveloperError(unexpectedExpr(pass, expr) + " " + "This should already have been caught by the" + " " +
                         "following cases:" + " " + list(cases));
}

void internalScopingError(const Doc& pass, const Identifier& identifier) {
  // The wording comes from `MonadContext`; this function only raises it. `lookupInDeclCtx` depends
  // on it not returning, since the line after its check dereferences the iterator.
  compilerDeveloperError(Compile::Prelude::MonadContext::internalScopingErrorDoc(pass, identifier));
}

void outOfBoundsError(const Doc& pass, std::size_t contextLength, Expr::DeBruijn::Ix ix) {
  // Reached from `lookupIxInBoundCtx` when no entry is found, and so also from level lookups. In a
  // context of length 3, level 0 becomes index 3 - 0 - 1 = 2 and is found, whereas level 3 becomes
  // index -1 and is reported here with that index.
  compilerDeveloperError(Compile::Prelude::MonadContext::outOfBoundsErrorDoc(pass, contextLength, ix));
}

Doc silentRunFailure(const Doc& description, const CompileError& error) {
  // Builds the text without raising it; `runCompileMonadSilently` passes it on to
  // `developerError`. The first literal is wrapped in `Doc` because two plain string literals
  // cannot be added. The error is shown in its debug form at the default precedence 0, so it has
  // no outer parentheses.
  return Doc("Error thrown while") + " " + description + ":" + " " + pretty(showCompileError(error));
}

} // namespace Torvane::Compile::Error
