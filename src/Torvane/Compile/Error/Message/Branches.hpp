#pragma once
// The branches of `details`: one explanation per alternative of
// `CompileError`, grouped by topic in the files of this folder
//   Scope.cpp     parse, scope, declaration and meta-variable errors
//   Resource.cpp  resource files and the types of networks
//   Dataset.cpp   datasets, parameters, inferable parameters, properties
//   Backend.cpp   query compilation and the backends
// (`DevError` is explained in Message.cpp, `TypingError` by its own holder).
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Error/Message.hpp"

namespace Torvane::Compile::Error::Message::detail {

TorvaneError explainParseError(const Syntax::ParseError& error);

UserError explain(const InvalidPrunedName& e);
UserError explain(const UnboundName& e);
UserError explain(const DeclarationDeclarationShadowing& e);
UserError explain(const DeclarationBoundShadowing& e);
UserError explain(const UnresolvedHole& e);
UserError explain(const UnsolvedMetas& e);
UserError explain(const RelevantUseOfIrrelevantVariable& e);

UserError explain(const ResourceNotProvided& e);
UserError explain(const ResourceIOError& e);
UserError explain(const UnsupportedResourceFormat& e);
UserError explain(const UnableToParseResource& e);
UserError explain(const NetworkTypeIsNotAFunction& e);
UserError explain(const NetworkTypeIsNotOverTensors& e);
UserError explain(const NetworkTypeHasNonExplicitArguments& e);
UserError explain(const NetworkTypeHasUnsupportedElementType& e);
UserError explain(const NetworkTypeHasVariableSizeTensor& e);
UserError explain(const NetworkTypeHasImplicitSizeTensor& e);
UserError explain(const NetworkFileInvalid& e);
UserError explain(const NetworkFileShapeMismatch& e);

UserError explain(const DatasetTypeUnsupportedContainer& e);
UserError explain(const DatasetTypeUnsupportedElement& e);
UserError explain(const DatasetVariableSizeTensor& e);
UserError explain(const DatasetDimensionSizeMismatch& e);
UserError explain(const DatasetDimensionsMismatch& e);
UserError explain(const DatasetTypeMismatch& e);
UserError explain(const DatasetInvalidIndex& e);
UserError explain(const DatasetInvalidNat& e);
UserError explain(const ParameterTypeUnsupported& e);
UserError explain(const ParameterTypeVariableSizeIndex& e);
UserError explain(const ParameterTypeInferableParameterIndex& e);
UserError explain(const ParameterValueUnparsable& e);
UserError explain(const ParameterValueInvalidIndex& e);
UserError explain(const ParameterValueInvalidNat& e);
UserError explain(const InferableParameterTypeUnsupported& e);
UserError explain(const InferableParameterContradictory& e);
UserError explain(const InferableParameterUninferrable& e);
UserError explain(const PropertyTypeUnsupported& e);

UserError explain(const NoPropertiesFound& e);
UserError explain(const UnsupportedInequality& e);
UserError explain(const UnsupportedPolymorphicEquality& e);
UserError explain(const NoNetworkUsedInProperty& e);
UserError explain(const UnsupportedVariableType& e);
UserError explain(const UnsupportedAlternatingQuantifiers& e);
UserError explain(const UnsupportedNonLinearConstraint& e);
UserError explain(const UnsupportedNegatedOperation& e);
UserError explain(const UnsupportedIfOperation& e);
UserError explain(const DuplicateQuantifierNames& e);
UserError explain(const QuantifiedIfCondition& e);
UserError explain(const AgdaNameClash& e);
UserError explain(const AgdaReservedName& e);

} // namespace Torvane::Compile::Error::Message::detail
