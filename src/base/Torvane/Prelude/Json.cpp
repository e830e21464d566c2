#include "Torvane/Prelude/Json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <unordered_map>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

namespace Torvane::Prelude {

// ---- Values -------------------------------------------------------------------

namespace {

Rc<const Json::Node> leaf(Json::Kind kind, std::string text = {}) {
  auto* n = new Json::Node(kind);
  n->text = std::move(text);
  return Rc<const Json::Node>(n);
}

} // namespace

ShortestDigits shortestDigits(double d) noexcept {
  // The scientific form "d.ddde-07": its digits without the point and the
  // trailing zeros, and its exponent plus one.
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, std::fabs(d), std::chars_format::scientific).ptr;
  const char* e = std::find(static_cast<const char*>(text), end, 'e');
  ShortestDigits out;
  for (const char* c = text; c != e; ++c)
    if (*c != '.') out.buffer[out.count++] = *c;
  while (out.count > 1 && out.buffer[out.count - 1] == '0') --out.count;
  const char* exponent = e + 1;
  if (exponent != end && *exponent == '+') ++exponent;
  std::from_chars(exponent, end, out.exponent);
  out.exponent += 1;
  return out;
}

std::pair<std::string, int> decimalDigits(double d) {
  const ShortestDigits s = shortestDigits(d);
  return {std::string(s.digits()), s.exponent};
}

Json Json::boolean(bool b) {
  auto* n = new Node(Kind::Bool);
  n->boolean = b;
  return Json(Rc<const Node>(n));
}
Json Json::integer(std::int64_t n) { return Json(leaf(Kind::Number, std::to_string(n))); }
Json Json::integer(const mpz_class& n) { return Json(leaf(Kind::Number, n.get_str())); }
Json Json::rawNumber(std::string text) { return Json(leaf(Kind::Number, std::move(text))); }
Json Json::string(std::string utf8) { return Json(leaf(Kind::String, std::move(utf8))); }

Json Json::number(double d) {
  if (!std::isfinite(d)) return Json();
  if (d == 0) return Json(leaf(Kind::Number, "0"));
  auto [digits, e] = decimalDigits(d);
  std::string out = d < 0 ? "-" : "";
  const int n = static_cast<int>(digits.size());
  if (e >= n) {
    // Integral: plain digits.
    out += digits + std::string(static_cast<std::size_t>(e - n), '0');
  } else if (e < 0 || e > 7) {
    out += digits.substr(0, 1) + "." + (n > 1 ? digits.substr(1) : "0") + "e" + std::to_string(e - 1);
  } else if (e == 0) {
    out += "0." + digits;
  } else {
    out += digits.substr(0, static_cast<std::size_t>(e)) + "." + digits.substr(static_cast<std::size_t>(e));
  }
  return Json(leaf(Kind::Number, std::move(out)));
}

Json Json::array(std::vector<Json> items) {
  auto* n = new Node(Kind::Array);
  n->items = std::move(items);
  return Json(Rc<const Node>(n));
}

Json Json::object(std::vector<Member> members) {
  auto* n = new Node(Kind::Object);
  n->members = std::move(members);
  return Json(Rc<const Node>(n));
}

Json::Kind Json::kind() const noexcept { return node_ ? node_->kind : Kind::Null; }

std::string_view Json::kindName() const noexcept {
  switch (kind()) {
  case Kind::Null: return "Null";
  case Kind::Bool: return "Boolean";
  case Kind::Number: return "Number";
  case Kind::String: return "String";
  case Kind::Array: return "Array";
  case Kind::Object: return "Object";
  }
  return "Null";
}

std::string jsonTypeMismatch(std::string_view typeName, std::string_view expected, const Json& found) {
  return "parsing " + std::string(typeName) + " failed, expected " + std::string(expected) + ", but encountered " +
         std::string(found.kindName());
}

namespace {
[[noreturn]] void wrongKind(std::string_view type, std::string_view expected, const Json& found) {
  throw JsonDecodeError(jsonTypeMismatch(type, expected, found));
}
} // namespace

bool Json::asBool() const {
  if (kind() != Kind::Bool) wrongKind("Bool", "Boolean", *this);
  return node_->boolean;
}
const std::string& Json::numberText() const {
  if (kind() != Kind::Number) wrongKind("Number", "Number", *this);
  return node_->text;
}
std::int64_t Json::asInt64() const {
  const std::string& t = numberText();
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size())
    throw JsonDecodeError("parsing Int failed, expected an integer in range, but found " + t);
  return v;
}
mpz_class Json::asInteger() const {
  const std::string& t = numberText();
  mpz_class v;
  if (t.empty() || v.set_str(t, 10) != 0) throw JsonDecodeError("parsing Integer failed, expected an integer, but found " + t);
  return v;
}
double Json::asDouble() const { return std::strtod(numberText().c_str(), nullptr); }
const std::string& Json::asString() const {
  if (kind() != Kind::String) wrongKind("Text", "String", *this);
  return node_->text;
}
const std::vector<Json>& Json::asArray() const {
  if (kind() != Kind::Array) wrongKind("Array", "Array", *this);
  return node_->items;
}
const std::vector<Json::Member>& Json::asObject() const {
  if (kind() != Kind::Object) wrongKind("Object", "Object", *this);
  return node_->members;
}
const Json* Json::member(std::string_view key) const {
  if (kind() != Kind::Object) return nullptr;
  for (const Member& m : node_->members)
    if (m.first == key) return &m.second;
  return nullptr;
}

