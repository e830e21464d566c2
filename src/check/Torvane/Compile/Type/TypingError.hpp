#pragma once
// Raising a failure of the type checker as a compile error.
//
// The type checker runs over the builtin set of whichever typing system is
// in use; `mkTypingError` keeps that set's printing and standard-data
// capabilities with the failure, so that its message can print the set's
// builtins. Defined in TypingError.tpp and instantiated once per builtin set
// (`TypingErrorFamily<B>`, in the type checker's layer).
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Type/Core.hpp"
#include "Torvane/Compile/Type/Errors.hpp"
#include "Torvane/Prelude/Families.hpp"

namespace Torvane::Compile::Error {

template <class B>
struct TypingErrorFamily;

template <class B>
CompileError mkTypingError(Type::Core::TypingError<B> error) {
  return TypingErrorFamily<B>::mkTypingErrorImpl(std::move(error));
}

// The same for a failure whose parts are completed only when it is shown:
// `resolve` gives the failure as it is explained and printed.
template <class B>
using TypingErrorResolver = Type::Core::TypingError<B> (*)(const Type::Core::TypingError<B>&);
template <class B>
CompileError mkTypingError(Type::Core::TypingError<B> error, TypingErrorResolver<B> resolve) {
  return TypingErrorFamily<B>::mkTypingErrorImpl(std::move(error), resolve);
}

namespace Message {

// The explanation of a typing failure (only the first of several failed or
// unsolved constraints is described). Raises a developer error when the
// failure breaks an earlier step's promise: an auxiliary constraint
// reported as failed or unsolved, or an operation type that is not a
// function type where one is instantiated.
template <class B>
UserError explainTypingError(const Type::Core::TypingError<B>& error) {
  return TypingErrorFamily<B>::explainTypingErrorImpl(error);
}

} // namespace Message

// The family's functions, instantiated together for a builtin set with
// `template struct TypingErrorFamily<B>;` (see the layer's Instantiate.tpp);
// the free functions above forward to these members.
template <class B>
struct TypingErrorFamily {
  TORVANE_FAMILY_OF_LAYER(TypeCheck, B);
  static CompileError mkTypingErrorImpl(Type::Core::TypingError<B> error);
  static CompileError mkTypingErrorImpl(Type::Core::TypingError<B> error, TypingErrorResolver<B> resolve);
  static Message::UserError explainTypingErrorImpl(const Type::Core::TypingError<B>& error);
};

} // namespace Torvane::Compile::Error
