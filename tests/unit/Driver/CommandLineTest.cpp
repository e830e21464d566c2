// The command line: option records for valid command lines, exit codes and
// messages for invalid ones.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "Torvane/CommandLine.hpp"

namespace Torvane::CommandLine {

// Readable records in test reports.
void PrintTo(const Options& options, std::ostream* out) { *out << showOptions(options); }

namespace {

using Backend::Prelude::DifferentiableLogicID;
using Backend::Prelude::ExplicitTorvane;
using Backend::Prelude::ITP;
using Backend::Prelude::QueryFormatID;
using Backend::Prelude::TypingSystem;
using Backend::Prelude::VerifierID;
using Compile::CompileOptions;
using Export::ExportOptions;
using Prelude::LoggingLevel;
using TypeCheck::TypeCheckOptions;
using Validate::ValidateOptions;
using Verify::VerifyOptions;

// Splits at spaces only and drops empty pieces, so "a  b" gives two words and an empty line gives
// none. There is no quoting, and a tab stays inside its word; arguments that contain blanks have
// to be passed as a list instead.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> result;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = line.find(' ', at);
    const std::size_t stop = end == std::string::npos ? line.size() : end;
    if (stop > at) result.push_back(line.substr(at, stop - at));
    at = stop + 1;
  }
  return result;
}

// Reports an unexpected exit with its text and carries on with default options. A test over many
// rows therefore reaches the remaining rows, and callers that need a command must check
// modeOptions before reading it.
Options parseOrFail(const std::vector<std::string>& arguments) {
  auto parsed = parseCommandLine(arguments);
  if (const auto* exit = std::get_if<ParserExit>(&parsed)) {
    ADD_FAILURE() << "parse failed: " << exit->text;
    return {};
  }
  return std::get<Options>(parsed);
}

// The mirror image for command lines that should end the program. A successful parse is reported
// with the options it produced, which shows what was wrongly accepted.
ParserExit exitOrFail(const std::vector<std::string>& arguments) {
  auto parsed = parseCommandLine(arguments);
  if (const auto* options = std::get_if<Options>(&parsed)) {
    ADD_FAILURE() << "parse succeeded: " << showOptions(*options);
    return {};
  }
  return std::get<ParserExit>(parsed);
}

// Leaving out the global options means the defaults, so a row in the tables names them only when
// its command line changes them.
Options withMode(ModeOptions mode, GlobalOptions global = defaultGlobalOptions) {
  return Options{std::move(global), std::move(mode)};
}

// Sets just the two required options and leaves the rest at their defaults. Tests for other
// targets start from this and overwrite the target.
CompileOptions compileAgda(std::string specification) {
  CompileOptions options;
  options.target = ITP::Agda;
  options.specification = std::move(specification);
  return options;
}

// The arguments are one string that words splits, so a row can hold only values without spaces.
struct ValidCase {
  std::string arguments;
  Options expected;
};

