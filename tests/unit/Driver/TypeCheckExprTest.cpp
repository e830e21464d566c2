// Checking one expression given as text against the standard library: the
// checked term that comes back, and each way the text can fail (lexing or
// parsing, elaboration, scoping, typing) as the compile error and message
// the user would see.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Load.hpp"

namespace Torvane {
namespace {

namespace fs = std::filesystem;
using Load::CheckedExpr;

// Every test gets a fresh user folder (named by TORVANE_PATH), so the
// standard library is installed and checked from its text on first use.
class TypeCheckExprTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (const char* old = std::getenv("TORVANE_PATH")) saved_ = old;
    folder_ = fs::temp_directory_path() / ("torvane-typecheckexpr-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ::setenv("TORVANE_PATH", (folder_ / ".torvane").c_str(), 1);
  }
  void TearDown() override {
    if (saved_)
      ::setenv("TORVANE_PATH", saved_->c_str(), 1);
    else
      ::unsetenv("TORVANE_PATH");
    fs::remove_all(folder_);
  }

  CheckedExpr check(const std::string& text) { return Load::parseAndTypeCheckExpr(logger_, text); }

  // The compile error that checking the text raises, with its message laid
  // out as the driver prints it.
  struct Failure {
    std::string constructor;
    std::string message;
  };
  Failure failure(const std::string& text) {
    try {
      check(text);
    } catch (const Compile::Error::CompileErrorException& e) {
      return Failure{std::string(Compile::Error::constructorName(e.error())),
                     Prelude::layoutAsText(Compile::Error::Message::prettyCompileError(e.error()))};
    }
    ADD_FAILURE() << "'" << text << "' was accepted";
    return {};
  }

  static std::string friendly(const CheckedExpr& e) {
    return Prelude::layoutAsText(Compile::Print::prettyFriendly(Compile::Prelude::WithContext(e, Compile::Prelude::Contexts::NamedBoundCtx())));
  }
  // The internal form on one line: every argument the checker inserted.
  static std::string verbose(const CheckedExpr& e) {
    return Prelude::layoutAsText(Prelude::flatten(Compile::Print::prettyVerbose(e)));
  }

  fs::path folder_;
  std::optional<std::string> saved_;
  Prelude::SilentBackend backend_;
  Prelude::Logger logger_{backend_, Prelude::NoDetail};
};

// The checked term comes back over the plain builtins: as the user wrote it
// once the inserted parts are hidden, and, in the internal form, with the
// types the checker worked out (literal defaults, instances found, the type
// a binder or a branch imposes). Elaboration may refer to the standard
// library (`forall x in`), so its declarations must be in the typing
// context.
TEST_F(TypeCheckExprTest, ClosedExpressionsCheckAndComeBackElaborated) {
  struct Case {
    std::string text;
    std::string friendly;
    std::string verbose;
  };
  const std::vector<Case> cases = {
      {"1 + 2", "1 + 2",
       "AddTC {Nat} {Nat} {Nat} {{addNat}} (FromNatTC {Nat} {{fromNatToNat}} 1 {{@0 ()}}) "
       "(FromNatTC {Nat} {{fromNatToNat}} 2 {{@0 ()}})"},
      {R"(\(x : Rat) -> x * 2)", R"(\(x : Rat) -> x * 2)",
       R"(\(x : Rat) -> MulTC {Rat} {Rat} {Rat} {{mulRat}} 𝓲0 (FromNatTC {Rat} {{fromNatToRat}} 2 {{@0 ()}}))"},
      {"if True then 1 else 2.5", "if True then 1 else 2.5",
       "if {Rat} True (FromNatTC {Rat} {{fromNatToRat}} 1 {{@0 ()}}) (FromRatTC {Rat} {{fromRatToRat}} 2.5)"},
      {"forall x in [1, 2] . x > 0", "forall x in [1, 2] . x > 0",
       R"(forallIn {Nat} {List} {{foldList}} {{mapList}} (\(x : Nat) -> GtTC {Nat} {Nat} {{gtNat}} 𝓲0 )"
       "(FromNatTC {Nat} {{fromNatToNat}} 0 {{@0 ()}})) (FromVecTC {@0 2} {List} {{vectorToList {@0 2}}} {Nat} "
       "(LVec2 {Nat} (FromNatTC {Nat} {{fromNatToNat}} 1 {{@0 ()}}) (FromNatTC {Nat} {{fromNatToNat}} 2 {{@0 ()}})))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CheckedExpr checked = check(c.text);
    EXPECT_EQ(friendly(checked), c.friendly);
    EXPECT_EQ(verbose(checked), c.verbose);
  }
}

// Each stage's failure is the compile error that stage raises, printed as
// the driver prints it. Whatever the reader (lexer, layout, parser) rejects
// is a raw parse error: its message alone, no "Error at"; an elaboration
// failure keeps its own kind and message. The scope check is closed: no
// declaration is in scope, not even the standard library's.
TEST_F(TypeCheckExprTest, FailuresAreTheDesignedCompileErrors) {
  struct Case {
    std::string text;
    std::string constructor;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"1 +", "ParseError", "Line 1, Column 4: expected an expression, found the end of the input"},
      {"1 + $", "ParseError", "Line 1, Column 5: unknown symbol '$'"},
      {"forall . True", "ParseError", "Line 1, Column 1: expected variable names after 'forall'"},
      {"1 <= 2 > 3", "ParseError",
       "Error at Line 1, Columns 1-10: cannot chain '<=' and '>'\nFix: split chained orders into a conjunction"},
      {"y + 1", "UnboundName", "Error at Line 1, Column 1: The name 'y' is not in scope"},
      {"vectorToList [True]", "UnboundName", "Error at Line 1, Columns 1-12: The name 'vectorToList' is not in scope"},
      {"True + False", "TypingError",
       "Error at Line 1, Column 6: unable to work out a valid type for the overloaded expression '(+)'.\n"
       "Type checking has deduced that it is of type:\n"
       "  Bool -> Bool -> ?2\n"
       "but '(+)' has only the following valid types:\n"
       "  Vector t1 n -> Vector t2 n -> Vector t3 n\n"
       "  Rat -> Rat -> Rat\n"
       "  Int -> Int -> Int\n"
       "  Nat -> Nat -> Nat"},
      // Longer than 80 columns, yet one line: a quoted term is never broken.
      // Its variables are named after their binders.
      {R"((\(x : Rat) -> x) 1 2)", "TypingError",
       R"(Error at Line 1, Columns 2-16: expected '\(x : Rat) -> x' to have something of type '?arg0 -> ?res' )"
       "but inferred type 'Rat'"},
      // A variable of the context applied as a function is named, too.
      {R"(\(x : Rat) -> x 1)", "TypingError",
       R"(Error at Line 1, Column 15: expected 'x' to have something of type '?arg0 -> ?res' but inferred type 'Rat')"},
      {R"(\x -> x)", "UnsolvedMetas",
       "Error at Line 1, Column 2: Unable to infer type of bound variable\nFix: add more type annotations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Failure f = failure(c.text);
    EXPECT_EQ(f.constructor, c.constructor);
    EXPECT_EQ(f.message, c.message);
  }
}

} // namespace
} // namespace Torvane
