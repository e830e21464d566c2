#pragma once
// The explanation of parse errors (Scope.cpp, with the messages of the
// scope and typing payloads declared in Compile/Error.hpp). The other
// phases' messages are defined with their payloads.
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Error/Message.hpp"

namespace Torvane::Compile::Error::Message::detail {

TorvaneError explainParseError(const Syntax::ParseError& error);

} // namespace Torvane::Compile::Error::Message::detail
