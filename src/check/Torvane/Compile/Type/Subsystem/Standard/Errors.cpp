// Messages and debug forms of the standard typing system's errors about
// declared types.
#include "Torvane/Compile/Type/Subsystem/Standard/Errors.hpp"

#include <vector>

#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Error/Message/Network.hpp"
#include "Torvane/Compile/Error/Message/Print.hpp"
#include "Torvane/Compile/Error/Show.hpp"
#include "Torvane/Prelude/Prettyprinter.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error {

using namespace Torvane::Prelude;
using namespace Message;
using namespace Message::detail;
using namespace Show;
using Syntax::BuiltinType;

namespace {

// The names joined by ", ", as a block indented by 2.
Doc typeNameList(const std::vector<Doc>& names) { return indent(2, concatWith(names, ", ")); }

// Both dataset errors pass this to `typeNotSupportedText`, so they name the kind of declaration in
// the same way.
Doc datasetSort() { return Syntax::prettyDefAbstractSort(Syntax::DefAbstractSort::DatasetDef()); }
// `ParameterDef` cannot be built without a sort. The inferable parameter error uses this label as
// well and states the inferable rule in its own sentence.
Doc parameterSort() {
  return Syntax::prettyDefAbstractSort(Syntax::DefAbstractSort::ParameterDef(Syntax::ParameterSort::NonInferable));
}
// The property message takes the annotation's printed form from here in its opening, its list of
// types and its fix, so the three stay in step.
Doc propertyAnnotation() { return Syntax::prettyAnnotation(Syntax::Annotation::AnnProperty); }

} // namespace

// ---- Messages -------------------------------------------------------------------------

Message::UserError explainError(const NetworkTypeIsNotAFunction& e) {
  // The position is that of the declared type, not of the declaration's name, because the type is
  // what has to change. The dataset, parameter and property errors below point at the declaration
  // instead.
  return UserError{Expr::Normalised::provenanceOf(e.type), networkOpening(e.decl, e.type) + " " + "as it is not a function.",
                   networkFix("Provide both an input type and output type for your network.")};
}

// Thrown only before any container is peeled, so `offendingType` is the whole input or output
// type, for example `Rat` in `Rat -> Tensor Rat ns`. `io` picks the word for the failing side in
// both the problem and the fix.
Message::UserError explainError(const NetworkTypeIsNotOverTensors& e) {
  const Doc allowed = prettyList({pretty(Syntax::prettyBuiltinType(Syntax::BuiltinType::Vector)), "Tensor"});
  return UserError{Expr::Normalised::provenanceOf(e.type),
                   hsep({networkOpening(e.decl, e.type), "as the", ioText(e.io), quotedValue(e.offendingType),
                         "is not one of", allowed + "."}),
                   networkFix(hsep({"Ensure the", ioText(e.io), "of the network is a Tensor"}))};
}

// Points at the binder itself, so the position is the argument to remove and not the whole type.
// Just the outermost binder is examined by the network restriction, so one argument is reported at
// a time.
Message::UserError explainError(const NetworkTypeHasNonExplicitArguments& e) {
  return UserError{e.binder.provenance,
                   hsep({networkOpening(e.decl, e.type), "as it contains the non-explicit argument of type",
                         quotedValue(e.binder.type) + "."}),
                   networkFix("Remove the non-explicit argument.")};
}

// `elementType` is what was left after peeling the containers: an input of `Tensor Nat ns` is
// reported as inputs of type `Nat`. The "s" added to the side's name makes it plural for this
// sentence.
Message::UserError explainError(const NetworkTypeHasUnsupportedElementType& e) {
  return UserError{Expr::Normalised::provenanceOf(e.type),
                   hsep({networkOpening(e.decl, e.type), "as", ioText(e.io) + "s of type",
                         quotedValue(e.elementType), "are not currently supported."}),
                   networkFix(hsep({"Ensure that the network", ioText(e.io), "uses", "supported types."}))};
}

// Raised when the outermost type is no container at all, as with a dataset declared as plain
// `Nat`. No separate offending type is shown, because the declared type in the opening is already
// the one that failed.
Message::UserError explainError(const DatasetTypeUnsupportedContainer& e) {
  return UserError{e.decl.provenance,
                   typeNotSupportedText(datasetSort(), e.decl.identifier, e.type) + "." + " " +
                       "Only the following types are allowed for" + " " + "dataset" + "s:" + line() +
                       typeNameList({typeName(BuiltinType::List), typeName(BuiltinType::Vector), "Tensor"}),
                   hsep({"change the type of", quotedIdentifierName(e.decl.identifier), "to a supported type."})};
}

