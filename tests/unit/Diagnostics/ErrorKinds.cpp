// Every kind of compile error a user can meet has a black-box case that
// shows its message. Each kind is listed once, with a phrase that only its
// message prints: either with the golden case that prints it, or as a kind
// no user input reaches, with the reason. The golden cases themselves decide
// which is true: a listed case must print its kind's phrase, and no golden
// case may print the phrase of a kind listed as unreachable. A kind added to
// Compile/Error/Kinds.def fails this test until it is listed.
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

// The table key is the kind's name, and the golden case is a directory holding at least args,
// expected.exit and expected.stderr. The phrase is compared after squeezed, so line breaks and
// indentation in the printed message do not matter, but case and punctuation do.
struct Shown {
  std::string goldenCase; // below tests/golden
  std::string phrase;     // a part of the message that only this kind prints
};

// Both fields are checked by NoGoldenCasePrintsAKindListedAsUnreachable: the reason must have
// words in it, and the phrase is searched for in the golden outputs.
struct Unreached {
  std::string phrase; // as above; empty only for a kind without fixed text
  std::string reason;
};

const std::map<std::string, Shown>& shownByGoldenCases() {
  // Built on the first call and then shared by reference, so the tests can loop over it without
  // copying. A map keeps one row for a key, so look for an existing row before adding a kind. Some
  // phrases quote values from their case, such as the shape [5] of NetworkFileShapeMismatch, and
  // must change together with that case's input.
  static const std::map<std::string, Shown> table{
      {"ParseError", {"check/error-parse", "expected an expression"}},
      {"InvalidPrunedName",
       {"explicit/unknown-declaration", "but no declaration exists with that name in the specification"}},
      {"UnboundName", {"check/error-unbound-name", "is not in scope"}},
      {"DeclarationDeclarationShadowing",
       {"check/error-duplicate-declaration", "multiple declarations found with the name"}},
      {"DeclarationBoundShadowing", {"check/error-variable-shadows-declaration", "cannot re-use the name"}},
      {"TypingError", {"check/error-unification", "but was found to be of type"}},
      {"UnsolvedMetas", {"check/error-unsolved-meta", "Unable to infer type of bound variable"}},
      {"ExpressionNestedTooDeeply",
       {"check/error-nested-too-deeply", "or binders). Fix: split it into smaller definitions"}},
      {"RelevantUseOfIrrelevantVariable", {"check/error-irrelevant-variable", "cannot use irrelevant variable"}},
      {"ResourceNotProvided", {"compile/error-missing-network", "provide it via the command line using"}},
      {"ResourceIOError", {"compile/error-network-missing-file", "exception occured when trying to read the file"}},
      {"UnsupportedResourceFormat",
       {"compile/resources-dataset-wrong-format", "is not currently supported by Torvane."}},
      {"UnableToParseResource", {"compile/resources-dataset-truncated", "Unable to parse the file"}},
      {"NetworkTypeIsNotAFunction", {"check/error-network-not-function", "as it is not a function"}},
      {"NetworkTypeIsNotOverTensors", {"check/error-network-not-over-tensors", "is not one of"}},
      {"NetworkTypeHasNonExplicitArguments", {"check/error-network-implicit-argument", "non-explicit argument"}},
      {"NetworkTypeHasUnsupportedElementType", {"check/error-network-element-type", "are not currently supported"}},
      {"DatasetTypeUnsupportedContainer",
       {"check/error-dataset-type", "Only the following types are allowed for datasets"}},
      {"DatasetTypeUnsupportedElement", {"check/error-dataset-element-type", "elements of an unsupported type"}},
      {"DatasetDimensionSizeMismatch", {"compile/resources-dataset-wrong-size", "Mismatch in the size of"}},
      {"DatasetInvalidIndex", {"compile/resources-dataset-invalid-index", "Expected elements of type 'Index"}},
      {"DatasetVariableSizeTensor", {"compile/resources-dataset-variable-size", "as the dimension size"}},
      {"DatasetDimensionsMismatch", {"compile/resources-dataset-wrong-dimensions", "Mismatch in the dimensions of"}},
      {"DatasetTypeMismatch", {"compile/resources-dataset-wrong-element-type", "but found elements of type"}},
      {"DatasetInvalidNat", {"compile/resources-dataset-negative-nat", "Expected elements of type 'Nat' but found value"}},
      {"DatasetTooManyEmptyRows", {"compile/resources-dataset-empty-rows", "empty rows, more than the"}},
      {"ParameterTypeUnsupported",
       {"check/error-parameter-type", "Only the following types are allowed for parameters"}},
      {"ParameterTypeVariableSizeIndex",
       {"compile/resources-parameter-variable-index", "type is not a known constant"}},
      {"ParameterTypeInferableParameterIndex",
       {"compile/resources-parameter-inferable-index", "The use of an inferable parameter for the size of an"}},
      {"ParameterValueUnparsable", {"compile/resources-parameter-unparsable", "could not be parsed as"}},
      {"ParameterValueInvalidIndex",
       {"compile/resources-parameter-index-too-large", "Expected something of type 'Index"}},
      {"ParameterValueInvalidNat", {"compile/resources-parameter-negative-nat", "Expected something of type 'Nat'"}},
      {"InferableParameterTypeUnsupported",
       {"check/error-inferable-parameter-type", "Inferable parameters must be of type 'Nat'."}},
      {"InferableParameterContradictory",
       {"compile/resources-inferable-contradictory", "Found contradictory values for inferable parameter"}},
      {"InferableParameterUninferrable", {"compile/resources-inferable-unused", "Unable to infer the value of"}},
      {"PropertyTypeUnsupported", {"check/error-property-type", "for 'property's"}},
      {"NetworkTypeHasVariableSizeTensor",
       {"compile/error-network-variable-size", "ensure that the size of the input tensor is constant."}},
      {"NetworkTypeHasImplicitSizeTensor",
       {"compile/error-network-inferable-size", "in the type of network declarations is not currently supported"}},
      {"NetworkFileInvalid", {"compile/error-network-not-onnx", "is not an ONNX model"}},
      {"NetworkFileShapeMismatch", {"compile/error-network-shape", "but the shape [5] in its declaration"}},
      {"NoPropertiesFound", {"compile/no-properties", "No properties found in file."}},
      {"UnsupportedInequality", {"compile/error-inequality", "which is not current supported by the"}},
      {"UnsupportedVariableType", {"compile/error-quantified-vector-of-index", "contains a quantified variable"}},
      {"UnsupportedAlternatingQuantifiers", {"compile/diagnose-alternating-not", "alternates with the outer"}},
      {"UnsupportedNonLinearConstraint", {"compile/diagnose-product", "a non-linear constraint"}},
      {"QuantifiedIfCondition", {"check-polarity/error-quantified-if", "cannot currently use quantifiers in `if`"}},
      {"UngradedComparison", {"loss/error-int-comparison", "values alone, which loss functions cannot grade"}},
      {"UnsupportedNegatedOperation",
       {"loss/dl2-error-negated-function", "because it cannot be eliminated by pushing it inwards"}},
      {"DuplicateQuantifierNames",
       {"compile/error-duplicate-quantifier-names", "contains multiple quantified variables with the name"}},
      {"DivisionByZero", {"compile/error-division-by-zero", "the property divides by the constant 0."}},
      {"VectorTooLongToUnfold", {"compile/error-huge-vector", "needs a vector of"}},
      {"NetworkOutputTooLargeToUnfold",
       {"compile/error-huge-network-output", "as a whole, and that output has more than the"}},
      {"QuantifiedIndexTooLargeToUnfold",
       {"compile/error-huge-finite-quantifier", "that compilation unfolds into separate cases."}},
      {"TooManyQueries", {"compile/error-huge-query-count", "that compilation writes for one property."}},
      {"TooManyConditionalCases",
       {"compile/error-huge-conditional-cases", "cases at the conditionals ('if', 'min', 'max') inside one of its"}},
      {"TooManyEliminationInequalities",
       {"compile/error-huge-elimination", "by more inequalities than compilation combines"}},
      {"QueryNumberBeyondDoubles",
       {"compile/error-query-number-beyond-doubles", "beyond the range of the floating-point numbers"}},
      {"PowerTooLargeToCompute",
       {"compile/error-power-too-large", "bits, more than compilation computes."}},
      {"PropertyNameTooLong",
       {"compile/error-property-name-too-long", "that leave room for the names of its files"}},
      {"PostulateUsedInProperty", {"compile/error-postulate-in-property", "which has no value, so the property"}},
      {"NaturalNumberTooLarge",
       {"compile/error-natural-number-too-large", "is larger than the largest natural number"}},
      {"AgdaNameClash", {"agda/error-name-clash", "would both be named"}},
      {"AgdaReservedName", {"agda/error-reserved-name", "is a reserved word there"}},
  };
  return table;
}

