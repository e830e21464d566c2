/*
 * Decides whether the declared type of a network, dataset, parameter or property has an accepted
 * shape by matching its normal form against builtin type patterns. Networks, datasets and
 * properties are walked by peeling one container at a time until an element type is reached, while
 * parameters are matched directly with no peeling. Each failure throws an error carrying the
 * declaration and its full type, in some cases with the part that failed, and the explanations in
 * Errors.cpp are built from those fields. The code after each throw relies on control not coming
 * back.
 */
#include "Torvane/Compile/Type/Subsystem/Standard/AnnotationRestrictions.hpp"

#include "Torvane/Compile/Type/Subsystem/Standard/Errors.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"

namespace Torvane::Compile::Type::Subsystem::Standard::AnnotationRestrictions {

namespace {

namespace P = Expr::BuiltinInterface;
using B = StandardTypingBuiltin;
using Expr::Normalised::Value;
using Torvane::Prelude::InputOrOutput;

bool isNat(const Value<B>& t) { return P::VNatType::match<B>(t); }
bool isInt(const Value<B>& t) { return P::VIntType::match<B>(t); }
bool isRat(const Value<B>& t) { return P::VRatType::match<B>(t); }
bool isBool(const Value<B>& t) { return P::VBoolType::match<B>(t); }
// This pattern returns an optional instead of a bool; only the presence of a match counts, so the
// index size plays no part.
bool isIndex(const Value<B>& t) { return P::VIndexType::match<B>(t).has_value(); }

// The input or output type of a network: tensors or vectors, possibly
// nested, of `Rat`.
void checkTensor(const DeclProvenance& decl, const GluedExpr<B>& glued, Value<B> t, InputOrOutput io) {
  // True until one container has been peeled. It separates a missing container from a bad element:
  // an input of plain `Rat` fails as not being over tensors, although `Rat` is the accepted
  // element.
  bool top = true;
  while (true) {
    if (auto tensor = P::VTensorType::match<B>(t)) {
      t = tensor->first;
    } else if (auto vector = P::VVectorType::match<B>(t)) {
      t = vector->first;
    } else if (top) {
      Error::throwCompileError(Error::NetworkTypeIsNotOverTensors{decl, glued, t, io});
    } else if (isRat(t)) {
      return;
    } else {
      // By now `t` is the innermost type reached, so for `Vector (Vector Nat 3) 2` the error
      // carries `Nat`, with the full type in `glued`.
      Error::throwCompileError(Error::NetworkTypeHasUnsupportedElementType{decl, glued, t, io});
    }
    top = false;
  }
}

} // namespace

GluedExpr<B> restrictStandardNetworkType(const DeclProvenance& decl, const GluedExpr<B>& type) {
  auto pi = type.normalised.asPi();
  if (!pi) Error::throwCompileError(Error::NetworkTypeIsNotAFunction{decl, type});
  // Tested before the shapes, so a non-explicit argument is reported as such whatever its type is.
  if (!pi->binder.visibility.isExplicit())
    Error::throwCompileError(Error::NetworkTypeHasNonExplicitArguments{decl, type, pi->binder});
  checkTensor(decl, type, pi->binder.type, InputOrOutput::Input);
  // The body of a two-argument function is itself a function type, which matches no container, so
  // such a network is rejected here as an output not over tensors.
  checkTensor(decl, type, pi->body, InputOrOutput::Output);
  return type;
}

GluedExpr<B> restrictStandardDatasetType(const DeclProvenance& decl, const GluedExpr<B>& type) {
  Value<B> t = type.normalised;
  bool top = true;
  while (true) {
    if (auto list = P::VListType::match<B>(t)) {
      t = *list;
    } else if (auto vector = P::VVectorType::match<B>(t)) {
      t = vector->first;
    } else if (auto tensor = P::VTensorType::match<B>(t)) {
      t = tensor->first;
    } else if (top) {
      Error::throwCompileError(Error::DatasetTypeUnsupportedContainer{decl, type});
    } else if (isNat(t) || isInt(t) || isIndex(t) || isRat(t) || isBool(t)) {
      // Returns `type`, not `t`, which has been peeled: for `List (Vector Nat 3)`, `t` is `Nat` at
      // this point.
      return type;
    } else {
      Error::throwCompileError(Error::DatasetTypeUnsupportedElement{decl, type, t});
    }
    top = false;
  }
}

GluedExpr<B> restrictStandardParameterType(Syntax::ParameterSort sort, const DeclProvenance& decl, const GluedExpr<B>& type) {
  const Value<B>& t = type.normalised;
  // The inferable case must be settled first; otherwise an inferable `Int` or `Bool` would pass
  // the wider test below.
  if (sort == Syntax::ParameterSort::Inferable) {
    if (isNat(t)) return type;
    Error::throwCompileError(Error::InferableParameterTypeUnsupported{decl, type});
  }
  if (isIndex(t) || isNat(t) || isInt(t) || isRat(t) || isBool(t)) return type;
  Error::throwCompileError(Error::ParameterTypeUnsupported{decl, type});
}

void restrictStandardPropertyType(const DeclProvenance& decl, const GluedExpr<B>& type) {
  Value<B> t = type.normalised;
  while (true) {
    // No `top` flag is needed, since a bare `Bool` is accepted too. `Vector (Vector Bool 3) 2`
    // gets here after two peels, while `Vector Rat 3` peels to `Rat` and fails the vector match.
    if (isBool(t)) return;
    auto vector = P::VVectorType::match<B>(t);
    if (!vector) Error::throwCompileError(Error::PropertyTypeUnsupported{decl, type});
    t = vector->first;
  }
}

} // namespace Torvane::Compile::Type::Subsystem::Standard::AnnotationRestrictions