// Shows two types: the declared one in the opening and, on a line of its own, the element reached
// by peeling. For `List (Vector (Nat -> Nat) 3)` that element is `Nat -> Nat`, which could be hard
// to spot inside the full type.
Message::UserError explainError(const DatasetTypeUnsupportedElement& e) {
  return UserError{e.decl.provenance,
                   typeNotSupportedText(datasetSort(), e.decl.identifier, e.type) + " " +
                       "as it has elements of an unsupported type:" + line() + indent(2, friendlyValue(e.elementType)) +
                       line() + "Only the following element types are allowed for" + " " + "dataset" + "s:" + line() +
                       typeNameList({typeName(BuiltinType::Index), typeName(BuiltinType::Nat),
                                     typeName(BuiltinType::Int), typeName(BuiltinType::Rat)}),
                   hsep({"change the element type of", quotedIdentifierName(e.decl.identifier), "to a supported type."})};
}

// Raised for parameters that are not inferable. Parameters are never peeled, so `Vector Rat 3` is
// rejected as a whole and the message needs no type besides the declared one.
Message::UserError explainError(const ParameterTypeUnsupported& e) {
  return UserError{e.decl.provenance,
                   typeNotSupportedText(parameterSort(), e.decl.identifier, e.type) + "." + " " +
                       "Only the following types are allowed for" + " " + "parameter" + "s:" + line() +
                       typeNameList({typeName(BuiltinType::Bool), typeName(BuiltinType::Index),
                                     typeName(BuiltinType::Nat), typeName(BuiltinType::Int),
                                     typeName(BuiltinType::Rat)}),
                   hsep({"change the element type of", quotedIdentifierName(e.decl.identifier), "to a supported type."})};
}

// The fix offers two ways out because the ordinary rule is wider: an inferable `Int` fails, but
// the same parameter made non-inferable is accepted, at the price of supplying its value.
Message::UserError explainError(const InferableParameterTypeUnsupported& e) {
  return UserError{e.decl.provenance,
                   typeNotSupportedText(parameterSort(), e.decl.identifier, e.type) + "." + " " +
                       "Inferable parameters must be of type 'Nat'.",
                   hsep({"either change the type of", quotedIdentifierName(e.decl.identifier),
                         "or make the parameter non-inferable and provide the value manually."})};
}

// The error carries just the declared type, so for `Vector Rat 3` the text quotes that whole type
// and does not single out `Rat`. Removing the annotation is offered as a fix because this
// restriction applies to declarations treated as properties.
Message::UserError explainError(const PropertyTypeUnsupported& e) {
  return UserError{e.decl.provenance,
                   typeNotSupportedText(propertyAnnotation(), e.decl.identifier, e.type) + "." + " " +
                       "Only the following types are allowed for" + " " + squotes(propertyAnnotation()) + "s:" +
                       line() + indent(2, "Bool, Vector Bool n, Tensor Bool ns"),
                   hsep({"either change the type of", quotedIdentifierName(e.decl.identifier),
                         "to a supported type or remove the", squotes(propertyAnnotation()), "annotation."})};
}

// ---- Debug forms ----------------------------------------------------------------------

std::vector<Shown> showErrorFields(const NetworkTypeIsNotAFunction& e) { return {shownDecl(e.decl), shownGlued(e.type)}; }

// Fields are listed in the order in which the restriction fills the error: declaration, full type,
// offending type, side. Keep the two in step when a field is added.
std::vector<Shown> showErrorFields(const NetworkTypeIsNotOverTensors& e) {
  return {shownDecl(e.decl), shownGlued(e.type), shownValue(e.offendingType), shownIO(e.io)};
}

// Shows the binder whole, whereas the message uses only its position and type.
std::vector<Shown> showErrorFields(const NetworkTypeHasNonExplicitArguments& e) {
  return {shownDecl(e.decl), shownGlued(e.type), shownVBinder(e.binder)};
}

std::vector<Shown> showErrorFields(const NetworkTypeHasUnsupportedElementType& e) {
  return {shownDecl(e.decl), shownGlued(e.type), shownValue(e.elementType), shownIO(e.io)};
}

std::vector<Shown> showErrorFields(const DatasetTypeUnsupportedContainer& e) { return {shownDecl(e.decl), shownGlued(e.type)}; }

// The element type is the one field more than the container error has, and it tells how far the
// peeling got.
std::vector<Shown> showErrorFields(const DatasetTypeUnsupportedElement& e) {
  return {shownDecl(e.decl), shownGlued(e.type), shownValue(e.elementType)};
}

std::vector<Shown> showErrorFields(const ParameterTypeUnsupported& e) { return {shownDecl(e.decl), shownGlued(e.type)}; }

// Same fields as the ordinary parameter error; the sort is not among them, since the error's own
// type already tells the two apart.
std::vector<Shown> showErrorFields(const InferableParameterTypeUnsupported& e) {
  return {shownDecl(e.decl), shownGlued(e.type)};
}

std::vector<Shown> showErrorFields(const PropertyTypeUnsupported& e) { return {shownDecl(e.decl), shownGlued(e.type)}; }

} // namespace Torvane::Compile::Error
