#pragma once
// The layout of help and usage texts for the command-line parser.
//
// Every help text, command description and the program header is shown as
// a filled paragraph: split into words at any white space and re-wrapped to
// the help width, so the line structure of the carried texts does not show.
// Options in the hidden group are accepted but never listed.
#include <memory>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace Torvane::CommandLine::Help {

// Options put in this group are accepted but shown in no help text.
inline const std::string hiddenGroup = "Hidden";

inline constexpr std::size_t helpWidth = 80;

// The words of `text` re-wrapped into lines of at most `width` columns
// (a longer word stands alone), each line indented by `indent` blanks.
std::string fillParagraph(std::string_view text, std::size_t indent, std::size_t width);

// "Usage: <name> ..." with the required listed options spelled out, followed
// by a line end.
std::string usageLine(const CLI::App& app, const std::string& name);

std::shared_ptr<CLI::FormatterBase> helpFormatter();

} // namespace Torvane::CommandLine::Help
