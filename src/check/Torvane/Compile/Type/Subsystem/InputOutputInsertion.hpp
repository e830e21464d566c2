#pragma once
// Input/output constraints of the diagnostic typing systems (module
// Torvane.Compile.Type.Subsystem.InputOutputInsertion).
//
// `addFunctionAuxiliaryInputOutputConstraints` gives a typing system a
// handle on each explicit input and on the output of a function
// declaration: the declared type of each explicit input, and the result
// type, are replaced by fresh meta-variables (of type `Type`, in the empty
// context), each related to the declared type by an instance constraint
// (irrelevant) on the system's relation for that position:
//   input k:  relation(FunctionInput f k) new declared
//   output:   relation(FunctionOutput f) declared new
// Inputs count the explicit binders from 0; implicit and instance binders
// stay as they are, and so do a type argument (`A : Type`) and an input or
// output whose declared type names a variable of the function type (`A` in
// `(A : Type) -> A -> A`), whose constraint could not stand in front of it. Explicit inputs declared with the same meta-variable
// share one new meta-variable (each still gets its own constraint); the
// output always gets a meta-variable of its own. Abstract declarations and
// type synonyms come back unchanged.
//
// Called by a typing system from its `addAuxiliaryInputOutputConstraints`,
// with the function from positions to its relation builtin. Defined in
// InputOutputInsertion.tpp; a typing system instantiates it for its builtin
// set with its re-check layer (`InputOutputInsertionFamily<B>`).
#include <functional>

#include "Torvane/Compile/Type/Monad/Class.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Compile::Type::Subsystem::InputOutputInsertion {

using Expr::DeBruijn::Ix;

// The typing system's relation for a position of a function.
template <class B>
using ConstraintBuilder = std::function<B(const Syntax::FunctionPosition&)>;

template <class B>
struct InputOutputInsertionFamily;

template <Monad::Class::HasTypeSystem B>
Syntax::Decl<Ix, B> addFunctionAuxiliaryInputOutputConstraints(Monad::Class::TypeChecker<B>& tc,
                                                               const ConstraintBuilder<B>& builder,
                                                               const Syntax::Decl<Ix, B>& decl) {
  return InputOutputInsertionFamily<B>::addFunctionAuxiliaryInputOutputConstraintsImpl(tc, builder, decl);
}

// The family's functions, instantiated together for a builtin set with
// `template struct InputOutputInsertionFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct InputOutputInsertionFamily {
  TORVANE_FAMILY_OF_LAYER(Recheck, B);
  static Syntax::Decl<Ix, B> addFunctionAuxiliaryInputOutputConstraintsImpl(Monad::Class::TypeChecker<B>& tc,
                                                                            const ConstraintBuilder<B>& builder,
                                                                            const Syntax::Decl<Ix, B>& decl);
};

} // namespace Torvane::Compile::Type::Subsystem::InputOutputInsertion
