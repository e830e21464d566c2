/*
 * Lays out the help pages and usage lines that CLI11 asks for, wrapped to helpWidth columns. The
 * formatter's make_help collects the listed options and the commands, and twoColumns turns each
 * into a row whose description is wrapped by fillParagraph. Options in the hidden group are
 * filtered out by the same test in the usage line and in the option list, so the two agree. Widths
 * are counted in code points, not bytes.
 */
#include "Torvane/CommandLine/Help.hpp"

#include <sstream>
#include <vector>

namespace Torvane::CommandLine::Help {

namespace {

// The words are views into `text`, so they must not outlive the buffer behind it.
std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (at < text.size()) {
    while (at < text.size() && isBlank(text[at])) ++at;
    std::size_t start = at;
    while (at < text.size() && !isBlank(text[at])) ++at;
    // After trailing blanks the scan reaches the end with no word begun; the test keeps an empty
    // word out of the list.
    if (at > start) words.push_back(text.substr(start, at - start));
  }
  return words;
}

// Columns taken by a UTF-8 text (one per code point).
std::size_t columnsOf(std::string_view text) {
  std::size_t columns = 0;
  // Continuation bytes of UTF-8 have the form 10xxxxxx and are skipped, so a two-byte letter
  // counts as one column.
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  return columns;
}

bool isListed(const CLI::Option* option) { return option->get_group() != hiddenGroup; }

// "-s,--specification FILE", "-v,--version", "--logging ARG".
std::string optionLabel(const CLI::Option* option) {
  std::string label = option->get_name(false, true);
  // A flag takes no value and has type size 0, so it gets no placeholder.
  if (option->get_type_size() != 0 && !option->get_type_name().empty()) label += " " + option->get_type_name();
  return label;
}

// The shortest name of an option, for the usage line.
std::string shortestName(const CLI::Option* option) {
  if (!option->get_snames().empty()) return "-" + option->get_snames().front();
  return "--" + option->get_lnames().front();
}

constexpr std::size_t labelColumn = 2;
constexpr std::size_t descriptionColumn = 28;

// A label in the left column and a wrapped description beside it; a label
// too wide for its column puts the description on the following lines.
std::string twoColumns(const std::string& label, const std::string& description) {
  std::string out(labelColumn, ' ');
  out += label;
  std::string body = fillParagraph(description, descriptionColumn, helpWidth);
  if (body.empty()) return out + "\n";
  // At least one blank must separate label and description: a label of 25 columns still fits, as 2
  // + 25 + 1 = 28, while one of 26 moves the description to the next line.
  if (labelColumn + columnsOf(label) + 1 <= descriptionColumn) {
    out += std::string(descriptionColumn - labelColumn - columnsOf(label), ' ');
    // The first line of `body` begins with 28 blanks that the label and its padding already fill,
    // so they are cut; later lines keep theirs.
    out += body.substr(descriptionColumn);
  } else {
    out += "\n" + body;
  }
  return out;
}

std::string optionDescription(const CLI::Option* option) {
  std::string description = option->get_description();
  if (!option->get_default_str().empty()) description += " (default: " + option->get_default_str() + ")";
  return description;
}

class Formatter final : public CLI::FormatterBase {
public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override {
    std::ostringstream out;
    const bool isCommand = app->get_parent() != nullptr;
    // The program's description stands above the usage line, a command's below it.
    if (!isCommand && !app->get_description().empty())
      out << fillParagraph(app->get_description(), 0, helpWidth) << "\n";
    out << usageLine(*app, name);
    if (isCommand && !app->get_description().empty())
      out << "\n" << fillParagraph(app->get_description(), 0, helpWidth);

    auto options = app->get_options([](const CLI::Option* option) { return isListed(option); });
    if (!options.empty()) {
      out << "\nAvailable options:\n";
      for (const CLI::Option* option : options) out << twoColumns(optionLabel(option), optionDescription(option));
    }

    // The filter accepts every command; called without one, CLI11 would return just the commands
    // that were parsed.
    auto commands = app->get_subcommands([](const CLI::App*) { return true; });
    if (!commands.empty()) {
      out << "\nAvailable commands:\n";
      for (const CLI::App* command : commands) out << twoColumns(command->get_name(), command->get_description());
    }
    return out.str();
  }
};

} // namespace

std::string fillParagraph(std::string_view text, std::size_t indent, std::size_t width) {
  std::string out;
  std::size_t column = 0;
  for (std::string_view word : wordsOf(text)) {
    std::size_t wordColumns = columnsOf(word);
    // A line breaks only once it holds a word, so a word wider than the line is not preceded by an
    // empty one. At width 80 and column 70, a word of 9 columns still fits (70 + 1 + 9 = 80) and
    // one of 10 wraps.
    if (column > indent && column + 1 + wordColumns > width) {
      out += "\n";
      column = 0;
    }
    if (column == 0) {
      out += std::string(indent, ' ');
      column = indent;
    } else {
      out += " ";
      ++column;
    }
    out += word;
    column += wordColumns;
  }
  // Text without words gives an empty string, not a blank line; twoColumns relies on this to spot
  // a missing description.
  if (!out.empty()) out += "\n";
  return out;
}

std::string usageLine(const CLI::App& app, const std::string& name) {
  std::string usage = "Usage: " + name;
  bool optional = false;
  for (const CLI::Option* option : app.get_options([](const CLI::Option* o) { return isListed(o); })) {
    if (option->get_required()) {
      usage += " " + shortestName(option);
      if (option->get_type_size() != 0) usage += " " + option->get_type_name();
    } else {
      // Optional options are not named one by one; however many there are, they add a single
      // [OPTIONS].
      optional = true;
    }
  }
  if (optional) usage += " [OPTIONS]";
  if (!app.get_subcommands([](const CLI::App*) { return true; }).empty()) usage += " [COMMAND]";
  return usage + "\n";
}

std::shared_ptr<CLI::FormatterBase> helpFormatter() { return std::make_shared<Formatter>(); }

} // namespace Torvane::CommandLine::Help
