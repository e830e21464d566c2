/*
 * Supports boolean wrappers and their JSON decoding with non-empty list display, tag dispatch,
 * path rendering and uniformly worded failures. Decoding failures are thrown as JsonDecodeFailure
 * together with the path at which they arose. A failure text that already starts with a location
 * can be split back into path and reason.
 */
#include "Torvane/Expr/Boolean.hpp"

#include <string>

namespace Torvane::Expr::Boolean {

namespace detail {

void emptyBooleanWrapper(const char* what) {
  throw Torvane::Prelude::DeveloperError(std::string(what) + " built with no members");
}

// Needs at least one member: front() and begin() + 1 are undefined on an empty vector.
Shown showNonEmpty(const std::vector<Shown>& members) {
  std::vector<Shown> rest(members.begin() + 1, members.end());
  return Shown(members.front().str() + " :| " + Torvane::Prelude::showList(rest).str(), true);
}

std::string failedText(std::string_view context, std::string_view reason) {
  return "parsing " + std::string(context) + " failed, " + std::string(reason);
}

void fail(std::string_view context, std::string_view reason, const JsonPath& path) {
  throw JsonDecodeFailure(failedText(context, reason), path);
}

const Json& requireMember(std::string_view context, const Json& object, std::string_view key, const JsonPath& path) {
  const Json* member = object.member(key);
  if (!member) fail(context, "key \"" + std::string(key) + "\" not found", path);
  return *member;
}

// Returns the position of the tag in tags, so the order of that list must agree with the cases the
// caller selects by index. A missing tag is reported at the object itself, a non-string or unknown
// one at its "tag" key.
std::size_t readTag(std::string_view context, const Json& value, const std::vector<std::string_view>& tags,
                    const JsonPath& path) {
  if (value.kind() != Json::Kind::Object)
    throw JsonDecodeFailure(Torvane::Prelude::jsonTypeMismatch(context, "Object", value), path);
  const Json& tag = requireMember(context, value, "tag", path);
  if (tag.kind() != Json::Kind::String)
    throw JsonDecodeFailure(Torvane::Prelude::jsonTypeMismatch(context, "String", tag), path.key("tag"));
  const std::string& text = tag.asString();
  for (std::size_t i = 0; i < tags.size(); ++i)
    if (text == tags[i]) return i;
  std::string accepted;
  for (std::size_t i = 0; i < tags.size(); ++i) accepted += (i ? ", " : "") + std::string(tags[i]);
  fail(context, "expected tag field to be one of [" + accepted + "], but found tag " +
                    Torvane::Prelude::showString(text).str(),
       path.key("tag"));
}

} // namespace detail

std::string JsonPath::render() const {
  std::vector<const Step*> steps;
  // Steps link from the last one back to the root, so they are gathered innermost first and
  // written in reverse. An empty path gives "$".
  for (const Step* s = last_.get(); s; s = s->parent.get()) steps.push_back(s);
  std::string out = "$";
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) out += (*it)->text;
  return out;
}

namespace detail {

std::optional<std::pair<std::string, std::string>> splitLocatedFailure(const std::string& text) {
  static const std::string prefix = "Error in $";
  if (text.rfind(prefix, 0) != 0) return std::nullopt;
  // The first ": " after the prefix ends the path: "Error in $.a[1]: bad" gives ".a[1]" and "bad",
  // the path without its "$".
  std::size_t colon = text.find(": ", prefix.size());
  if (colon == std::string::npos) return std::nullopt;
  return std::pair{text.substr(prefix.size(), colon - prefix.size()), text.substr(colon + 2)};
}

} // namespace detail

} // namespace Torvane::Expr::Boolean
