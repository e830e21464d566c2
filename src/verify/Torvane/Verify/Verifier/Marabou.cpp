/*
 * Runs Marabou on one query and turns its printed answer into a result over the network variables.
 * invokeMarabou drives the rest: it refuses meta-networks that are not a single network, runs the
 * process, then picks the outcome by the sign of the status, and only status 0 leads to
 * parseMarabouOutput. The parser splits the text into views of the captured output, which
 * therefore has to outlive the parsing. Apart from a child killed by a signal, which is returned
 * as text, failures leave as a RunFailure.
 */
#include "Torvane/Verify/Verifier/Marabou.hpp"

#include <iostream>
#include <vector>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Misc.hpp"
#include "Torvane/Verify/Verifier/Process.hpp"

namespace Torvane::Verify::Verifier::Marabou {

using Torvane::Prelude::Doc;

namespace {

[[noreturn]] void failWith(const std::string& text) { throw Torvane::Prelude::RunFailure(text); }

[[noreturn]] void unexpectedOutput(const std::string& reason) {
  failWith("Unexpected output from Marabou... " + reason);
}

// The lines of the text: split at each line feed, a final one adding no
// empty line; carriage returns stay part of their line.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // Stopping at text.size() is what keeps a final line feed from adding a line: "sat\n" gives just
  // "sat", while "a\n\nb" gives "a", an empty line and "b".
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string_view strip(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

mpq_class readAssignmentLine(std::string_view line) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Splits at each '=' so that a malformed line shows in the count: "x0 = 1.5" gives the two parts
  // "x0" and "1.5", a line without the sign gives one, and "a=b=c" gives three. The name before
  // the sign is not checked or kept.
  while (true) {
    const std::size_t at = line.find('=', start);
    parts.push_back(strip(line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  if (parts.size() != 2)
    unexpectedOutput("could not split assignment line '" + std::string(line) + "' on '=' sign");
  try {
    return Torvane::Prelude::readFloatAsRational(parts[1]);
  } catch (const Torvane::Prelude::FatalError& e) {
    // The number reader's own words ("Invalid number"), as the verifier's
    // failure.
    failWith(e.what());
  }
}

} // namespace

std::string refusalMessage(const MetaNetwork& metaNetwork) {
  std::vector<std::string> names;
  for (const auto& entry : metaNetwork) names.push_back(entry.metaNetworkEntryName);
  // Networks are compared by entry name, not by file path. An empty meta-network has no duplicates
  // either, so it takes the first branch with no network listed.
  const auto duplicates = Torvane::Prelude::findDuplicates(names);
  std::vector<Doc> lines;
  Doc head = Doc("Error: Marabou currently doesn't support properties that involve") + " ";
  if (duplicates.empty()) {
    head = head + "multiple networks. This property involves:";
    for (const std::string& name : names) lines.push_back(Doc("the network") + " " + "'" + name + "'");
  } else {
    head = head + "multiple applications of the same network. This property applies:";
    for (const auto& [name, count] : duplicates)
      lines.push_back(Doc("the network") + " " + "'" + name + "'" + " " + Torvane::Prelude::pretty(count) + " " + "times");
  }
  return Torvane::Prelude::layoutAsText(head + Torvane::Prelude::hardline() +
                                        Torvane::Prelude::indent(2, Torvane::Prelude::concatWith(lines, Torvane::Prelude::hardline())));
}

std::string threwErrorMessage(std::string_view standardOutput, std::string_view commandLine) {
  using namespace Torvane::Prelude;
  // Quotes standard output because that is the stream whose text runProcess keeps; of standard
  // error it only counts the bytes.
  return layoutAsText(Doc("Marabou threw the following error:") + hardline() + indent(2, pretty(standardOutput)) +
                      hardline() + "when running the command:" + hardline() + indent(2, pretty(commandLine)));
}

std::string killedBySignalText(int signal) {
  return "Marabou was automatically killed by the OS with signal '" + std::to_string(signal) +
         "'.\nThe most common reason for this is an out-of-memory-error.";
}

QueryResult<NetworkVariableAssignment> parseMarabouOutput(std::string_view output) {
  const std::vector<std::string_view> lines = splitLines(output);
  // Takes the first line that equals one of the two words exactly, without stripping, so a word
  // inside a longer log line does not match. After "unsat" nothing further is read.
  std::size_t result = 0;
  while (result < lines.size() && lines[result] != "sat" && lines[result] != "unsat") ++result;
  if (result == lines.size()) unexpectedOutput("cannot find 'sat' or 'unsat'");
  if (lines[result] == "unsat") return QueryResult<NetworkVariableAssignment>::unsat();

  std::vector<std::string_view> rest;
  for (std::size_t i = result + 1; i < lines.size(); ++i)
    if (!lines[i].empty()) rest.push_back(lines[i]);
  // rest.size() stands for "not found", which also makes the loop keep the first occurrence of
  // each heading.
  std::size_t input = rest.size(), out = rest.size();
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (input == rest.size() && rest[i] == "Input assignment:") input = i;
    if (out == rest.size() && rest[i] == "Output:") out = i;
  }
  if (input == rest.size() || out == rest.size())
    unexpectedOutput("could not find strings 'Input assignment:' and 'Output:'");

  NetworkVariableAssignment assignment;
  // Values are stored in printed order, inputs before outputs, and since names are dropped, the
  // position is all that ties a value to its variable. Each remaining line must be an assignment;
  // if "Output:" came first, the second loop would meet "Input assignment:", find no '=' and fail.
  for (std::size_t i = input + 1; i < out; ++i) assignment.values.push_back(readAssignmentLine(rest[i]));
  for (std::size_t i = out + 1; i < rest.size(); ++i) assignment.values.push_back(readAssignmentLine(rest[i]));
  return QueryResult<NetworkVariableAssignment>::sat(std::move(assignment));
}

VerifierOutcome invokeMarabou(const std::string& executable, const MetaNetwork& metaNetwork,
                              const std::string& queryFile) {
  // Has to precede the call to front() below, which is undefined on an empty meta-network.
  if (metaNetwork.size() != 1) failWith(refusalMessage(metaNetwork));
  // runProcess applies executablePath again, which changes nothing the second time: "Marabou"
  // becomes "./Marabou" and then stays so. Doing it here lets the error text show the command as
  // it was run.
  const std::string program = Process::executablePath(executable);
  const std::string network = Process::argumentPath(metaNetwork.front().metaNetworkEntryFilePath);
  const std::string query = Process::argumentPath(queryFile);
  const Process::ProcessOutcome outcome = Process::runProcess(program, {network, query});
  // A negative status is the negated signal number, so -9 is reported as signal 9; a positive one
  // is the child's exit code.
  if (outcome.status < 0) return killedBySignalText(-outcome.status);
  if (outcome.status > 0) failWith(threwErrorMessage(outcome.standardOutput, program + " " + network + " " + query));
  return parseMarabouOutput(outcome.standardOutput);
}

const Verifier marabouVerifier{Core::VerifierID::Marabou, Torvane::Verify::QueryFormat::Core::QueryFormatID::MarabouQueries,
                               "Marabou", invokeMarabou};

} // namespace Torvane::Verify::Verifier::Marabou
