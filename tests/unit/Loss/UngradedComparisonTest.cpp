// Properties whose truth comparisons of naturals, integers or indices
// decide alone have no graded value: each place the loss typing system
// refuses is reported naming the comparison the user wrote, under every
// logic; a boolean parameter alone keeps the checker's message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Torvane/Backend/Prelude.hpp"
#include "Torvane/Compile.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Logging/Instance.hpp"

namespace {

using Torvane::Backend::Prelude::DifferentiableLogicID;

const std::string declarations =
    "@network\nf : Vector Rat 2 -> Vector Rat 3\n\n"
    "@dataset\nlabels : Vector Nat 4\n\n"
    "@dataset\nclasses : Vector (Index 3) 4\n\n"
    "@parameter\nk : Nat\n\n"
    "@parameter\nflag : Bool\n\n"
    "small : Nat -> Bool\nsmall n = n + 1 <= k\n\n";
// The line of the property's body: the declarations, then its annotation
// and its type.
const int bodyLine = 21;

// What compiling the property `p` under the logic writes on standard error
// (nothing when it compiles).
std::string errorOf(const std::string& type, const std::string& body, DifferentiableLogicID logic) {
  const auto dir = std::filesystem::temp_directory_path() / ("torvane-ungraded-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "spec.trv") << declarations << "@property\np : " << type << "\np = " << body << "\n";
  Torvane::Compile::CompileOptions options;
  options.target = logic;
  options.specification = (dir / "spec.trv").string();
  options.output = (dir / "out.txt").string();
  std::ostringstream log;
  testing::internal::CaptureStderr();
  try {
    Torvane::Compile::compile(Torvane::Prelude::LoggingSettings{log, Torvane::Prelude::NoDetail}, options);
  } catch (const Torvane::Prelude::ExitRequest&) {
  }
  std::string err = testing::internal::GetCapturedStderr();
  std::filesystem::remove_all(dir);
  return err;
}

struct Refused {
  const char* name;
  const char* type;
  const char* body;
  // The first line of the message, from its position on.
  std::string expected;
};

std::string at(int fromColumn, int toColumn, int line = bodyLine) {
  return "Error at Line " + std::to_string(line) + ", Columns " + std::to_string(fromColumn) + "-" +
         std::to_string(toColumn) + ": The truth of ";
}
const std::string alone = " values alone, which loss functions cannot grade: they translate comparisons of 'Rat' "
                          "values, and one of 'Nat', 'Int' or 'Index' values is a plain boolean.";

std::vector<Refused> refused() {
  return {
      {"closedInt", "Bool", "(2 : Int) > 1",
       at(5, 17) + "the property 'p' is decided by the comparison '>' of 'Int'" + alone},
      {"data", "Bool", "labels ! 0 * 2 == k",
       at(5, 23) + "the property 'p' is decided by the comparison '==' of 'Nat'" + alone},
      // Through connectives, a negation, a let, a conditional with a
      // literal branch, a function and an element of a foreach; the
      // comparison is named as written, not as negated.
      {"connectives", "Bool", "not (classes ! 0 < 2 => let n = labels ! 1 in if flag then small n else False)",
       at(10, 24) + "the property 'p' is decided by the comparison '<' of 'Index'" + alone},
      {"function", "Bool", "small (labels ! 2)",
       at(11, 20, 17) + "the property 'p' is decided by the comparison '<=' of 'Nat'" + alone},
      {"foreachElement", "Bool", "(foreach i . labels ! i == 0) ! 1",
       at(18, 32) + "the property 'p' is decided by the comparison '==' of 'Nat'" + alone},
      {"vectorOfProperties", "Vector Bool 4", "foreach i . classes ! i != 1",
       at(17, 32) + "the property 'p' is decided by the comparison '!=' of 'Index'" + alone},
      {"quantifiedRat", "Bool", "forall (x : Rat) . labels ! 0 < k",
       at(24, 37) + "the predicate of the 'forall' in 'p' is decided by the comparison '<' of 'Nat'" + alone},
      {"quantifiedVector", "Bool", "not (forall (x : Vector Rat 2) . classes ! 0 == 1 => k > 1)",
       at(38, 53) + "the predicate of the 'forall' in 'p' is decided by the comparison '==' of 'Index'" + alone},
      {"ifBranch", "Bool", "forall i . if labels ! i == 0 then f [0, 0] ! 0 >= 0 else labels ! i <= 2",
       at(63, 77) + "a branch of an 'if' in 'p' is decided by the comparison '<=' of 'Nat'" + alone +
           " The other branch is graded, and both branches of an 'if' must be the same kind."},
  };
}

class Ungraded : public testing::TestWithParam<DifferentiableLogicID> {};

TEST_P(Ungraded, NamesTheComparison) {
  for (const Refused& c : refused()) {
    const std::string err = errorOf(c.type, c.body, GetParam());
    EXPECT_EQ(err.substr(0, err.find('\n')), c.expected) << c.name;
  }
  // A boolean parameter decides `p` with no comparison: the checker's
  // message about the declaration.
  const std::string flag = errorOf("Bool", "flag", GetParam());
  EXPECT_NE(flag.find("unable to work out a valid type for the overloaded expression 'p'"), std::string::npos) << flag;
  // Beside a graded comparison, as a condition or folded by a quantifier
  // over indices, such comparisons compile.
  for (const char* body : {"labels ! 0 < k and f [0, 0] ! 0 > 0", "if small k then f [0, 0] ! 1 <= 1 else True",
                           "forall i . classes ! i == 2", "exists x in labels . x == k or f [0, 0] ! 2 >= 0"})
    EXPECT_EQ(errorOf("Bool", body, GetParam()), "") << body;
}

INSTANTIATE_TEST_SUITE_P(EveryLogic, Ungraded,
                         testing::Values(DifferentiableLogicID::TorvaneLoss, DifferentiableLogicID::DL2Loss,
                                         DifferentiableLogicID::GodelLoss, DifferentiableLogicID::LukasiewiczLoss,
                                         DifferentiableLogicID::ProductLoss, DifferentiableLogicID::YagerLoss),
                         [](const testing::TestParamInfo<DifferentiableLogicID>& info) {
                           return std::string(Torvane::Backend::Prelude::detail::EnumInfo<DifferentiableLogicID>::names
                                                  [static_cast<std::size_t>(info.param)]);
                         });

}  // namespace
