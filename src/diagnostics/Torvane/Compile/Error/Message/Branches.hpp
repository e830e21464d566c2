#pragma once
// The explanation of parse errors (Scope.cpp). The other kinds' messages
// are defined with their payloads, by their phases.
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Error/Message.hpp"

namespace Torvane::Compile::Error::Message::detail {

TorvaneError explainParseError(const Syntax::ParseError& error);

} // namespace Torvane::Compile::Error::Message::detail
