/*
 * Turns the data exchanged during verification into printed, diagnostic and JSON forms, reads the
 * JSON back, and lists the network variables of a meta-network. The JSON readers mirror the
 * writers key by key and reject malformed input by throwing, so a reader and its writer have to
 * change together. Names that end up in paths are checked both while reading and again when a
 * query file name is built. For network variables, a state of per-name counters and variable
 * groups is handed from entry to entry, which makes the order of the walk decide the numbering. No
 * mutable state is kept between calls.
 */
#include "Torvane/Verify/Core.hpp"

#include <limits>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Misc.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Verify::Core {

namespace LE = Backend::Queries::LinearExpr;
namespace Var = Backend::Queries::Variable;
namespace JR = Torvane::Prelude::JsonReader;
namespace Res = Compile::Resource;
using Prelude::Doc;
using Prelude::Json;
using Prelude::JsonDecodeError;
using Prelude::Shown;

namespace {
// These names serve as context in the readers' failure texts; they are not written into the JSON.
constexpr std::string_view stepType = "Torvane.Verify.Core.VariableNormalisationStep";
constexpr std::string_view gaussianType = "Torvane.Verify.Core.GaussianVariableSolution(GaussianVariableSolution)";
constexpr std::string_view fmType = "Torvane.Verify.Core.FourierMotzkinVariableSolution(FMSolution)";
// Indexed by the position of the alternative in VariableNormalisationStep, both when showing or
// writing a step and when reading one: 0 is EliminateViaGaussian, 3 is Introduce. Reordering
// either list without the other would label steps with the wrong tag, and changing a text here
// breaks plans already written with it.
constexpr const char* stepTags[] = {"EliminateViaGaussian", "EliminateViaFourierMotzkin", "Reduce", "Introduce"};
} // namespace

Doc prettyGaussianVariableSolution(const GaussianVariableSolution& s) { return LE::prettySparseLinearExpr(s.solutionEquality()); }

Doc prettyVariableNormalisationStep(const VariableNormalisationStep& step) {
  return std::visit(
      [](const auto& s) -> Doc {
        using T = std::decay_t<decltype(s)>;
        // Taken before the branches because all four alternatives have a member called variable.
        // The last branch has no type test, so a fifth alternative with such a member would
        // compile and be printed as an Introduce.
        Doc var = Var::prettyMixedVariable(s.variable);
        if constexpr (std::is_same_v<T, EliminateViaGaussian>)
          return Prelude::hsep({Doc("EliminateGaussian["), var, Doc("="), prettyGaussianVariableSolution(s.solution), Doc("]")});
        else if constexpr (std::is_same_v<T, EliminateViaFourierMotzkin>)
          return Prelude::hsep({Doc("EliminateFourierMotzkin["), var, Doc("]")});
        else if constexpr (std::is_same_v<T, Reduce>) return Prelude::hsep({Doc("Reduce["), var, Doc("]")});
        else return Prelude::hsep({Doc("Introduce["), var, Doc("]")});
      },
      step);
}

Doc prettyVariableNormalisationSteps(const std::vector<VariableNormalisationStep>& steps) {
  std::vector<Doc> docs;
  for (const auto& s : steps) docs.push_back(prettyVariableNormalisationStep(s));
  return Prelude::prettyList(docs);
}

Shown showGaussianVariableSolution(const GaussianVariableSolution& s) {
  return Prelude::showRecord("GaussianVariableSolution", {{"solutionEquality", LE::showSparseLinearExpr(s.solutionEquality())}});
}

Shown showFourierMotzkinVariableSolution(const FourierMotzkinVariableSolution& s) {
  // Generic over the list so that lower and upper bounds go through the same code and keep their
  // stored order.
  auto bounds = [](const auto& as) { return Prelude::showListOf(as, [](const auto& a) { return LE::showAssertion(a); }); };
  return Prelude::showRecord("FMSolution", {{"lowerBounds", bounds(s.lowerBounds)}, {"upperBounds", bounds(s.upperBounds)}});
}

