// Messages of the errors about resource files and values, and about the
// declared types of networks.
#include <string>
#include <vector>

#include "Torvane/Compile/Error/Message/Branches.hpp"
#include "Torvane/Compile/Error/Message/Print.hpp"
#include "Torvane/Prelude/Prettyprinter.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error::Message::detail {

using namespace Torvane::Prelude;

namespace {

// "value" for a parameter, "file" for a network or a dataset.
Doc whatIsProvided(ExternalResource kind) { return kind == ExternalResource::Parameter ? "value" : "file"; }

// The direction as a bare noun, since the sentences below put it in mid-phrase and one of them
// adds an "s" to form the plural.
Doc ioText(InputOrOutput io) { return pretty(io); }

// The shared start of the network type messages: it names the network declaration and shows its
// type. Callers continue the same sentence with a clause that begins with "as", so nothing here
// may end it with a full stop.
template <class B>
Doc networkOpening(const DeclProvenance& decl, const GluedExpr<B>& type) {
  return typeNotSupportedText(Syntax::prettyDefAbstractSort(Syntax::DefAbstractSort::NetworkDef()), decl.identifier,
                              type);
}

// The note on the allowed network types, then the fix sentence.
Doc networkFix(const Doc& sentence) { return allowedNetworkTypesNote() + " " + sentence; }

} // namespace

// The printed kind is also used as the option name in the suggested command line, so a change to
// how a kind prints changes that suggestion too. For a network named f the option ends in
// "f:FILEPATH", for a parameter named n in "n:VALUE".
UserError explain(const ResourceNotProvided& e) {
  const Doc kind = Resource::prettyExternalResource(e.kind);
  const Doc hole = e.kind == ExternalResource::Parameter ? "VALUE" : "FILEPATH";
  return UserError{
      e.decl.provenance,
      hsep({"No", whatIsProvided(e.kind), "was provided for the", kind, quotedIdentifierName(e.decl.identifier) + "."}),
      Doc("provide it via the command line using") + " " +
          squotes(Doc("--") + kind + " " + pretty(e.decl.identifier.name) + ":" + hole)};
}

// The system's own error text goes on a separate line, indented by two, and no fix is offered.
UserError explain(const ResourceIOError& e) {
  return UserError{e.decl.provenance,
                   hsep({"The following exception occured when trying to read the file", "provided for",
                         resourceNameText(e.kind, e.decl.identifier) + ":"}) +
                       line() + indent(2, pretty(e.ioError)),
                   std::nullopt};
}

// The suggested formats come from the supported list of the same resource kind, so a format added
// to that list shows up here without touching the text.
UserError explain(const UnsupportedResourceFormat& e) {
  std::vector<Doc> formats;
  for (const std::string& f : Resource::supportedFileFormats(e.kind)) formats.push_back(pretty(f));
  // Always the one-line form ("[.idx]", "[]"): the long sentence after it
  // would otherwise make the list take its broken form ("[ .idx ]").
  const Doc list = align(Doc("[") + commaSep(formats) + "]");
  return UserError{e.decl.provenance,
                   hsep({"The", squotes(pretty(e.format)), "format of the file provided", "for the",
                         resourceNameText(e.kind, e.decl.identifier), "is not currently supported by Torvane."}),
                   Doc("use one of the supported formats") + " " + list + discussSupportPointer()};
}

// A parameter is described as a value and the other kinds as a file, while the text in quotes is
// e.file in both cases.
UserError explain(const UnableToParseResource& e) {
  return UserError{e.decl.provenance,
                   hsep({"Unable to parse the", whatIsProvided(e.kind), squotes(pretty(e.file)), "provided for the",
                         resourceNameText(e.kind, e.decl.identifier)}),
                   std::nullopt};
}

// Located at the type itself rather than at the declaration, so the report points to the
// expression that has to change.
UserError explain(const NetworkTypeIsNotAFunction& e) {
  return UserError{Expr::Normalised::provenanceOf(e.type), networkOpening(e.decl, e.type) + " " + "as it is not a function.",
                   networkFix("Provide both an input type and output type for your network.")};
}