// The kinds no user input reaches today, and why.
const std::map<std::string, Unreached>& unreachable() {
  // A kind moves from here to the other table once a golden case prints it; a kind in both tables
  // fails EveryKindIsListedOnce. The empty phrase of DevError takes it out of the phrase searches,
  // since an empty string is found in every text.
  static const std::map<std::string, Unreached> table{
      {"DevError", {"", "a broken internal invariant, printed as the failing step words it"}},
      {"UnresolvedHole", {"could not be resolved", "nothing raises it: an unfilled hole is reported as an unsolved meta"}},
      {"UnsupportedPolymorphicEquality",
       {"is not currently supported when compiling to",
        "the Agda backend monomorphises first, so no equality at a type variable reaches it from a specification "
        "(tests/unit/Agda raises it on a constructed term)"}},
      {"NoNetworkUsedInProperty",
       {"does not contain any neural networks",
        "every assertion makes a meta-network partition, with no networks when it uses none, so the partitions of "
        "a property that is not decided trivially are never empty"}},
      {"UnsupportedIfOperation",
       {"Loss functions do not yet support compilation of",
        "nothing raises it: the loss-function translation handles `if`"}},
  };
  return table;
}

// A file that is missing or cannot be opened gives an empty string and raises nothing. Where that
// difference matters, the caller checks that the file exists first or looks for text that an empty
// string cannot contain.
std::string readFile(const fs::path& p) {
  // Binary mode keeps the bytes as they are on disk; squeezed later treats a carriage return as
  // white space.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs of white space as one space: the printer may break a phrase over
// lines.
std::string squeezed(const std::string& text) {
  std::string out;
  // Remembers that white space was seen but not yet written. It is written only once another
  // character follows, so white space at the end of the text is dropped.
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      space = true;
      continue;
    }
    // The check on out drops leading white space. For example, " a\n  b " writes a with nothing
    // before it, then one space and b for the whole run between them, and nothing for the last
    // space, which gives "a b".
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// The root comes from a macro that the build must define as a string literal, and every path to a
// golden case in these tests starts from it.
const fs::path& goldenRoot() {
  static const fs::path root = fs::path(TORVANE_SOURCE_DIR) / "tests/golden";
  return root;
}

// The expected standard output and error of every golden case, squeezed,
// by file path.
const std::map<fs::path, std::string>& goldenOutputs() {
  // The tree is walked and read once, on first use, and the tests share the result. Keeping the
  // text squeezed means that a search has to squeeze only its phrase.
  static const std::map<fs::path, std::string> outputs = [] {
    std::map<fs::path, std::string> found;
    // This iterator throws when the root directory does not exist, so a wrong source directory
    // ends the calling test with an exception and not with an empty map.
    for (const auto& entry : fs::recursive_directory_iterator(goldenRoot())) {
      const std::string name = entry.path().filename().string();
      // Both streams are kept, because a message counts as printed on either one. Other files of a
      // case, such as args and expected.exit, are passed over.
      if (entry.is_regular_file() && (name == "expected.stdout" || name == "expected.stderr"))
        found.emplace(entry.path(), squeezed(readFile(entry.path())));
    }
    return found;
  }();
  return outputs;
}

// The comparison runs both ways: each kind the compiler knows must have a row, and each row must
// name a kind the compiler knows.
TEST(ErrorKinds, EveryKindIsListedOnce) {
  std::set<std::string> kinds;
  for (std::string_view name : Torvane::Compile::Error::compileErrorKindNames()) {
    const std::string kind(name);
    // Collected here so that the loops after this one can look up the rows of both tables against
    // the full set of kinds.
    kinds.insert(kind);
    const bool shown = shownByGoldenCases().count(kind) > 0;
    const bool unreached = unreachable().count(kind) > 0;
    // The inequality acts as an exclusive or: it fails when neither table has the kind and also
    // when both do. As an expectation it lets the loop go on, so one run names every kind that is
    // wrongly listed.
    EXPECT_TRUE(shown != unreached) << kind << ": list the kind once, with its golden case or as unreachable";
  }
  // No entry names a kind that does not exist.
  for (const auto& [kind, s] : shownByGoldenCases()) EXPECT_TRUE(kinds.count(kind)) << kind;
  // A row left behind after its kind was renamed or removed fails here, with the stale name as the
  // message.
  for (const auto& [kind, u] : unreachable()) EXPECT_TRUE(kinds.count(kind)) << kind;
}

// For each row this checks that the case exists, that it is expected to fail, and that its
// expected error text holds the phrase. It reads the stored expectations and does not run the
// compiler. A failed assertion ends the test at that row, while a failed expectation goes on to
// the next.
TEST(ErrorKinds, EachListedGoldenCaseFailsPrintingItsKindsPhrase) {
  // Stops with one plain failure when no expected output was found, before the rows are checked
  // one by one.
  ASSERT_FALSE(goldenOutputs().empty());
  for (const auto& [kind, s] : shownByGoldenCases()) {
    SCOPED_TRACE(kind + " in " + s.goldenCase);
    const fs::path dir = goldenRoot() / s.goldenCase;
    // A mistyped case path is reported here as a missing directory entry, not further down as a
    // phrase that was not found.
    ASSERT_TRUE(fs::exists(dir / "args")) << dir;
    ASSERT_TRUE(fs::exists(dir / "expected.exit")) << "the case must fail";
    // Only the first character is compared, so a newline after the exit code does no harm. An
    // empty file gives an empty string here, which fails the comparison without throwing.
    EXPECT_EQ(readFile(dir / "expected.exit").substr(0, 1), "1");
    // An empty phrase would be found at position 0 of any text, and the search below would then
    // pass without showing anything.
    ASSERT_FALSE(s.phrase.empty());
    // Only standard error is searched, since that is where a failing case must print its message.
    // Both sides are squeezed, so a phrase that the printer broke over two lines still matches.
    EXPECT_NE(squeezed(readFile(dir / "expected.stderr")).find(squeezed(s.phrase)), std::string::npos) << s.phrase;
  }
}

// An exemption that a golden case contradicts fails: the kind is reachable
// and belongs with that case in the other table.
TEST(ErrorKinds, NoGoldenCasePrintsAKindListedAsUnreachable) {
  // Without outputs the searches below would find nothing and the test would pass without having
  // checked a single case.
  ASSERT_FALSE(goldenOutputs().empty());
  for (const auto& [kind, u] : unreachable()) {
    SCOPED_TRACE(kind);
    EXPECT_FALSE(u.reason.empty());
    // Such a phrase would match every output, so the kind is skipped instead of searched for. The
    // check on the name keeps other kinds from using this way out.
    if (u.phrase.empty()) {
      EXPECT_EQ(kind, "DevError") << "only a developer error has no fixed text";
      continue;
    }
    // The search covers the outputs of all golden cases, not just those named in the first table,
    // so a new case that reaches an exempted kind is noticed even if nobody lists it.
    for (const auto& [file, text] : goldenOutputs())
      EXPECT_EQ(text.find(squeezed(u.phrase)), std::string::npos) << file << " prints '" << u.phrase << "'";
  }
}

// A phrase printed by another kind's case would let one case stand for two
// kinds.
TEST(ErrorKinds, EachPhraseBelongsToOneKind) {
  // Maps each kind to its squeezed phrase, prepared once because every phrase is compared with
  // nearly every case below.
  std::map<std::string, std::string> phrases;
  for (const auto& [kind, s] : shownByGoldenCases()) phrases.emplace(kind, squeezed(s.phrase));
  // The phrases of unreachable kinds take part too, so a listed case may not print one of them
  // either. Empty ones are left out, as they would match every text.
  for (const auto& [kind, u] : unreachable())
    if (!u.phrase.empty()) phrases.emplace(kind, squeezed(u.phrase));
  for (const auto& [kind, s] : shownByGoldenCases()) {
    const std::string text = squeezed(readFile(goldenRoot() / s.goldenCase / "expected.stderr"));
    // Messages often share words, so a phrase must run on until it differs. "is not currently
    // supported by Torvane." and "is not currently supported when compiling to" have the same
    // beginning; cut down to "is not currently supported", either would be found in a case that
    // prints the other.
    for (const auto& [other, phrase] : phrases) {
      // The case must print its own kind's phrase, which
      // EachListedGoldenCaseFailsPrintingItsKindsPhrase checks.
      if (other == kind) continue;
      EXPECT_EQ(text.find(phrase), std::string::npos) << s.goldenCase << " prints " << other;
    }
  }
}

} // namespace
