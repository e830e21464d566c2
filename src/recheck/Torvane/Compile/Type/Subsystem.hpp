#pragma once
// Re-checking a program that passed the standard typing system under
// another typing system (module Torvane.Compile.Type.Subsystem).
//
// The standard checker leaves in the program what it inferred for itself:
// implicit type arguments, inserted instance arguments, type-class
// operations, literal coercions and polymorphic definitions. Before the one
// generic checker runs again with the other system's `TypeSystem<B>`, the
// program is brought into a form that system can check from scratch:
//
//   1. resolveInstanceArguments   type-class operations replaced by the
//                                 instance the standard checker solved;
//   2. removal of irrelevant code;
//   3. monomorphisation (unused non-properties dropped; separator "-");
//   4. literal-coercion removal (separator "-");
//   5. removeImplicitArguments    implicit and instance arguments dropped,
//                                 lambdas over types removed (their
//                                 variable becomes the hole "_");
//   6. the check itself, with the other system's instance table and an
//      empty declaration context.
// A compile error raised by step 6 goes to the caller's failure handler,
// whose result is the result; failures of steps 1 to 5 propagate.
//
// Defined in Subsystem.tpp. `Subsystem.cpp` instantiates the preparation
// steps for the standard builtins and the re-check for the standard typing
// system; another typing system instantiates `typeCheckWithSubsystem` for
// its builtin set with its re-check layer (`RecheckFamily<B>`), and a
// builtin set whose programs need their instances resolved (the loss
// builtins) `resolveInstanceArguments` with
// `template struct ResolveFamily<B>;`.
#include <functional>
#include <string>
#include <utility>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Compile::Type::Subsystem {

using Expr::DeBruijn::Ix;

// The separator the re-check gives to monomorphisation and to
// literal-coercion removal (both must use the same one).
inline const std::string recheckSeparator = "-";
// The name of the hole that replaces the variable of a removed lambda over
// a type.
inline const Syntax::Name removedTypeHoleName = "_";

// What the caller makes of a failed re-check.
template <class B>
using FailureHandler = std::function<Syntax::Prog<Ix, B>(const Error::CompileError&)>;

template <class B>
struct ResolveFamily;

// The pass "resolution of instance arguments" (bracketed at MaxDetail): a
// type-class operation becomes its first inserted instance argument (the
// instance's implementation) with the arguments after that one substituted
// into its leading lambdas, the rest applied; the operation's arguments
// before that one go. A type-class operation without an inserted instance
// argument raises `DevError` "Malformed type class operation: <op>".
template <class B>
Syntax::Prog<Ix, B> resolveInstanceArguments(Torvane::Prelude::Logger& logger, const Syntax::Prog<Ix, B>& prog) {
  return ResolveFamily<B>::resolveInstanceArgumentsImpl(logger, prog);
}

// Every implicit and instance argument dropped (with what it holds); every
// lambda with an implicit or instance binder whose type is a universe
// removed, uses of its variable becoming the hole "_". Function types keep
// all their binders; lambdas over values stay.
template <class B>
Syntax::Expr<Ix, B> removeImplicitArguments(const Syntax::Expr<Ix, B>& e) {
  return ResolveFamily<B>::removeImplicitArgumentsImpl(e);
}
template <class B>
Syntax::Prog<Ix, B> removeImplicitArguments(const Syntax::Prog<Ix, B>& prog) {
  return ResolveFamily<B>::removeImplicitArgumentsImpl(prog);
}

// The family's functions, instantiated together for a builtin set with
// `template struct ResolveFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct ResolveFamily {
  TORVANE_FAMILY_OF_LAYER(Recheck, B);
  static Syntax::Prog<Ix, B> resolveInstanceArgumentsImpl(Torvane::Prelude::Logger& logger,
                                                          const Syntax::Prog<Ix, B>& prog);
  static Syntax::Expr<Ix, B> removeImplicitArgumentsImpl(const Syntax::Expr<Ix, B>& e);
  static Syntax::Prog<Ix, B> removeImplicitArgumentsImpl(const Syntax::Prog<Ix, B>& prog);
};

template <class B>
struct RecheckFamily;

// The program (over the standard builtins, checked by the standard typing
// system) prepared and checked again under the typing system of B. The
// program is taken by value: given the only copy, it is freed once
// prepared, before the check.
template <Monad::Class::HasTypeSystem B>
Syntax::Prog<Ix, B> typeCheckWithSubsystem(Torvane::Prelude::Logger& logger,
                                           const Monad::Class::InstanceCandidates<B>& instances,
                                           const FailureHandler<B>& onFailure,
                                           Syntax::Prog<Ix, Syntax::Builtin> prog) {
  return RecheckFamily<B>::typeCheckWithSubsystemImpl(logger, instances, onFailure, std::move(prog));
}

// The family's functions, instantiated together for a builtin set with
// `template struct RecheckFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct RecheckFamily {
  TORVANE_FAMILY_OF_LAYER(Recheck, B);
  static Syntax::Prog<Ix, B> typeCheckWithSubsystemImpl(Torvane::Prelude::Logger& logger,
                                                        const Monad::Class::InstanceCandidates<B>& instances,
                                                        const FailureHandler<B>& onFailure,
                                                        Syntax::Prog<Ix, Syntax::Builtin> prog);
};

} // namespace Torvane::Compile::Type::Subsystem