TEST(CommandLine, ValidCommandLinesGiveTheirRecords) {
  GlobalOptions maxDetail;
  maxDetail.loggingLevel = LoggingLevel::MaxDetail;
  GlobalOptions versionSet;
  versionSet.version = true;
  GlobalOptions redirected;
  // The three redirections get different values, so a mix-up between them cannot pass unnoticed.
  redirected.outFile = "out.txt";
  redirected.errFile = "err/e.txt";
  redirected.logFile = "l.txt";

  // Shared by two rows, the second of which repeats a network name and uses the long --json, so
  // both spellings must lead to the same record.
  CompileOptions everything;
  everything.target = QueryFormatID::VNNLibQueries;
  everything.specification = "s.trv";
  everything.declarationsToCompile = {"p", "q"};
  // The command line gives b:x before a:y. In the second row a:x comes first and is replaced by
  // the later a:y, leaving the same two entries.
  everything.networkLocations = {{"a", "y"}, {"b", "x"}};
  everything.datasetLocations = {{"d", "data.idx"}};
  everything.parameterValues = {{"eps", "0.1"}};
  everything.output = "out";
  everything.moduleName = "Foo.Bar";
  everything.verificationCache = "cache";
  everything.outputAsJSON = true;

  CompileOptions resourceEdges = compileAgda("s.trv");
  // Either side of the colon may be empty: ":model.onnx" has an empty name and "net:" an empty
  // location. The colon itself is required, as the invalid cases show.
  resourceEdges.networkLocations = {{"", "model.onnx"}, {"net", ""}};

  CompileOptions loss = compileAgda("s.trv");
  loss.target = DifferentiableLogicID::GodelLoss;
  CompileOptions explicitTarget = compileAgda("s.trv");
  explicitTarget.target = ExplicitTorvane{};
  // Makes sure that -j is accepted for this target as well as for the query format above.
  explicitTarget.outputAsJSON = true;

  VerifyOptions verify;
  verify.specification = "queries";
  verify.verifierID = VerifierID::Marabou;
  // The full variant starts as a copy of the minimal one, so the verifier set above carries over.
  VerifyOptions verifyFull = verify;
  verifyFull.specification = "s.trv";
  verifyFull.properties = {"b", "a"};
  verifyFull.parameterValues = {{"n", "3"}};
  verifyFull.verificationCache = "c";
  verifyFull.verifierLocation = "/opt/Marabou";

  // The target is not set here although the rows pass -t Agda, so the test relies on Agda being
  // the default of the record.
  ExportOptions exportOptions;
  exportOptions.verificationCache = "cache";
  ExportOptions exportFull = exportOptions;
  exportFull.output = "M.agda";
  exportFull.moduleName = "M";

  // An empty command line is valid and yields no command at all. Global options are accepted both
  // before and after the command. Since -v changes its meaning inside verify, one row uses it in
  // both places: the first sets the version flag and the second names the verifier.
  const std::vector<ValidCase> cases = {
      {"", Options{}},
      {"--logging MaxDetail check -s spec.trv", withMode(TypeCheckOptions{"spec.trv", TypingSystem::Standard}, maxDetail)},
      {"check -s spec.trv", withMode(TypeCheckOptions{"spec.trv", TypingSystem::Standard})},
      {"check -s spec.trv -t Polarity", withMode(TypeCheckOptions{"spec.trv", TypingSystem::Polarity})},
      {"check --typeSystem=Linearity --specification spec.trv",
       withMode(TypeCheckOptions{"spec.trv", TypingSystem::Linearity})},
      // Global options after the command's own options.
      {"check -s spec.trv --logging MaxDetail", withMode(TypeCheckOptions{"spec.trv", TypingSystem::Standard}, maxDetail)},
      {"compile -t Agda -s s.trv", withMode(compileAgda("s.trv"))},
      {"compile -t VNNLibQueries -s s.trv -e p -e q -n b:x -n a:y -d d:data.idx -p eps:0.1 -o out -m Foo.Bar "
       "-c cache -j",
       withMode(everything)},
      // The last occurrence of a name wins.
      {"compile -t VNNLibQueries -s s.trv -e p -e q -n a:x -n b:x -n a:y -d d:data.idx -p eps:0.1 -o out "
       "-m Foo.Bar -c cache --json",
       withMode(everything)},
      {"compile -t Agda -s s.trv --network :model.onnx --network net:", withMode(resourceEdges)},
      {"compile -t GodelLoss -s s.trv", withMode(loss)},
      {"compile -t Explicit -s s.trv -j", withMode(explicitTarget)},
      {"verify -s queries -v Marabou", withMode(verify)},
      {"verify -s s.trv -y b -y a -p n:3 -c c -v Marabou -l /opt/Marabou", withMode(verifyFull)},
      // Inside verify, -v is --verifier; before it, --version.
      {"-v verify -s queries -v Marabou", withMode(verify, versionSet)},
      {"validate -c cache", withMode(ValidateOptions{"cache"})},
      {"export -t Agda -c cache", withMode(exportOptions)},
      {"export -t Agda -c cache -o M.agda -m M", withMode(exportFull)},
      {"--redirect-stdout out.txt --redirect-stderr err/e.txt --redirect-logs l.txt", Options{redirected, {}}},
      {"--version compile -t Agda -s s.trv", withMode(compileAgda("s.trv"), versionSet)},
  };
  for (const ValidCase& c : cases) {
    // All rows fail at the same line, so the trace shows which command line was being read.
    SCOPED_TRACE("arguments: " + c.arguments);
    EXPECT_EQ(parseOrFail(words(c.arguments)), c.expected);
  }
}

