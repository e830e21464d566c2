#include "Torvane/CommandLine.hpp"

#include <utility>

#include <CLI/CLI.hpp>

#include "Torvane/CommandLine/Help.hpp"
#include "Torvane/CommandLine/Parser.hpp"

namespace Torvane::CommandLine {

namespace {

// The command whose part of the command line was being parsed, for the
// usage line of an error.
std::pair<const CLI::App*, std::string> innermostCommand(const CLI::App& app) {
  const CLI::App* current = &app;
  std::string name = app.get_name();
  for (;;) {
    auto selected = current->get_subcommands();
    if (selected.empty()) return {current, name};
    current = selected.front();
    name += " " + current->get_name();
  }
}

} // namespace

std::variant<Options, ParserExit> parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLineParser parser;
  CLI::App& app = parser.app();
  // The parser takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return ParserExit{0, ParserExit::Stream::StandardOutput, app.help()};
  } catch (const CLI::ParseError& error) {
    auto [command, name] = innermostCommand(app);
    std::string message = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
      // The parser's own text lists the arguments last first.
      std::vector<std::string> unexpected = app.remaining(true);
      message = unexpected.size() == 1 ? "The following argument was not expected:"
                                       : "The following arguments were not expected:";
      for (const std::string& argument : unexpected) message += " " + argument;
    }
    std::string text = message + "\n\n" + Help::usageLine(*command, name);
    return ParserExit{1, ParserExit::Stream::StandardError, std::move(text)};
  }
  return parser.options();
}

} // namespace Torvane::CommandLine
