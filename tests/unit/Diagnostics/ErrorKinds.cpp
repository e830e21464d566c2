// Every kind of compile error a user can meet has a black-box case that
// shows its message; the kinds no user input reaches are listed here with
// the reason. A kind added to Compile/Error/Kinds.def fails this test until
// it gets a golden case or a place in the list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "Torvane/Compile/Error.hpp"

namespace {

namespace fs = std::filesystem;

struct Shown {
  std::string goldenCase;  // below tests/golden
  std::string phrase;      // a part of the message that only this kind prints
};

const std::map<std::string, Shown>& shownByGoldenCases() {
  static const std::map<std::string, Shown> table{
      {"ParseError", {"check/error-parse", "expected an expression"}},
      {"UnboundName", {"check/error-unbound-name", "is not in scope"}},
      {"DeclarationDeclarationShadowing",
       {"check/error-duplicate-declaration", "multiple declarations found with the name"}},
      {"DeclarationBoundShadowing", {"check/error-variable-shadows-declaration", "cannot re-use the name"}},
      {"TypingError", {"check/error-unification", "In particular"}},
      {"UnsolvedMetas", {"check/error-unsolved-meta", "Unable to infer type of bound variable"}},
      {"RelevantUseOfIrrelevantVariable", {"check/error-irrelevant-variable", "cannot use irrelevant variable"}},
      {"NetworkTypeIsNotAFunction", {"check/error-network-not-function", "as it is not a function"}},
      {"NetworkTypeIsNotOverTensors", {"check/error-network-not-over-tensors", "is not one of"}},
      {"NetworkTypeHasNonExplicitArguments", {"check/error-network-implicit-argument", "non-explicit argument"}},
      {"NetworkTypeHasUnsupportedElementType", {"check/error-network-element-type", "are not currently supported"}},
      {"DatasetTypeUnsupportedContainer",
       {"check/error-dataset-type", "Only the following types are allowed for datasets"}},
      {"DatasetTypeUnsupportedElement", {"check/error-dataset-element-type", "elements of an unsupported type"}},
      {"ParameterTypeUnsupported",
       {"check/error-parameter-type", "Only the following types are allowed for parameters"}},
      {"InferableParameterTypeUnsupported",
       {"check/error-inferable-parameter-type", "Inferable parameters must be of type 'Nat'."}},
      {"PropertyTypeUnsupported", {"check/error-property-type", "for 'property's"}},
      {"ResourceIOError", {"compile/error-network-missing-file", "exception occured when trying to read the file"}},
      {"NetworkFileInvalid", {"compile/error-network-not-onnx", "is not an ONNX model"}},
      {"NetworkFileShapeMismatch", {"compile/error-network-shape", "but the shape [5] in its declaration"}},
      {"UnsupportedAlternatingQuantifiers", {"compile/diagnose-alternating-not", "alternates with the outer"}},
      {"UnsupportedNonLinearConstraint", {"compile/diagnose-product", "a non-linear constraint"}},
      {"QuantifiedIfCondition", {"check-polarity/error-quantified-if", "cannot currently use quantifiers in `if`"}},
      {"UnsupportedNegatedOperation",
       {"loss/dl2-error-negated-function", "because it cannot be eliminated by pushing it inwards"}},
      {"AgdaNameClash", {"agda/error-name-clash", "would both be named"}},
      {"AgdaReservedName", {"agda/error-reserved-name", "is a reserved word there"}},
  };
  return table;
}

// The kinds no user input reaches today, and why.
const std::map<std::string, std::string>& unreachable() {
  static const std::string laterMode = "raised only by a mode that is not available yet";
  static const std::map<std::string, std::string> table{
      {"DevError", "a broken internal invariant"},
      {"InvalidPrunedName", laterMode + " (declaration pruning)"},
      {"UnresolvedHole", "nothing raises it: an unfilled hole is reported as an unsolved meta"},
      {"ResourceNotProvided", laterMode},
      {"UnsupportedResourceFormat", laterMode},
      {"UnableToParseResource", laterMode},
      {"DatasetVariableSizeTensor", laterMode + " (loading datasets)"},
      {"DatasetDimensionSizeMismatch", laterMode + " (loading datasets)"},
      {"DatasetDimensionsMismatch", laterMode + " (loading datasets)"},
      {"DatasetTypeMismatch", laterMode + " (loading datasets)"},
      {"DatasetInvalidIndex", laterMode + " (loading datasets)"},
      {"DatasetInvalidNat", laterMode + " (loading datasets)"},
      {"ParameterTypeVariableSizeIndex", laterMode + " (loading parameters)"},
      {"ParameterTypeInferableParameterIndex", laterMode + " (loading parameters)"},
      {"ParameterValueUnparsable", laterMode + " (loading parameters)"},
      {"ParameterValueInvalidIndex", laterMode + " (loading parameters)"},
      {"ParameterValueInvalidNat", laterMode + " (loading parameters)"},
      {"InferableParameterContradictory", laterMode + " (loading resources)"},
      {"InferableParameterUninferrable", laterMode + " (loading resources)"},
      {"NetworkTypeHasVariableSizeTensor", laterMode + " (loading networks)"},
      {"NetworkTypeHasImplicitSizeTensor", laterMode + " (loading networks)"},
      {"NoPropertiesFound", laterMode},
      {"UnsupportedInequality", laterMode},
      {"UnsupportedPolymorphicEquality",
       "the Agda backend monomorphises first, so no equality at a type variable reaches it from a specification "
       "(tests/unit/Agda raises it on a constructed term)"},
      {"NoNetworkUsedInProperty", laterMode},
      {"UnsupportedVariableType", laterMode},
      {"UnsupportedIfOperation", laterMode},
      {"DuplicateQuantifierNames", laterMode},
  };
  return table;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(ErrorKinds, EveryUserFacingKindHasAGoldenCaseShowingItsMessage) {
  const fs::path golden = fs::path(TORVANE_SOURCE_DIR) / "tests/golden";
  std::set<std::string> listed;
  for (std::string_view name : Torvane::Compile::Error::compileErrorKindNames()) {
    const std::string kind(name);
    SCOPED_TRACE(kind);
    const bool shown = shownByGoldenCases().count(kind) > 0;
    const bool unreached = unreachable().count(kind) > 0;
    EXPECT_TRUE(shown != unreached) << "list the kind once: with its golden case, or as unreachable";
    listed.insert(kind);
    if (!shown) continue;
    const Shown& s = shownByGoldenCases().at(kind);
    const fs::path dir = golden / s.goldenCase;
    ASSERT_TRUE(fs::exists(dir / "args")) << dir;
    EXPECT_EQ(readFile(dir / "expected.exit").substr(0, 1), "1");
    EXPECT_NE(readFile(dir / "expected.stderr").find(s.phrase), std::string::npos) << s.phrase;
  }
  // No entry names a kind that does not exist.
  for (const auto& [kind, s] : shownByGoldenCases()) EXPECT_TRUE(listed.count(kind)) << kind;
  for (const auto& [kind, why] : unreachable()) EXPECT_TRUE(listed.count(kind)) << kind;
}

} // namespace