Shown showVariableNormalisationStep(const VariableNormalisationStep& step) {
  return std::visit(
      [&](const auto& s) -> Shown {
        using T = std::decay_t<decltype(s)>;
        // The index belongs to the alternative now held, so the diagnostic form and the JSON form
        // take their tag from the same table entry.
        const char* tag = stepTags[step.index()];
        Shown var = Var::showMixedVariable(s.variable);
        // The two eliminations show a second argument, their solution; the untested last branch
        // covers Reduce and Introduce, which have nothing but the variable.
        if constexpr (std::is_same_v<T, EliminateViaGaussian>)
          return Prelude::showCon(tag, {var, showGaussianVariableSolution(s.solution)});
        else if constexpr (std::is_same_v<T, EliminateViaFourierMotzkin>)
          return Prelude::showCon(tag, {var, showFourierMotzkinVariableSolution(s.solution)});
        else return Prelude::showCon(tag, {var});
      },
      step);
}

Json gaussianVariableSolutionToJson(const GaussianVariableSolution& s) {
  return Json::object({{"solutionEquality", LE::sparseLinearExprToJson(s.solutionEquality())}});
}

Json fourierMotzkinVariableSolutionToJson(const FourierMotzkinVariableSolution& s) {
  return Json::object({{"lowerBounds", LE::assertionsToJson(s.lowerBounds)}, {"upperBounds", LE::assertionsToJson(s.upperBounds)}});
}

Json variableNormalisationStepToJson(const VariableNormalisationStep& step) {
  // The visitor yields just the contents; the tag is added once afterwards. An elimination gives
  // an array of exactly two items, variable first, which is the length and order
  // variableNormalisationStepFromJson insists on.
  Json contents = std::visit(
      [](const auto& s) -> Json {
        using T = std::decay_t<decltype(s)>;
        Json var = Var::mixedVariableToJson(s.variable);
        if constexpr (std::is_same_v<T, EliminateViaGaussian>) return Json::array({var, gaussianVariableSolutionToJson(s.solution)});
        else if constexpr (std::is_same_v<T, EliminateViaFourierMotzkin>)
          return Json::array({var, fourierMotzkinVariableSolutionToJson(s.solution)});
        else return var;
      },
      step);
  return Json::object({{"tag", Json::string(stepTags[step.index()])}, {"contents", contents}});
}

Json variableNormalisationStepsToJson(const std::vector<VariableNormalisationStep>& steps) {
  return Var::listToJson(steps, [](const VariableNormalisationStep& s) { return variableNormalisationStepToJson(s); });
}

GaussianVariableSolution gaussianVariableSolutionFromJson(const Json& value) {
  JR::requireObject(value, gaussianType);
  // Each call wraps the expression in a new shared pointer, so solutions read separately do not
  // share storage, and comparing them falls through to the comparison of the expressions. The
  // variable type is spelled out because a Json argument gives the compiler nothing to deduce it
  // from.
  return GaussianVariableSolution{JR::readMember(value, "solutionEquality", gaussianType, [](const Json& j) {
    return LE::sparseLinearExprFromJson<Var::MixedVariable>(j);
  })};
}

FourierMotzkinVariableSolution fourierMotzkinVariableSolutionFromJson(const Json& value) {
  JR::requireObject(value, fmType);
  FourierMotzkinVariableSolution s;
  // Lower bounds are read first, so when both lists are malformed the failure concerns the lower
  // ones.
  s.lowerBounds = JR::readMember(value, "lowerBounds", fmType,
                                 [](const Json& j) { return LE::assertionsFromJson<Var::MixedVariable>(j); });
  s.upperBounds = JR::readMember(value, "upperBounds", fmType,
                                 [](const Json& j) { return LE::assertionsFromJson<Var::MixedVariable>(j); });
  return s;
}

