/*
 * Shared helpers for the boolean expression wrappers: text for non-empty member lists, and
 * failures for empty wrappers and for JSON whose tag is not accepted.
 */
#include "Torvane/Expr/Boolean.hpp"

#include <string>

namespace Torvane::Expr::Boolean {

namespace detail {

void emptyBooleanWrapper(const char* what) {
  throw Torvane::Prelude::DeveloperError(std::string(what) + " built with no members");
}

// Needs at least one member, since it takes the first one unchecked. A single member is followed
// by the form of an empty list.
Shown showNonEmpty(const std::vector<Shown>& members) {
  std::vector<Shown> rest(members.begin() + 1, members.end());
  return Shown(members.front().str() + " :| " + Torvane::Prelude::showList(rest).str(), true);
}

// Always throws; readTag ends in a call to it and has no return value of its own there.
void fail(std::string_view context, std::string_view reason, const JsonPath& path) {
  throw JsonLocatedError(path, failedText(context, reason));
}

// Returns the position of the tag in `tags`, so reordering that list changes what callers get.
std::size_t readTag(std::string_view context, const Json& value, const std::vector<std::string_view>& tags,
                    const JsonPath& path) {
  // Each check makes the next access possible: the value must be an object before its member is
  // read, and the tag a string before its text is.
  Torvane::Prelude::JsonReader::requireObject(value, context, path);
  const Json& tag = requireMember(context, value, "tag", path);
  Torvane::Prelude::JsonReader::requireKind(tag, Json::Kind::String, context, path.key("tag"));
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

} // namespace Torvane::Expr::Boolean