TEST(CommandLine, StandardReadingAcceptsParenthesesAndBlanks) {
  // Passed as a list because words would cut " ( Marabou ) " into three arguments.
  auto verify = parseOrFail({"verify", "-s", "q", "-v", " ( Marabou ) "});
  // Stops here if parsing failed, because the default options then hold no command to read from.
  ASSERT_TRUE(verify.modeOptions);
  EXPECT_EQ(std::get<VerifyOptions>(*verify.modeOptions).verifierID, VerifierID::Marabou);
  // The same reading applies to the target of export. For compile the target goes through a
  // different reader, as its own error wording in the invalid cases shows.
  auto exported = parseOrFail({"export", "-t", "(Agda)", "-c", "c"});
  ASSERT_TRUE(exported.modeOptions);
  EXPECT_EQ(std::get<ExportOptions>(*exported.modeOptions).target, ITP::Agda);
}

// Holds only what varies between the rows; the exit code, the stream and the usage are the same
// for all and are checked in the loop.
struct InvalidCase {
  std::string arguments;
  // The first line of the error text; the usage follows.
  std::string message;
};

TEST(CommandLine, InvalidCommandLinesEndWithTheErrorAndTheUsage) {
  // Names must match exactly, including case, and a trailing tab is enough to spoil "Standard". A
  // mapping needs exactly one colon, so "net", "net:a:b" and "a::" are all refused. Single-valued
  // options may not be repeated, unlike -n or -e. Long options cannot be shortened, so --vers is
  // unknown, and after an unknown command everything that follows is reported with it.
  const std::vector<InvalidCase> cases = {
      {"--logging maxdetail", "--logging: cannot parse value 'maxdetail'"},
      {"check -s spec.trv -t standard", "--typeSystem: cannot parse value 'standard'"},
      {"check -s spec.trv -t Standard\t", "--typeSystem: cannot parse value 'Standard\t'"},
      {"compile -s spec.trv", "--target is required"},
      {"compile -t agda -s spec.trv", "--target: Could not parse 'target' value 'agda'"},
      {"compile -t Marabou_query_format -s s.trv", "--target: Could not parse 'target' value 'Marabou_query_format'"},
      {"compile -t Agda -s s.trv --network net", "--network: cannot parse value 'net'"},
      {"compile -t Agda -s s.trv --network net:a:b", "--network: cannot parse value 'net:a:b'"},
      {"compile -t Agda -s s.trv -d a::", "--dataset: cannot parse value 'a::'"},
      {"compile -t Agda -s s.trv -p x", "--parameter: cannot parse value 'x'"},
      {"compile -t Agda -s a.trv -s b.trv", "--specification: At Most 1 required but received 2"},
      {"--redirect-stdout a --redirect-stdout b", "--redirect-stdout: At Most 1 required but received 2"},
      {"--version --version", "--version: At Most 1 required but received 2"},
      {"--version=false", "version was given a disallowed flag override"},
      {"export -t Agda -c cache -s x", "The following arguments were not expected: -s x"},
      {"export -t Agda", "--cache is required"},
      {"export -t agda -c cache", "--target: cannot parse value 'agda'"},
      {"validate", "--cache is required"},
      {"verify -s queries", "--verifier is required"},
      {"verify -s queries -v marabou", "--verifier: cannot parse value 'marabou'"},
      {"typeCheck -s s.trv", "The following arguments were not expected: typeCheck -s s.trv"},
      {"--vers", "The following argument was not expected: --vers"},
      {"check -s a b", "The following argument was not expected: b"},
  };
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE("arguments: " + c.arguments);
    std::vector<std::string> arguments = c.arguments == "check -s spec.trv -t Standard\t"
                                             ? std::vector<std::string>{"check", "-s", "spec.trv", "-t", "Standard\t"}
                                             : words(c.arguments);
    ParserExit exit = exitOrFail(arguments);
    EXPECT_EQ(exit.exitCode, 1);
    EXPECT_EQ(exit.stream, ParserExit::Stream::StandardError);
    // Compares the first line alone, which keeps the rows free of the usage text that differs by
    // command.
    EXPECT_EQ(exit.text.substr(0, exit.text.find('\n')), c.message);
    // The empty line must stand between the message and the usage, so the search includes both
    // line ends.
    EXPECT_NE(exit.text.find("\n\nUsage: torvane"), std::string::npos) << exit.text;
  }
}