// Checks run from the outside in: an object, a tag that is a string, a known tag, the presence of
// contents, and finally the contents in the shape that tag calls for. The first check that fails
// decides the message.
VariableNormalisationStep variableNormalisationStepFromJson(const Json& value) {
  JR::requireObject(value, stepType);
  const Json& tag = JR::requireMember(value, "tag", stepType);
  JR::requireKind(tag, Json::Kind::String, stepType, Prelude::JsonPath().key("tag"));
  const std::string& t = tag.asString();
  // 4 is one past the last tag and means that no tag matched. This value, the loop bound and the
  // tests on which below all assume the four entries of stepTags in their present order.
  std::size_t which = 4;
  for (std::size_t k = 0; k < 4; ++k)
    if (t == stepTags[k]) which = k;
  // failAt must not return here: with which still 4, the code below would take the test for 2 and
  // above and build an Introduce.
  if (which == 4)
    JR::failAt(Prelude::JsonPath().key("tag"),
               "parsing " + std::string(stepType) +
                   " failed, expected tag field to be one of [\"EliminateViaGaussian\",\"EliminateViaFourierMotzkin\","
                   "\"Reduce\",\"Introduce\"], but found tag \"" +
                   t + "\"");
  // Adds the tag to the context of later failures, as in
  // "Torvane.Verify.Core.VariableNormalisationStep(Reduce)".
  const std::string context = std::string(stepType) + "(" + t + ")";
  const Json& contents = JR::requireMember(value, "contents", context);
  // Failures inside the lambda are reported under the key "contents". The return type is written
  // out because the returns have different types, each converted to the variant.
  return JR::inKey("contents", [&]() -> VariableNormalisationStep {
    // Tags 2 and 3, Reduce and Introduce, store the variable directly as the contents, without an
    // array around it.
    if (which >= 2) {
      Var::MixedVariable v = Var::mixedVariableFromJson(contents);
      if (which == 2) return Reduce{std::move(v)};
      return Introduce{std::move(v)};
    }
    const auto& items = JR::requireArray(contents, context);
    // Longer arrays are refused as well as shorter ones: three items fail with "encountered an
    // Array of length 3" instead of having the third ignored. The check also has to come before
    // items[0] and items[1] are accessed.
    if (items.size() != 2)
      throw JsonDecodeError("parsing " + context + " failed, expected Array of length 2, but encountered an Array of length " +
                            std::to_string(items.size()));
    // Read ahead of the solution, so a bad variable at index 0 is reported before a bad solution
    // at index 1.
    Var::MixedVariable v = JR::inIndex(0, [&] { return Var::mixedVariableFromJson(items[0]); });
    if (which == 0)
      return EliminateViaGaussian{std::move(v),
                                  JR::inIndex(1, [&] { return gaussianVariableSolutionFromJson(items[1]); })};
    return EliminateViaFourierMotzkin{std::move(v),
                                      JR::inIndex(1, [&] { return fourierMotzkinVariableSolutionFromJson(items[1]); })};
  });
}

std::vector<VariableNormalisationStep> variableNormalisationStepsFromJson(const Json& value) {
  return JR::readList(value, [](const Json& j) { return variableNormalisationStepFromJson(j); });
}

// ---- Names that become parts of paths ----------------------------------------

