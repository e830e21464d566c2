// Help texts: every carried text appears (re-wrapped) in the help of its
// level, hidden options stay hidden, and lines fit the help width.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "Torvane/CommandLine.hpp"
#include "Torvane/CommandLine/Help.hpp"

namespace Torvane::CommandLine {
namespace {

// Help comes back from the parser as an exit with code 0 that carries the text. A normal parse
// result or another exit code records a failure and returns an empty string, so the caller's
// checks still run.
std::string helpOf(const std::vector<std::string>& arguments) {
  auto parsed = parseCommandLine(arguments);
  // The pointer is null when the parser returned something other than an exit.
  const auto* exit = std::get_if<ParserExit>(&parsed);
  if (exit == nullptr || exit->exitCode != 0) {
    ADD_FAILURE() << "no help";
    return {};
  }
  return exit->text;
}

// Words separated by single blanks, so that texts compare whatever the
// wrapping.
std::string normalised(const std::string& text) {
  // Extraction skips any run of blanks and line breaks, also at both ends, so "a  b\n c " becomes
  // "a b c".
  std::istringstream in(text);
  std::string word, result;
  while (in >> word) result += (result.empty() ? "" : " ") + word;
  return result;
}

// Looks for the text anywhere in the help after normalising both sides. An option and its
// description therefore match as one run of words, even when the help puts them in separate
// columns or breaks the line between them. On failure the original help is printed, with its
// layout.
void expectShown(const std::string& help, const std::string& text) {
  EXPECT_NE(normalised(help).find(normalised(text)), std::string::npos) << "missing: " << text << "\nin:\n" << help;
}

TEST(Help, TopLevelListsHeaderGlobalOptionsAndCommands) {
  const std::string help = helpOf({"--help"});
  // The header is compared without normalising, so its line break counts, and it must stand at the
  // very start.
  EXPECT_EQ(help.rfind("Torvane - a program for enforcing neural network specifications\n", 0), 0u) << help;
  expectShown(help, "-v,--version Show version information.");
  expectShown(help, "--logging ARG Sets the level of detail in the logs if the --log argument has been passed. "
                    "Supported options: NoDetail, MinDetail, MidDetail, MaxDetail (default: NoDetail)");
  expectShown(help, "check Type-check a .trv specification file.");
  expectShown(help, "compile Compile a .trv specification file.");
  expectShown(help, "verify Verify whether properties in a .trv specification file are true or false.");
  expectShown(help, "validate Validate a verification result to check whether it still holds.");
  expectShown(help, "export Export a.trv specification file to an interactive theorem prover.");
  // One word would show up in the name of a redirect option, the other in its description, so
  // neither part may leak into the help.
  for (const char* hidden : {"redirect", "Redirects"}) EXPECT_EQ(help.find(hidden), std::string::npos) << hidden;
  // Commands are listed in their order.
  EXPECT_LT(help.find("  check"), help.find("  compile"));
  // The two leading blanks aim at the entry in the command list rather than at the word inside a
  // sentence.
  EXPECT_LT(help.find("  compile"), help.find("  verify"));
  EXPECT_LT(help.find("  verify"), help.find("  validate"));
  EXPECT_LT(help.find("  validate"), help.find("  export"));
}

TEST(Help, CheckShowsTheTypingSystemsWithoutADefault) {
  const std::string help = helpOf({"check", "--help"});
  expectShown(help, "-s,--specification FILE The .trv file containing the specification.");
  expectShown(help,
              "-t,--typeSystem ARG Which typing system should be used. "
              "i) Standard - check whether the types written in the specification are consistent. "
              "ii) Polarity - check whether alternating quantifiers are used in the specification. "
              "iii) Linearity - check whether quantified variables are used linearly in the specification.");
  // The whole help of this command is searched, so no option in it may mention a default, unlike
  // --logging at the top level, whose text ends with one.
  EXPECT_EQ(help.find("default"), std::string::npos);
}

TEST(Help, CompileShowsEveryListedOptionAndHidesJson) {
  // The short flag is used here and the long one in the test before, so both spellings are
  // covered.
  const std::string help = helpOf({"compile", "-h"});
  expectShown(help, "Compile a .trv specification file.");
  // The names are compared as one text, so a target that is added, dropped or moved breaks this
  // check.
  expectShown(help, "-t,--target TARGET The target that the specification should be compiled to. Supported options: "
                    "TorvaneLoss, DL2Loss, GodelLoss, LukasiewiczLoss, ProductLoss, YagerLoss, STLLoss, "
                    "MarabouQueries, VNNLibQueries, Agda, Explicit.");
  expectShown(help, "-s,--specification FILE The .trv file containing the specification.");
  expectShown(help, "-e,--declaration NAME Declarations in the specification to include during compilation. Can be "
                    "provided multiple times. If not provided then all declarations in the specification will be "
                    "compiled.");
  // The double blanks inside the expected text do not matter, as they collapse on both sides.
  expectShown(help, "-n,--network NAME:FILE Provide the implementation of a network declared in the  specification. "
                    "Its value should consist of a colon-separated  pair of the name of the network in the "
                    "specification and a file  path. Can be provided multiple times.");
  expectShown(help, "-d,--dataset NAME:FILE Provide a dataset declared in the specification. Its value should  "
                    "consist of a colon-separated pair of the name of the dataset in  the specification and a file "
                    "path. Can be provided multiple times.");
  expectShown(help, "-p,--parameter NAME:VALUE Provide a value for a parameter referenced in the specification. Its "
                    "value  should consist of a colon-separated pair of the name of the  parameter in the "
                    "specification and its value. Can be provided multiple times.");
  expectShown(help, "-o,--output FILE Output location for compiled file(s). Defaults to stdout if not provided.");
  expectShown(help, "-m,--module-name MODULENAME Override the name of the exported ITP module. For example, "
                    "compiling with 'Foo.Bar' will result in the Agda module with the internal name "
                    "`Foo.Bar.agda`. If not provided then the name will default to the name of the output file.");
  // The blank at the end is dropped before the comparison, so the text matches with or without it.
  expectShown(help, "-c,--cache FILE The location of the verification cache  that can be used to check the "
                    "verification status  of the specification. Should be passed when compiling to an ITP. ");
  // The search is case-sensitive, so the lower-case form of an option name and the upper-case form
  // of a description each need a check.
  EXPECT_EQ(help.find("json"), std::string::npos);
  EXPECT_EQ(help.find("JSON"), std::string::npos);
}

TEST(Help, VerifyValidateAndExportShowTheirTexts) {
  const std::string verify = helpOf({"verify", "-h"});
  expectShown(verify, "-s,--specification FILE Either: i) a .trv file containing the specification or ii) a folder "
                      "containing the queries and verification plan generated bya previous call to `torvane "
                      "compile`.");
  expectShown(verify, "-y,--property NAME Property in the specification to verify. Can be provided multiple times. "
                      "If none provided then all properties in the specification will be verified.");
  // For these three options the opening words are enough, since the compile test compares the
  // longer texts.
  expectShown(verify, "-n,--network NAME:FILE Provide the implementation");
  expectShown(verify, "-d,--dataset NAME:FILE Provide a dataset");
  expectShown(verify, "-p,--parameter NAME:VALUE Provide a value");
  expectShown(verify, "-c,--cache FILE The location that the verification cache for the specification will be "
                      "generated. If not provided then no cache will be created.");
  // Within this command -v selects the verifier, while at the top level the same letter asks for
  // the version.
  expectShown(verify, "-v,--verifier VERIFIER Verifier to use. Supported options: Marabou");
  expectShown(verify, "-l,--verifier-location FILE Location of the executable for the verifier. If not provided "
                      "then Torvane will search for it in the PATH environment variable.");

  const std::string validate = helpOf({"validate", "-h"});
  expectShown(validate, "Validate a verification result to check whether it still holds.");
  expectShown(validate, "-c,--cache FILE The location of the verification cache to validate.  This is the folder "
                        "generated via the  `torvane verify` command.");

  const std::string exported = helpOf({"export", "-h"});
  expectShown(exported, "Export a.trv specification file to an interactive theorem prover.");
  expectShown(exported, "-t,--target TARGET The target to export to. Supported options: Agda");
  expectShown(exported, "-c,--cache FILE The location of the verification cache  that can be used to check the "
                        "verification status  of the specification. Should be passed when compiling to an ITP.");
  // These two are again compared by their opening words only; the compile test has them in full.
  expectShown(exported, "-o,--output FILE Output location");
  expectShown(exported, "-m,--module-name MODULENAME Override the name");
  // The dashes matter: the word "specification" does occur in the descriptions of this command,
  // but the option must not be offered.
  EXPECT_EQ(exported.find("--specification"), std::string::npos);
}

TEST(Help, LinesFitTheHelpWidth) {
  // The empty name stands for the top level. It is left out of the arguments below, because an
  // empty string would count as an argument of its own.
  for (const char* command : {"", "check", "compile", "verify", "validate", "export"}) {
    std::vector<std::string> arguments;
    if (*command != '\0') arguments.push_back(command);
    arguments.push_back("--help");
    std::istringstream in(helpOf(arguments));
    // Lines are checked as they come, without normalising, since the wrapping itself is under
    // test. A line of exactly the help width still passes, and the size counts bytes.
    std::string line;
    while (std::getline(in, line)) EXPECT_LE(line.size(), Help::helpWidth) << line;
  }
}

TEST(Help, FillParagraphRewrapsWords) {
  // The arguments after the text are the indent and the width. Line breaks and blank lines in the
  // input count as plain blanks, so three words end up on one line indented by 2.
  EXPECT_EQ(Help::fillParagraph("a  b\n\n  c", 2, 80), "  a b c\n");
  // "aaa bbb" is exactly 7 wide and still fits; adding " ccc" would make 11, so the last word
  // moves to the next line.
  EXPECT_EQ(Help::fillParagraph("aaa bbb ccc", 0, 7), "aaa bbb\nccc\n");
  // A word wider than the line is neither cut nor dropped: it gets a line of its own, and the line
  // after it is indented again.
  EXPECT_EQ(Help::fillParagraph("averyveryverylongword x", 1, 5), " averyveryverylongword\n x\n");
  // Without any word the result is empty, with no indent and no line break.
  EXPECT_EQ(Help::fillParagraph(" \n ", 0, 80), "");
}

} // namespace
} // namespace Torvane::CommandLine
