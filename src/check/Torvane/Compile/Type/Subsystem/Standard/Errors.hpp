#pragma once
// The errors of the standard typing system's checks of the declared types of
// resources and properties (AnnotationRestrictions.hpp). Their types are
// printed over the standard typing builtins.
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/Core.hpp"

namespace Torvane::Compile::Error {

using StandardTypingBuiltin = Type::Subsystem::Standard::Core::StandardTypingBuiltin;

// 14.
struct NetworkTypeIsNotAFunction {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
};
TORVANE_ERROR_PAYLOAD(NetworkTypeIsNotAFunction);
// The input or output type that is not a tensor type.
struct NetworkTypeIsNotOverTensors {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
  Value<StandardTypingBuiltin> offendingType;
  InputOrOutput io;
};
TORVANE_ERROR_PAYLOAD(NetworkTypeIsNotOverTensors);
// A non-explicit binder of the network's function type; reported there.
struct NetworkTypeHasNonExplicitArguments {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
  VBinder<StandardTypingBuiltin> binder;
};
TORVANE_ERROR_PAYLOAD(NetworkTypeHasNonExplicitArguments);
// The unsupported element type.
struct NetworkTypeHasUnsupportedElementType {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
  Value<StandardTypingBuiltin> elementType;
  InputOrOutput io;
};
TORVANE_ERROR_PAYLOAD(NetworkTypeHasUnsupportedElementType);
// 18.
struct DatasetTypeUnsupportedContainer {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
};
TORVANE_ERROR_PAYLOAD(DatasetTypeUnsupportedContainer);
// The unsupported element type.
struct DatasetTypeUnsupportedElement {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
  Value<StandardTypingBuiltin> elementType;
};
TORVANE_ERROR_PAYLOAD(DatasetTypeUnsupportedElement);
// (standard typing system)
struct ParameterTypeUnsupported {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
};
TORVANE_ERROR_PAYLOAD(ParameterTypeUnsupported);
// (standard typing system) The declared type, which is not `Nat`.
struct InferableParameterTypeUnsupported {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
};
TORVANE_ERROR_PAYLOAD(InferableParameterTypeUnsupported);
// (standard typing system)
struct PropertyTypeUnsupported {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
};
TORVANE_ERROR_PAYLOAD(PropertyTypeUnsupported);

} // namespace Torvane::Compile::Error