bool isSafePathComponent(std::string_view name) {
  // As path components "." and ".." stand for the folder itself and its parent, not for a new
  // entry in it. Only these exact names are refused; "..a" passes this line.
  if (name.empty() || name == "." || name == "..") return false;
  // A "/" would split the name into several components, and a NUL would end it early wherever it
  // is handled as a C string.
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

namespace {
// Returns a clause without a prefix, so that checkSafePathComponent can put "Unsafe name: " in
// front and the JSON readers their own "parsing ... failed, ". The argument what says which kind
// of name it is, such as "property name".
std::string unsafeNameReason(std::string_view what, std::string_view name) {
  return "the " + std::string(what) + " " + Prelude::showString(name).str() +
         " cannot be used as a file name: it must not be empty, \".\" or \"..\", nor contain \"/\" or a NUL character";
}
} // namespace

// For names already in memory. The JSON readers call isSafePathComponent directly instead, since
// they have to raise a failure located at the offending key.
void checkSafePathComponent(std::string_view what, std::string_view name) {
  if (!isSafePathComponent(name)) throw Prelude::RunFailure("Unsafe name: " + unsafeNameReason(what, name));
}

std::optional<std::string> propertyAddressTooLong(const PropertyAddress& address) {
  // Sizes are in bytes, not characters, so a non-ASCII letter in UTF-8 counts more than once. Each
  // index adds one byte for "!" plus its decimal text: "p" with indices 0 and 12 takes 1 + 2 + 3 =
  // 6.
  std::size_t bytes = address.propertyName.size();
  for (std::int64_t i : address.propertyIndices) bytes += 1 + std::to_string(i).size();
  // The limit itself is allowed. It works out as 255 - 10 - 19 = 226 bytes, so 226 passes and 227
  // gives a reason.
  if (bytes <= maxPropertyAddressBytes) return std::nullopt;
  return "the name of property " + Prelude::showString(address.propertyName).str() +
         (address.propertyIndices.empty() ? std::string() : " with its indices") + " takes " + std::to_string(bytes) +
         " bytes, more than the " + std::to_string(maxPropertyAddressBytes) +
         " that leave room for the names of its files (a file name has at most " + std::to_string(maxFileNameBytes) +
         " bytes).\nFix: give the property a shorter name";
}

void checkPropertyAddressLength(const PropertyAddress& address) {
  // A value in the optional means the address is too long; an empty one means it fits.
  if (std::optional<std::string> reason = propertyAddressTooLong(address))
    throw Prelude::RunFailure("Property name too long: " + *reason);
}

// ---- Query results ----------------------------------------------------------------

bool queryResultTagIsSAT(const Json& json) {
  // The answer decides whether queryResultFromJson goes on to look at the contents: for UnSAT it
  // returns at once, so any contents present there are ignored.
  const std::string context(queryResultTypeName);
  JR::requireObject(json, context);
  const Json* tag = json.member("tag");
  // A missing tag and a tag of the wrong kind share this failure of the whole object, while an
  // unknown tag text further down is located at the key "tag". The pointer is tested first because
  // it is null when the key is absent.
  if (!tag || tag->kind() != Json::Kind::String)
    throw JsonDecodeError("parsing " + context +
                          " failed, expected an Object with a key \"tag\" holding one of [\"SAT\",\"UnSAT\"], but the "
                          "tag is " +
                          (tag ? "a " + std::string(tag->kindName()) : std::string("missing")));
  const std::string& name = tag->asString();
  // The comparison is exact, so "UNSAT", the spelling of the printed form, is not accepted as a
  // tag.
  if (name == "SAT") return true;
  if (name == "UnSAT") return false;
  // Relies on failAt not returning, as there is no result to give after it.
  JR::failAt(Prelude::JsonPath().key("tag"),
             "parsing " + context + " failed, expected tag field to be one of [\"SAT\",\"UnSAT\"], but found tag " +
                 Prelude::showString(name).str());
}

void queryResultMissingContents() {
  // Used when the key is absent. A "contents" that is present but null is not a failure:
  // queryResultFromJson takes it as a SAT without a witness.
  throw JsonDecodeError("parsing " + std::string(queryResultTypeName) + "(SAT) failed, key \"contents\" not found");
}

// ---- Variable assignments ----------------------------------------------------------

Doc prettyUserVariableAssignment(const UserVariableAssignment& a) {
  std::vector<Doc> entries;
  entries.reserve(a.assignment.size());
  // The dimensions are passed along with the value because the constant is a flat list of elements
  // and does not hold its own shape.
  for (const auto& [variable, value] : a.assignment)
    entries.push_back(Doc(variable.userVarName) + ":" + " " +
                      Var::prettyConstant(true, variable.userVarDimensions, value));
  return Prelude::vsep(entries);
}

Doc prettyNetworkVariableAssignment(const NetworkVariableAssignment& a) {
  std::vector<Doc> entries;
  entries.reserve(a.values.size());
  // The number after "x" is the position in the list, starting at 0, so three values print as x0,
  // x1 and x2. No network name appears, since the assignment holds values alone.
  for (std::size_t i = 0; i < a.values.size(); ++i)
    entries.push_back(Doc("x") + Prelude::pretty(static_cast<std::uint64_t>(i)) + ":" + " " +
                      Prelude::pretty(Syntax::printRational(a.values[i])));
  return Prelude::vsep(entries);
}

Json userVariableAssignmentToJson(const UserVariableAssignment& a) {
  // Pairs keep their stored order, and so do the values within each pair. Values are written as
  // rationals by the counterpart of the readRational used when reading.
  return Var::listToJson(a.assignment, [](const auto& pair) {
    return Json::array({Var::userVariableToJson(pair.first),
                        Var::listToJson(pair.second, [](const mpq_class& q) { return JR::rationalToJson(q); })});
  });
}

UserVariableAssignment userVariableAssignmentFromJson(const Json& json) {
  UserVariableAssignment a;
  a.assignment = JR::readList(json, [](const Json& item) {
    const auto& pair = JR::requireArray(item, "(,)");
    // Checked before either element is accessed; wrongPairLength must not return for any other
    // size.
    if (pair.size() != 2) LE::wrongPairLength(pair.size());
    Var::UserVariable v = JR::inIndex(0, [&] {
      // The name is checked inside the lambda for index 0, so a refusal is located at the key
      // "userVarName" within the first element of the pair, and it happens before any of the
      // values are read.
      Var::UserVariable u = Var::userVariableFromJson(pair[0]);
      // The values are later written to a file named after the variable.
      if (!isSafePathComponent(u.userVarName))
        JR::failAt(Prelude::JsonPath().key("userVarName"),
                   "parsing Torvane.Backend.Queries.Variable.UserVariable(UserVariable) failed, " +
                       unsafeNameReason("user variable name", u.userVarName));
      return u;
    });
    Var::Constant value =
        JR::inIndex(1, [&] { return JR::readList(pair[1], [](const Json& q) { return JR::readRational(q); }); });
    return std::pair<Var::UserVariable, Var::Constant>(std::move(v), std::move(value));
  });
  return a;
}

// ---- Property addresses and query file names ---------------------------------------

Doc prettyPropertyAddressList(const std::vector<PropertyAddress>& addresses) {
  std::vector<Doc> docs;
  docs.reserve(addresses.size());
  for (const PropertyAddress& a : addresses) docs.push_back(prettyPropertyAddress(a));
  return Prelude::prettyList(docs);
}

Shown showPropertyAddress(const PropertyAddress& address) {
  return Prelude::showRecord("PropertyAddress",
                             {{"propertyName", Prelude::showString(address.propertyName)},
                              {"propertyIndices", Prelude::showListOf(address.propertyIndices, Prelude::showInt)}});
}

Json propertyAddressToJson(const PropertyAddress& address) {
  // Indices are written in stored order, the order prettyPropertyAddress prints, not the reversed
  // order used in query file names.
  return Json::object(
      {{"propertyName", Json::string(address.propertyName)},
       {"propertyIndices", Var::listToJson(address.propertyIndices, [](std::int64_t i) { return Json::integer(i); })}});
}

PropertyAddress propertyAddressFromJson(const Json& json) {
  const std::string_view context = propertyAddressContext;
  JR::requireObject(json, context);
  PropertyAddress address;
  address.propertyName = JR::readMember(json, "propertyName", context, [](const Json& j) { return j.asString(); });
  // Done before the indices are read, so a refused name is reported first. The length of the
  // address is not part of this check; calculateQueryFileName tests it through
  // checkPropertyAddressLength.
  if (!isSafePathComponent(address.propertyName))
    JR::failAt(
        Prelude::JsonPath().key("propertyName"),
        "parsing " + std::string(context) + " failed, " + unsafeNameReason("property name", address.propertyName));
  address.propertyIndices =
      JR::readMember(json, "propertyIndices", context, [](const Json& j) { return JR::readInt64List(j); });
  return address;
}

std::vector<PropertyAddress> propertyAddressListFromJson(const Json& json) {
  return JR::readList(json, [](const Json& j) { return propertyAddressFromJson(j); });
}

// Both checks come before any text is built, the name first, so a long name containing "/" is
// reported for the slash. The length check counts indices in stored order, but reversing them does
// not change the total. At the limit, 226 bytes of address, "-query", a 19-digit number and ".txt"
// make 226 + 6 + 19 + 4 = 255.
std::string calculateQueryFileName(const PropertyAddress& address, std::int64_t queryNumber) {
  checkSafePathComponent("property name", address.propertyName);
  checkPropertyAddressLength(address);
  return address.propertyName + Prelude::showTensorIndices(address.propertyIndices) + "-query" +
         std::to_string(queryNumber) + ".txt";
}

// ---- Meta-network entries ----------------------------------------------------------

Doc prettyMetaNetworkEntry(const MetaNetworkEntry& e) {
  return Doc(e.metaNetworkEntryName) + ":" + Prelude::softline() + Res::prettyNetworkType(e.metaNetworkEntryType);
}

Shown showMetaNetworkEntry(const MetaNetworkEntry& e) {
  return Prelude::showRecord("MetaNetworkEntry",
                             {{"metaNetworkEntryName", Prelude::showString(e.metaNetworkEntryName)},
                              {"metaNetworkEntryType", Shown(Res::showNetworkType(e.metaNetworkEntryType, 0), true)},
                              {"metaNetworkEntryFilePath", Prelude::showString(e.metaNetworkEntryFilePath)}});
}

Json metaNetworkEntryToJson(const MetaNetworkEntry& e) {
  return Json::object({{"metaNetworkEntryName", Json::string(e.metaNetworkEntryName)},
                       {"metaNetworkEntryType", Res::networkTypeToJson(e.metaNetworkEntryType)},
                       {"metaNetworkEntryFilePath", Json::string(e.metaNetworkEntryFilePath)}});
}

MetaNetworkEntry metaNetworkEntryFromJson(const Json& json) {
  const std::string_view context = metaNetworkEntryContext;
  JR::requireObject(json, context);
  MetaNetworkEntry e;
  e.metaNetworkEntryName =
      JR::readMember(json, "metaNetworkEntryName", context, [](const Json& j) { return j.asString(); });
  // Fetched outside the try, so a missing key is reported by requireMember's own failure and does
  // not get the prefix added in the handler.
  const Json& type = JR::requireMember(json, "metaNetworkEntryType", context);
  try {
    // The path is handed over so that the type reader starts from this record's key when it
    // locates a failure.
    e.metaNetworkEntryType = Res::networkTypeFromJson(type, Prelude::JsonPath().key("metaNetworkEntryType"));
  } catch (const JsonDecodeError& failure) {
    // The type's own failure text, inside this record's.
    throw JsonDecodeError("parsing " + std::string(context) + " failed, " + failure.what());
  }
  e.metaNetworkEntryFilePath =
      JR::readMember(json, "metaNetworkEntryFilePath", context, [](const Json& j) { return j.asString(); });
  return e;
}

Json metaNetworkToJson(const MetaNetwork& entries) {
  // The order of the array matters: metaNetworkVariables numbers applications by position, so
  // reordering the entries of a written plan would renumber the variables.
  return Var::listToJson(entries, [](const MetaNetworkEntry& e) { return metaNetworkEntryToJson(e); });
}

MetaNetwork metaNetworkFromJson(const Json& json) {
  return JR::readList(json, [](const Json& j) { return metaNetworkEntryFromJson(j); });
}

namespace {
// The product of the dimensions from 1 (0 with a zero or negative
// dimension), the largest value when it would overflow: the dimensions of a
// plan read from a folder may be anything.
std::uint64_t elementCount(const std::vector<std::int64_t>& dims) {
  // Starting from 1 makes an empty list of dimensions, a scalar, count as one element.
  std::uint64_t n = 1;
  for (std::int64_t d : dims) {
    // Returns at once, so a zero or negative dimension gives 0 even after earlier dimensions have
    // already reached the largest value.
    if (d <= 0) return 0;
    // Dividing avoids performing the overflowing multiplication just to detect it. With n and d
    // both 2^32, the quotient is 2^32 - 1, n is greater, and the result is capped. Once capped, n
    // stays there for any later positive dimension: 1 multiplies it unchanged and larger ones cap
    // it again.
    if (n > std::numeric_limits<std::uint64_t>::max() / static_cast<std::uint64_t>(d))
      n = std::numeric_limits<std::uint64_t>::max();
    else n *= static_cast<std::uint64_t>(d);
  }
  return n;
}
} // namespace

MetaNetworkVariableState metaNetworkEntryVariables(bool elementVariables, const MetaNetworkEntry& e,
                                                   MetaNetworkVariableState state) {
  // These are references into the by-value parameter, so the updates below change the state that
  // is returned. Callers move their state in and must use the returned one.
  auto& [counts, groups] = state;
  const std::string& name = e.metaNetworkEntryName;
  auto found = counts.find(name);
  // The number of entries with this name handled so far, 0 for the first. Input and output
  // variables of the entry share it, which ties them to the same application.
  const std::int64_t application = found == counts.end() ? 0 : found->second;
  const auto& inputDims = e.metaNetworkEntryType.inputTensor.dimensions;
  const auto& outputDims = e.metaNetworkEntryType.outputTensor.dimensions;
  std::vector<Var::NetworkVariable> group;
  // Whole-tensor variables carry their dimensions and no element index; the element variables
  // below carry an index and empty dimensions.
  if (!elementVariables) {
    group.push_back(Var::NetworkVariable{name, application, inputDims, Prelude::InputOrOutput::Input, std::nullopt});
    group.push_back(Var::NetworkVariable{name, application, outputDims, Prelude::InputOrOutput::Output, std::nullopt});
  } else {
    // Inputs of dimensions 2 and 3 give six variables, indexed 0 to 5, and a zero dimension gives
    // none. The counts can be as large as the 64-bit maximum, so the total from
    // metaNetworkVariableCount has to be found acceptable before element variables are requested.
    const std::uint64_t inputs = elementCount(inputDims), outputs = elementCount(outputDims);
    for (std::uint64_t i = 0; i < inputs; ++i)
      group.push_back(
          Var::NetworkVariable{name, application, {}, Prelude::InputOrOutput::Input, static_cast<std::int64_t>(i)});
    for (std::uint64_t j = 0; j < outputs; ++j)
      group.push_back(
          Var::NetworkVariable{name, application, {}, Prelude::InputOrOutput::Output, static_cast<std::int64_t>(j)});
  }
  // Raised once per entry, not per variable, so the next entry with this name gets the following
  // application number.
  counts[name] = application + 1;
  groups.insert(groups.begin(), std::move(group));
  return state;
}

std::uint64_t metaNetworkVariableCount(const MetaNetwork& entries) {
  std::uint64_t count = 0;
  for (const MetaNetworkEntry& e : entries)
    for (const auto* dims : {&e.metaNetworkEntryType.inputTensor.dimensions, &e.metaNetworkEntryType.outputTensor.dimensions}) {
      // Uses the same elementCount as the listing, so the two agree: an entry with input
      // dimensions 2 and 2 and output dimension 3 adds 4 + 3 = 7.
      const std::uint64_t n = elementCount(*dims);
      // Compares with the room left, which cannot overflow itself. When count is at the maximum
      // the room is 0, so it stays there whatever is added.
      count = n > std::numeric_limits<std::uint64_t>::max() - count ? std::numeric_limits<std::uint64_t>::max() : count + n;
    }
  return count;
}

std::vector<Var::NetworkVariable> metaNetworkVariables(bool elementVariables, const MetaNetwork& entries) {
  MetaNetworkVariableState state;
  // For the entries f, g, f the last f becomes application 0 of its name and the first f
  // application 1, while g gets 0. The state is moved into each call and replaced by the result,
  // so the groups are not copied.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    state = metaNetworkEntryVariables(elementVariables, *it, std::move(state));
  // The groups are in entry order; the variables go out last entry first.
  std::vector<Var::NetworkVariable> result;
  // Reversing the groups restores the walk order: f, g, f come out as application 0 of f, then g,
  // then application 1 of f. Within a group the inputs still precede the outputs, because only the
  // groups are reversed.
  for (auto it = state.second.rbegin(); it != state.second.rend(); ++it)
    result.insert(result.end(), it->begin(), it->end());
  return result;
}

} // namespace Torvane::Verify::Core