// Only the Vector entry follows the printed form of its builtin; "Tensor" is fixed text here and
// in the fix sentence, and has to be changed by hand.
UserError explain(const NetworkTypeIsNotOverTensors& e) {
  const Doc allowed = prettyList({pretty(Syntax::prettyBuiltinType(Syntax::BuiltinType::Vector)), "Tensor"});
  return UserError{Expr::Normalised::provenanceOf(e.type),
                   hsep({networkOpening(e.decl, e.type), "as the", ioText(e.io), quotedValue(e.offendingType),
                         "is not one of", allowed + "."}),
                   networkFix(hsep({"Ensure the", ioText(e.io), "of the network is a Tensor"}))};
}

// Located at the offending binder, which is narrower than the whole network type that the opening
// prints.
UserError explain(const NetworkTypeHasNonExplicitArguments& e) {
  return UserError{e.binder.provenance,
                   hsep({networkOpening(e.decl, e.type), "as it contains the non-explicit argument of type",
                         quotedValue(e.binder.type) + "."}),
                   networkFix("Remove the non-explicit argument.")};
}

// Names the element type alone, while the opening already shows the full network type around it.
UserError explain(const NetworkTypeHasUnsupportedElementType& e) {
  return UserError{Expr::Normalised::provenanceOf(e.type),
                   hsep({networkOpening(e.decl, e.type), "as", ioText(e.io) + "s of type",
                         quotedValue(e.elementType), "are not currently supported."}),
                   networkFix(hsep({"Ensure that the network", ioText(e.io), "uses", "supported types."}))};
}

// Network expansion raises this for a size that is neither a literal nor an inferable parameter,
// and for a Tensor type, where e.size holds the second part of the matched type instead of a
// single dimension.
UserError explain(const NetworkTypeHasVariableSizeTensor& e) {
  return UserError{Expr::Normalised::provenanceOf(e.type),
                   hsep({networkOpening(e.decl, e.type), "as the size of the", ioText(e.io), "tensor",
                         quotedValue(e.size), "is not a constant."}),
                   networkFix(hsep({"ensure that the size of the", ioText(e.io), "tensor is constant."}))};
}

// Raised when a size is an inferable parameter that has no solution yet. The fix is built without
// networkFix, so the note on allowed network types is left out: the type is of an allowed form and
// only the parameter stands in the way.
UserError explain(const NetworkTypeHasImplicitSizeTensor& e) {
  const Doc parameter = squotes(Syntax::prettyIdentifier(e.parameter));
  return UserError{e.decl.provenance,
                   hsep({networkOpening(e.decl, e.type), "as the use of the inferable parameter", parameter,
                         "in the type of network declarations is not currently supported."}),
                   hsep({"instanstiate inferable parameter", parameter, "to an explicit value"})};
}

// The reason is placed straight after the resource name and gets its full stop here, so it must be
// a verb phrase without closing punctuation, such as "has two inputs".
UserError explain(const NetworkFileInvalid& e) {
  return UserError{e.decl.provenance,
                   hsep({"The file", squotes(pretty(e.file)), "provided for the",
                         resourceNameText(ExternalResource::Network, e.decl.identifier), pretty(e.reason) + "."}),
                   Doc("provide an ONNX model with one input and one output, whose shapes match the declaration of") +
                       " " + quotedIdentifierName(e.decl.identifier) + "."};
}

// The file's shape arrives as finished text, but the declared one is a list of numbers that is
// formatted here.
UserError explain(const NetworkFileShapeMismatch& e) {
  std::string declared = "[";
  // The separator goes before every element but the first, so dimensions 28 and 28 give "[28, 28]"
  // and an empty list gives "[]".
  for (std::size_t i = 0; i < e.declaredDimensions.size(); ++i)
    declared += (i > 0 ? ", " : "") + std::to_string(e.declaredDimensions[i]);
  declared += "]";
  return UserError{
      e.decl.provenance,
      hsep({"The", ioText(e.io), "of the", resourceNameText(ExternalResource::Network, e.decl.identifier),
            "has the shape", pretty(e.fileShape), "in the file", squotes(pretty(e.file)) + ",", "but the shape",
            pretty(declared), "in its declaration."}),
      hsep({"provide the file of a network whose", ioText(e.io), "has the declared shape, or change the declaration of",
            quotedIdentifierName(e.decl.identifier) + "."}) +
          line() + "Leading dimensions of size 1, or given by a name (a batch size), are ignored: an" + " " +
          ioText(e.io) + " " + "of shape [1, 5] or [batch, 5] matches the declared shape [5]."};
}

} // namespace Torvane::Compile::Error::Message::detail