TEST(CommandLine, ErrorUsageNamesTheCommand) {
  // The error arises inside compile, so the usage shown is that of compile. The next case fails
  // before any command is known and gets the general one.
  EXPECT_EQ(exitOrFail(words("compile -s s.trv")).text,
            "--target is required\n\nUsage: torvane compile -t TARGET -s FILE [OPTIONS]\n");
  EXPECT_EQ(exitOrFail(words("--frobnicate")).text,
            "The following argument was not expected: --frobnicate\n\nUsage: torvane [OPTIONS] [COMMAND]\n");
}

TEST(CommandLine, HelpIsARequestWithCodeZeroOnStandardOutput) {
  // Help wins over other complaints: "compile -h" lacks its required options and "check -s x -h"
  // already has some, yet both count as requests for help.
  for (const char* arguments : {"--help", "-h", "compile -h", "verify --help", "check -s x -h"}) {
    SCOPED_TRACE(arguments);
    ParserExit exit = exitOrFail(words(arguments));
    EXPECT_EQ(exit.exitCode, 0);
    EXPECT_EQ(exit.stream, ParserExit::Stream::StandardOutput);
    EXPECT_NE(exit.text.find("Usage: torvane"), std::string::npos);
  }
  // Help asked for after a command describes that command, not the whole program.
  EXPECT_NE(exitOrFail(words("compile -h")).text.find("Usage: torvane compile"), std::string::npos);
}

TEST(CommandLine, ParsingKeepsNoStateBetweenCalls) {
  // The lambda is called on the spot to build the expected record with one network. Only the
  // command's options are compared here.
  EXPECT_EQ(parseOrFail(words("compile -t Agda -s a.trv -n x:1")).modeOptions,
            std::optional<ModeOptions>(withMode([] {
                                         CompileOptions o = compileAgda("a.trv");
                                         o.networkLocations = {{"x", "1"}};
                                         return o;
                                       }())
                                           .modeOptions));
  // The second call names no network, so the x:1 of the first call would show up here if the
  // parser kept its values between calls.
  EXPECT_EQ(parseOrFail(words("compile -t Agda -s b.trv")), withMode(compileAgda("b.trv")));
}

TEST(CommandLine, DerivedTextForm) {
  // The outer word names the command and the inner one the record type, so the two differ: Check
  // wraps TypeCheckOptions.
  EXPECT_EQ(showModeOptions(TypeCheckOptions{"s.trv", TypingSystem::Polarity}),
            "Check (TypeCheckOptions {specification = \"s.trv\", typingSystem = Polarity})");
  EXPECT_EQ(showModeOptions(ValidateOptions{"c"}), "Validate (ValidateOptions {verificationCache = \"c\"})");
  // One optional value is set and the other left out, so both forms appear: Just with a quoted
  // string, and Nothing.
  ExportOptions e;
  e.verificationCache = "c";
  e.moduleName = "M";
  EXPECT_EQ(showModeOptions(e), "Export (ExportOptions {target = Agda, verificationCache = \"c\", output = Nothing, "
                                "moduleName = Just \"M\"})");
  CompileOptions c = compileAgda("s.trv");
  c.target = QueryFormatID::MarabouQueries;
  // A filled mapping prints as a list of pairs after fromList, and the two empty ones as fromList
  // []. Lists of plain names use brackets alone.
  c.networkLocations = {{"n", "f.onnx"}};
  EXPECT_EQ(showModeOptions(c),
            "Compile (CompileOptions {target = MarabouQueries, specification = \"s.trv\", declarationsToCompile = [], "
            "networkLocations = fromList [(\"n\",\"f.onnx\")], datasetLocations = fromList [], parameterValues = "
            "fromList [], output = Nothing, moduleName = Nothing, verificationCache = Nothing, outputAsJSON = False})");
  // Spells out every global default, so a change to any of them fails here and not only in the
  // command line rows.
  EXPECT_EQ(showGlobalOptions(defaultGlobalOptions),
            "GlobalOptions {version = False, outFile = Nothing, errFile = Nothing, logFile = Nothing, loggingLevel = "
            "NoDetail}");
}

} // namespace
} // namespace Torvane::CommandLine