// ---- Writing ------------------------------------------------------------------

namespace {

// A string in quotes, escaped as the files have always been written: `"`
// and `\\` with a backslash, the control characters \b \t \n \f \r by
// name and the others as \u00XX (upper-case digits); every other byte,
// including those of multi-byte characters, as it is.
void appendQuoted(std::string& out, const std::string& s) {
  static constexpr char hexDigits[] = "0123456789ABCDEF";
  out += '"';
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != '"' && c != '\\') {
      out += ch;
      continue;
    }
    out += '\\';
    switch (c) {
    case '"': out += '"'; break;
    case '\\': out += '\\'; break;
    case '\b': out += 'b'; break;
    case '\t': out += 't'; break;
    case '\n': out += 'n'; break;
    case '\f': out += 'f'; break;
    case '\r': out += 'r'; break;
    default:
      out += "u00";
      out += hexDigits[c >> 4];
      out += hexDigits[c & 0xF];
    }
  }
  out += '"';
}

// Where the text of a shared array or object laid out at one depth starts
// in the output, and its length.
struct SharedText {
  std::size_t offset;
  std::size_t length;
};

struct NodeAtDepth {
  const void* node;
  std::size_t depth;
  bool operator==(const NodeAtDepth&) const = default;
};

struct NodeAtDepthHash {
  std::size_t operator()(const NodeAtDepth& k) const noexcept {
    return std::hash<const void*>()(k.node) ^ (k.depth * 0x9E3779B97F4A7C15ULL);
  }
};

} // namespace

std::string encodePrettyJson(const Json& value, const JsonLayout& layout) {
  const auto indent = static_cast<std::size_t>(layout.indent);
  const bool descending = layout.keyOrder == JsonLayout::KeyOrder::Descending;
  std::string out;

  // An open array or object: the members of an object are visited in the
  // order held in `order` from `orderStart` on.
  struct Frame {
    const Json::Node* node;
    std::size_t next;
    std::size_t orderStart;
    std::size_t textStart;
    bool shared;
  };
  std::vector<Frame> stack;
  std::vector<std::size_t> order;
  // A value held in several places of the tree (the same steps of several
  // queries) has the same text wherever it sits at the same depth: it is
  // laid out once and copied after that.
  std::unordered_map<NodeAtDepth, SharedText, NodeAtDepthHash> sharedTexts;

  auto newline = [&](std::size_t depth) {
    out += '\n';
    out.append(depth * indent, ' ');
  };

  auto start = [&](const Json& v) {
    switch (v.kind()) {
    case Json::Kind::Null: out += "null"; return;
    case Json::Kind::Bool: out += v.asBool() ? "true" : "false"; return;
    case Json::Kind::Number: out += v.numberText(); return;
    case Json::Kind::String: appendQuoted(out, v.asString()); return;
    case Json::Kind::Array:
    case Json::Kind::Object: break;
    }
    const Json::Node* node = v.node_.get();
    const bool isArray = node->kind == Json::Kind::Array;
    if (isArray ? node->items.empty() : node->members.empty()) {
      out += isArray ? "[]" : "{}";
      return;
    }
    const bool shared = node->useCount() > 1;
    if (shared) {
      auto found = sharedTexts.find(NodeAtDepth{node, stack.size()});
      if (found != sharedTexts.end()) {
        out.reserve(out.size() + found->second.length);
        out.append(out.data() + found->second.offset, found->second.length);
        return;
      }
    }
    const std::size_t orderStart = order.size();
    if (!isArray) {
      const auto& members = node->members;
      for (std::size_t i = 0; i < members.size(); ++i) order.push_back(i);
      auto before = [&](std::size_t a, std::size_t b) {
        return descending ? members[a].first > members[b].first : members[a].first < members[b].first;
      };
      auto first = order.begin() + static_cast<std::ptrdiff_t>(orderStart);
      if (members.size() <= 16) {
        // Insertion sort: stable, and no buffer for the few members of
        // most objects.
        for (auto it = first + 1; it != order.end(); ++it)
          for (auto j = it; j != first && before(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
      } else {
        std::stable_sort(first, order.end(), before);
      }
    }
    stack.push_back(Frame{node, 0, orderStart, out.size(), shared});
    out += isArray ? '[' : '{';
  };

  start(value);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const Json::Node* node = top.node;
    const bool isArray = node->kind == Json::Kind::Array;
    const std::size_t size = isArray ? node->items.size() : node->members.size();
    if (top.next == size) {
      const Frame done = top;
      stack.pop_back();
      order.resize(done.orderStart);
      newline(stack.size());
      out += isArray ? ']' : '}';
      if (done.shared)
        sharedTexts.emplace(NodeAtDepth{node, stack.size()}, SharedText{done.textStart, out.size() - done.textStart});
      continue;
    }
    if (top.next > 0) out += ',';
    newline(stack.size());
    const std::size_t i = top.next++;
    // `start` may grow the stack: `top` is not used after it.
    if (isArray) {
      start(node->items[i]);
    } else {
      const Json::Member& m = node->members[order[top.orderStart + i]];
      appendQuoted(out, m.first);
      out += ": ";
      start(m.second);
    }
  }
  return out;
}

// ---- Reading ------------------------------------------------------------------

namespace {

struct Builder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
  struct Frame {
    bool isObject;
    std::vector<Json> items;
    std::vector<Json::Member> members;
    std::string key;
  };
  std::vector<Frame> stack;
  Json root;
  // The texts of numbers parsed in their place as 0, by their position
  // among the document's numbers (see `parseJson`), in that order.
  const std::vector<std::pair<std::size_t, std::string>>* longNumbers = nullptr;
  std::size_t numbersSeen = 0;
  std::size_t nextLong = 0;

  bool add(Json v) {
    if (stack.empty()) {
      root = std::move(v);
    } else if (stack.back().isObject) {
      stack.back().members.emplace_back(std::move(stack.back().key), std::move(v));
    } else {
      stack.back().items.push_back(std::move(v));
    }
    return true;
  }
  bool Null() { return add(Json()); }
  bool Bool(bool b) { return add(Json::boolean(b)); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    const std::size_t position = numbersSeen++;
    if (longNumbers && nextLong < longNumbers->size() && (*longNumbers)[nextLong].first == position)
      return add(Json::rawNumber((*longNumbers)[nextLong++].second));
    return add(Json::rawNumber(std::string(s, n)));
  }
  bool String(const char* s, rapidjson::SizeType n, bool) { return add(Json::string(std::string(s, n))); }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    stack.back().key.assign(s, n);
    return true;
  }
  bool StartObject() {
    stack.push_back({true, {}, {}, {}});
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    Frame f = std::move(stack.back());
    stack.pop_back();
    return add(Json::object(std::move(f.members)));
  }
  bool StartArray() {
    stack.push_back({false, {}, {}, {}});
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    Frame f = std::move(stack.back());
    stack.pop_back();
    return add(Json::array(std::move(f.items)));
  }
};

} // namespace

