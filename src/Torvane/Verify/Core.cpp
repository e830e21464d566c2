/*
 * Converts rationals and property addresses to and from JSON, reads the tag of a query result, and
 * turns addresses into printed text and query file names. The readers share helpers that check a
 * value's kind, find a required key and build the path in an error message from the inside
 * outwards. Property names end up in paths, so one name check serves both the address reader,
 * which reports a decode error, and the file name builder, which throws a fatal error.
 */
#include "Torvane/Verify/Core.hpp"

#include <string>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Misc.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Verify::Core {

using Prelude::Doc;
using Prelude::Json;
using Prelude::JsonDecodeError;

// ---- Names that become parts of paths ----------------------------------------

bool isSafePathComponent(std::string_view name) {
  // These three names would stand for no entry, the folder itself or its parent. Longer runs of
  // dots such as "..." are ordinary names and pass.
  if (name.empty() || name == "." || name == "..") return false;
  // A slash would split the name into several path components, and a NUL would end the path early
  // once it is handed over as a C string.
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

namespace {
// Shared by checkSafePathComponent and propertyAddressFromJson, so that both give the same
// explanation although they throw different exception types.
std::string unsafeNameReason(std::string_view what, std::string_view name) {
  return "the " + std::string(what) + " " + Prelude::showString(name).str() +
         " cannot be used as a file name: it must not be empty, \".\" or \"..\", nor contain \"/\" or a NUL character";
}
} // namespace

void checkSafePathComponent(std::string_view what, std::string_view name) {
  if (!isSafePathComponent(name)) throw Prelude::FatalError("Unsafe name: " + unsafeNameReason(what, name));
}

// ---- JSON reading helpers -------------------------------------------------------

std::string addJsonPathStep(std::string_view step, const std::string& message) {
  // Array steps such as "[0]" follow the path directly, while member names need a dot.
  const std::string sep = !step.empty() && step.front() == '[' ? "" : ".";
  static const std::string located = "Error in $";
  // A message that already has a path gets the new step in front of it, because callers add steps
  // from the innermost value outwards. With step "a", "Error in $[0]: m" becomes "Error in $.a[0]:
  // m"; a plain "m" becomes "Error in $.a: m".
  if (message.rfind(located, 0) == 0) return located + sep + std::string(step) + message.substr(located.size());
  return located + sep + std::string(step) + ": " + message;
}

// The result is a reference, not a copy, so it must not be kept longer than `object`.
const Json& requiredMember(std::string_view context, const Json& object, std::string_view key) {
  const Json* value = object.member(key);
  if (!value)
    throw JsonDecodeError("parsing " + std::string(context) + " failed, key \"" + std::string(key) + "\" not found");
  return *value;
}

const std::vector<Json::Member>& expectObject(std::string_view context, const Json& value) {
  if (value.kind() != Json::Kind::Object) throw JsonDecodeError(Prelude::jsonTypeMismatch(context, "Object", value));
  return value.asObject();
}

const std::vector<Json>& expectArray(std::string_view context, const Json& value) {
  if (value.kind() != Json::Kind::Array) throw JsonDecodeError(Prelude::jsonTypeMismatch(context, "Array", value));
  return value.asArray();
}

Json rationalToJson(const mpq_class& r) {
  mpq_class c = r;
  // Canonical form makes the written pair unique: 2/4 is written as 1 and 2, and the denominator
  // is positive. The work is done on a copy because `r` is const.
  c.canonicalize();
  return Json::object({{"numerator", Json::integer(mpz_class(c.get_num()))},
                       {"denominator", Json::integer(mpz_class(c.get_den()))}});
}

mpq_class rationalFromJson(const Json& json) {
  constexpr std::string_view context = "Ratio";
  // Checked first so that a value of another kind is reported as a type mismatch and not as a
  // missing key.
  expectObject(context, json);
  const mpz_class num = atJsonPath("numerator", [&] { return requiredMember(context, json, "numerator").asInteger(); });
  const mpz_class den =
      atJsonPath("denominator", [&] { return requiredMember(context, json, "denominator").asInteger(); });
  // This must come before the rational is built and reduced, since GMP treats a zero denominator
  // as a division by zero.
  if (den == 0) throw JsonDecodeError("parsing " + std::string(context) + " failed, the denominator is zero");
  mpq_class r(num, den);
  // GMP arithmetic and comparison expect canonical values. The input need not be reduced: 6 over
  // -4 is accepted and becomes -3/2.
  r.canonicalize();
  return r;
}

// ---- Query results ----------------------------------------------------------------

bool queryResultTagIsSAT(const Json& json) {
  const std::string context(queryResultTypeName);
  const std::string expected = "an Object with a tag field holding one of [\"SAT\",\"UnSAT\"]";
  if (json.kind() != Json::Kind::Object) throw JsonDecodeError(Prelude::jsonTypeMismatch(context, "Object", json));
  const Json* tag = json.member("tag");
  // A missing tag and a tag of another kind share one message, which differs only in its last
  // words. Both are reported for the object itself, whereas an unknown tag text below is located
  // at the "tag" member.
  if (!tag || tag->kind() != Json::Kind::String)
    throw JsonDecodeError("parsing " + context + " failed, expected " + expected + ", but the tag is " +
                          (tag ? "a " + std::string(tag->kindName()) : std::string("missing")));
  const std::string& name = tag->asString();
  if (name == "SAT") return true;
  if (name == "UnSAT") return false;
  throw JsonDecodeError(addJsonPathStep("tag", "parsing " + context +
                                                   " failed, expected tag field to be one of [\"SAT\",\"UnSAT\"], "
                                                   "but found tag " +
                                                   Prelude::showString(name).str()));
}

// ---- Variable assignments ----------------------------------------------------------

Doc prettyNetworkVariableAssignment(const NetworkVariableAssignment& a) {
  std::vector<Doc> entries;
  entries.reserve(a.values.size());
  // The number in the printed name is the position in `values`, so the order of the vector decides
  // which value is shown as x0, x1 and so on.
  for (std::size_t i = 0; i < a.values.size(); ++i)
    entries.push_back(Doc("x") + Prelude::pretty(static_cast<std::uint64_t>(i)) + ":" + " " +
                      Prelude::pretty(Syntax::printRational(a.values[i])));
  return Prelude::vsep(entries);
}

// ---- Property addresses ------------------------------------------------------------

Doc prettyPropertyAddressList(const std::vector<PropertyAddress>& addresses) {
  std::vector<Doc> docs;
  docs.reserve(addresses.size());
  for (const PropertyAddress& a : addresses) docs.push_back(prettyPropertyAddress(a));
  return Prelude::prettyList(docs);
}

Prelude::Shown showPropertyAddress(const PropertyAddress& address) {
  return Prelude::showRecord("PropertyAddress",
                             {{"propertyName", Prelude::showString(address.propertyName)},
                              {"propertyIndices", Prelude::showListOf(address.propertyIndices, Prelude::showInt)}});
}

Json propertyAddressToJson(const PropertyAddress& address) {
  std::vector<Json> indices;
  indices.reserve(address.propertyIndices.size());
  for (std::int64_t i : address.propertyIndices) indices.push_back(Json::integer(i));
  return Json::object(
      {{"propertyName", Json::string(address.propertyName)}, {"propertyIndices", Json::array(std::move(indices))}});
}

namespace {
// A JSON number whose value is an integer within the signed 64-bit range
// (also when written with a fraction or an exponent, such as 3.0).
std::int64_t readInt64(const Json& json) {
  const std::string& text = json.numberText();
  mpq_class value;
  // The number's text is parsed exactly, without passing through a double, so large integers lose
  // no digits. A parse failure is turned into a decode error, the type the other readers here
  // throw.
  try {
    value = Prelude::readFloatAsRational(text);
  } catch (const Prelude::FatalError&) {
    throw JsonDecodeError("parsing Int failed, expected an integer, but found " + text);
  }
  // A denominator other than 1 means a fractional value: 3.0 is accepted as 3, while 2.5 is 5/2
  // and is refused. The range test has to precede get_si, which would silently cut off a larger
  // number.
  if (value.get_den() != 1 || !value.get_num().fits_slong_p())
    throw JsonDecodeError("parsing Int failed, expected an integer in range, but found " + text);
  return value.get_num().get_si();
}
} // namespace

PropertyAddress propertyAddressFromJson(const Json& json) {
  const std::string context(propertyAddressContext);
  expectObject(context, json);
  PropertyAddress address;
  // Both members are looked up before either is converted, so a missing "propertyIndices" is
  // reported ahead of a "propertyName" of the wrong kind.
  const Json& name = requiredMember(context, json, "propertyName");
  const Json& indices = requiredMember(context, json, "propertyIndices");
  address.propertyName = atJsonPath("propertyName", [&] { return name.asString(); });
  // The name is refused while reading, so an address from JSON already meets the condition that
  // calculateQueryFileName checks.
  if (!isSafePathComponent(address.propertyName))
    throw JsonDecodeError(addJsonPathStep(
        "propertyName", "parsing " + context + " failed, " + unsafeNameReason("property name", address.propertyName)));
  atJsonPath("propertyIndices", [&] {
    const auto& items = expectArray("[]", indices);
    // Each index is read under its own step inside "propertyIndices", so that an error can name
    // the exact element. An empty array is valid and gives an address without indices.
    for (std::size_t i = 0; i < items.size(); ++i)
      address.propertyIndices.push_back(
          atJsonPath("[" + std::to_string(i) + "]", [&] { return readInt64(items[i]); }));
    return 0;
  });
  return address;
}

Json propertyAddressListToJson(const std::vector<PropertyAddress>& addresses) {
  std::vector<Json> items;
  items.reserve(addresses.size());
  for (const PropertyAddress& a : addresses) items.push_back(propertyAddressToJson(a));
  return Json::array(std::move(items));
}

std::vector<PropertyAddress> propertyAddressListFromJson(const Json& json) {
  const auto& items = expectArray("[]", json);
  std::vector<PropertyAddress> result;
  result.reserve(items.size());
  // The order of the array is kept and duplicates are not removed.
  for (std::size_t i = 0; i < items.size(); ++i)
    result.push_back(atJsonPath("[" + std::to_string(i) + "]", [&] { return propertyAddressFromJson(items[i]); }));
  return result;
}

std::string calculateQueryFileName(const PropertyAddress& address, std::int64_t queryNumber) {
  // Repeated here because an address can also be built directly, without passing through the JSON
  // reader. It runs before any text is joined, so no file name is returned for a refused name.
  checkSafePathComponent("property name", address.propertyName);
  return address.propertyName + Prelude::showTensorIndices(address.propertyIndices) + "-query" +
         std::to_string(queryNumber) + ".txt";
}

} // namespace Torvane::Verify::Core
