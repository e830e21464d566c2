#pragma once
// Raising a failure of the type checker as a compile error.
//
// The type checker runs over the builtin set of whichever typing system is
// in use; `mkTypingError` keeps that set's printing and standard-data
// capabilities with the failure, so that its message can print the set's
// builtins. Defined in TypingError.tpp and instantiated once per builtin set
// (TORVANE_INSTANTIATE_TYPING_ERROR).
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Type/Core.hpp"

namespace Torvane::Compile::Error {

template <class B>
CompileError mkTypingError(Type::Core::TypingError<B> error);

// The same for a failure whose parts are completed only when it is shown:
// `resolve` gives the failure as it is explained and printed.
template <class B>
using TypingErrorResolver = Type::Core::TypingError<B> (*)(const Type::Core::TypingError<B>&);
template <class B>
CompileError mkTypingError(Type::Core::TypingError<B> error, TypingErrorResolver<B> resolve);

namespace Message {

// The explanation of a typing failure (only the first of several failed or
// unsolved constraints is described). Raises a developer error when the
// failure breaks an earlier step's promise: an auxiliary constraint
// reported as failed or unsolved, or an operation type that is not a
// function type where one is instantiated.
template <class B>
UserError explainTypingError(const Type::Core::TypingError<B>& error);

} // namespace Message

} // namespace Torvane::Compile::Error