namespace {

// Whether the text is one JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view t) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > start;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') ++i;
  else if (!digits()) return false;
  if (i < t.size() && t[i] == '.' && (++i, !digits())) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

// The text with every number longer than `longNumber` characters outside
// strings replaced by 0, and the replaced texts by their position among the
// document's numbers. The JSON reader refuses a number whose value is
// beyond the doubles (an integer of more than 308 digits) even when it
// hands numbers over as text, and the files written here hold exact
// integers of any size (the numerator of a rational).
constexpr std::size_t longNumber = 300;
std::string withoutLongNumbers(std::string_view text, std::vector<std::pair<std::size_t, std::string>>& replaced) {
  std::string out;
  out.reserve(text.size());
  std::size_t numbers = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (inString) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == '"') inString = false;
      ++i;
      continue;
    }
    if (c == '"') inString = true;
    if (c != '-' && (c < '0' || c > '9')) {
      out += c;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && (text[end] == '-' || text[end] == '+' || text[end] == '.' || text[end] == 'e' ||
                                 text[end] == 'E' || (text[end] >= '0' && text[end] <= '9')))
      ++end;
    const std::string_view token = text.substr(i, end - i);
    if (token.size() > longNumber && isJsonNumber(token)) {
      replaced.emplace_back(numbers, std::string(token));
      out += '0';
    } else {
      out += token;
    }
    ++numbers;
    i = end;
  }
  return out;
}

} // namespace

Json parseJson(std::string_view text) {
  std::string copy(text);
  rapidjson::Reader reader;
  Builder builder;
  constexpr unsigned flags =
      rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
  rapidjson::StringStream stream(copy.c_str());
  rapidjson::ParseResult ok = reader.Parse<flags>(stream, builder);
  std::vector<std::pair<std::size_t, std::string>> longNumbers;
  if (!ok && ok.Code() == rapidjson::kParseErrorNumberTooBig) {
    // Again, with the long numbers set aside (rare: the first parse costs
    // nothing extra for the files that have none).
    copy = withoutLongNumbers(text, longNumbers);
    builder = Builder();
    builder.longNumbers = &longNumbers;
    rapidjson::StringStream again(copy.c_str());
    ok = reader.Parse<flags>(again, builder);
  }
  if (!ok)
    throw JsonDecodeError(std::string("Error in $: ") + rapidjson::GetParseError_En(ok.Code()) + " (at offset " +
                          std::to_string(ok.Offset()) + ")");
  if (copy.size() != std::char_traits<char>::length(copy.c_str()))
    throw JsonDecodeError("Error in $: unexpected NUL character");
  return builder.root;
}

} // namespace Torvane::Prelude
