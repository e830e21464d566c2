#pragma once
// Documents: a Wadler-style pretty-printer (the document library every
// printer of the system builds on).
//
// A Doc is an immutable, shared tree. Concatenation (`+`) is cheap; the
// joining helpers (hsep, vsep, cat, ...) build one n-ary node, so a document
// of 100,000 parts is one node with 100,000 children. Layout walks the tree
// with an explicit work list and destruction is iterative (Rc), so neither
// depends on the C++ stack, however long or deep the document is.
//
// Layout (`layoutAsText`) uses the "pretty" strategy at the default page
// width of 80 columns (ribbon fraction 1.0): a `group` is laid out flat when
// its flat form, followed by the rest of the document up to the next line
// break, fits in the remaining width of the current line; otherwise its line
// breaks are kept. Widths are counted in Unicode code points. A line break
// that is followed by another line break or by the end of the document is
// not followed by indentation (no trailing blanks on empty lines).
//
// Texts given to `pretty` (and the implicit conversions from strings) may
// contain '\n': each one becomes a `line`, as in
//   pretty("a\nb") == pretty("a") + line() + pretty("b").
//
// Annotations: any copyable value (std::any) can be attached to a document
// with `annotate`. They never change the layout; `collectAnnotations` lists
// the annotations met in the chosen layout, `unAnnotate` drops them all and
// `docAnn` reads the annotation of an outermost annotation node.
#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Torvane/Prelude/Rc.hpp"

namespace Torvane::Prelude {

// The node kinds. `Group` is a choice between the flat and the broken form
// of its child; `FlatAlt` holds the broken form first and the flat form
// second; `Flat` lays its child out in the flat form, unconditionally.
enum class DocKind : std::uint8_t {
  Empty, Text, Line, FlatAlt, Cat, Nest, Group, Column, Nesting, Annotated, Unannotated, Flat
};
// What flattening a document does: nothing (already flat), something, or it
// cannot be flattened (it holds a hard line break).
enum class DocFlatKind : std::uint8_t { AlreadyFlat, Changes, NeverFlat };

namespace detail {
struct DocNode : RcObject {
  DocKind kind;
  DocFlatKind flat;
  DocNode(DocKind k, DocFlatKind f) : kind(k), flat(f) {}
};
} // namespace detail

class Doc {
public:
  using Kind = DocKind;
  using FlatKind = DocFlatKind;

  Doc() noexcept = default;
  // Text, with '\n' turned into `line` breaks.
  Doc(const char* text);
  Doc(std::string_view text);
  Doc(const std::string& text);

  Kind kind() const noexcept;
  bool isEmpty() const noexcept { return !node_; }
  FlatKind flatKind() const noexcept;

  Doc& operator+=(const Doc& other);

  // Internal representation, for the layout engine and the helpers.
  explicit Doc(Rc<const detail::DocNode> node) noexcept : node_(std::move(node)) {}
  const detail::DocNode* node() const noexcept { return node_.get(); }

private:
  Rc<const detail::DocNode> node_;
};

using Annotation = std::any;

namespace detail {

struct TextNode final : DocNode {
  std::string text;
  std::int64_t width; // in code points
  TextNode(std::string t, std::int64_t w)
      : DocNode(Doc::Kind::Text, Doc::FlatKind::AlreadyFlat), text(std::move(t)), width(w) {}
};

// Cat (n children), FlatAlt (broken, flat), Nest, Group, Annotated,
// Unannotated and Flat (one child).
struct ParentNode final : DocNode {
  std::vector<Doc> children;
  std::int64_t indent = 0; // Nest only
  Annotation annotation;   // Annotated only
  ParentNode(Doc::Kind k, Doc::FlatKind f, std::vector<Doc> c) : DocNode(k, f), children(std::move(c)) {}
};

// Column and Nesting: the document depends on the current column or the
// current nesting level.
struct FunctionNode final : DocNode {
  std::function<Doc(std::int64_t)> function;
  FunctionNode(Doc::Kind k, std::function<Doc(std::int64_t)> f)
      : DocNode(k, Doc::FlatKind::Changes), function(std::move(f)) {}
};

} // namespace detail

// ---- Basic documents -------------------------------------------------------

// Text, with '\n' turned into `line` breaks (the same as the implicit
// conversions).
Doc pretty(std::string_view text);
inline Doc pretty(const char* text) { return pretty(std::string_view(text)); }
inline Doc pretty(const std::string& text) { return pretty(std::string_view(text)); }
inline Doc pretty(const Doc& doc) { return doc; }
// Decimal numbers.
Doc pretty(std::int64_t n);
Doc pretty(std::uint64_t n);
template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char> && !std::same_as<I, std::int64_t> &&
           !std::same_as<I, std::uint64_t>)
Doc pretty(I n) {
  if constexpr (std::is_signed_v<I>) return pretty(static_cast<std::int64_t>(n));
  else return pretty(static_cast<std::uint64_t>(n));
}
// "True" / "False".
Doc pretty(bool b);

// A text that the caller guarantees holds no '\n'.
Doc unsafeTextWithoutNewlines(std::string_view text);

Doc space();
// n blanks (nothing when n <= 0).
Doc spaces(std::int64_t n);

// A line break; a blank when flattened by `group`.
Doc line();
// A line break; nothing when flattened by `group` (line' of the literature).
Doc lineBreak();
// A blank if the rest fits on the line, a line break otherwise.
Doc softline();
// A line break that is never flattened: a group holding one always breaks.
Doc hardline();
// `broken` normally, `flat` when flattened by an enclosing group.
Doc flatAlt(Doc broken, Doc flat);

// ---- Structure -------------------------------------------------------------

Doc operator+(const Doc& a, const Doc& b);
// Flat if it fits, broken otherwise.
Doc group(const Doc& doc);
// The flat form, whatever the page width: every break takes the form an
// enclosing group gives it when it fits (`line` a blank, `lineBreak`
// nothing), so the document stays on one line. A document holding a hard
// line break cannot be one line and is returned unchanged.
Doc flatten(const Doc& doc);
// Lines after the first are indented by i more columns (relative to the
// current nesting level).
Doc nest(std::int64_t i, const Doc& doc);
// Lines after the first start at the column where `doc` starts.
Doc align(const Doc& doc);
// align(nest(i, doc)).
Doc hang(std::int64_t i, const Doc& doc);
// hang(i, spaces(i) + doc).
Doc indent(std::int64_t i, const Doc& doc);
// A document that depends on the current column / nesting level.
Doc column(std::function<Doc(std::int64_t)> f);
Doc nesting(std::function<Doc(std::int64_t)> f);
// doc, then f applied to the width doc took.
Doc width(const Doc& doc, std::function<Doc(std::int64_t)> f);
// doc padded with blanks to at least n columns.
Doc fill(std::int64_t n, const Doc& doc);

// ---- Joining ---------------------------------------------------------------
// Each takes the documents in order. No documents give the empty document;
// one document is returned unchanged.

// Joins neighbours with `separator` between them.
Doc concatWith(const std::vector<Doc>& docs, const Doc& separator);
Doc hsep(const std::vector<Doc>& docs);    // one blank
Doc vsep(const std::vector<Doc>& docs);    // line
Doc fillSep(const std::vector<Doc>& docs); // softline
Doc sep(const std::vector<Doc>& docs);     // group(vsep)
Doc hcat(const std::vector<Doc>& docs);    // nothing
Doc vcat(const std::vector<Doc>& docs);    // lineBreak
Doc cat(const std::vector<Doc>& docs);     // group(vcat)
// Appends p to every document but the last.
std::vector<Doc> punctuate(const Doc& p, const std::vector<Doc>& docs);

// ---- Enclosing -------------------------------------------------------------

Doc enclose(const Doc& left, const Doc& right, const Doc& doc);
Doc parens(const Doc& doc);
Doc brackets(const Doc& doc);
Doc braces(const Doc& doc);
Doc squotes(const Doc& doc);
// 'text': how messages quote a name, a file or a value given as text.
Doc squoted(std::string_view text);
// left, the documents separated by sep (at the start of each line after
// the first when broken), right.
Doc encloseSep(const Doc& left, const Doc& right, const Doc& separator, const std::vector<Doc>& docs);
// "[a, b, c]" when it fits; otherwise "[ a", ", b", ", c ]" one per line.
Doc list(const std::vector<Doc>& docs);
// The same with parentheses.
Doc tupled(const std::vector<Doc>& docs);
// The library's list form of printed values: align(list(docs)).
Doc prettyList(const std::vector<Doc>& docs);

// ---- Annotations -----------------------------------------------------------

Doc annotate(Annotation annotation, const Doc& doc);
// The same document without any annotation.
Doc unAnnotate(const Doc& doc);
// The annotation of the outermost node, when that node is an annotation.
const Annotation* docAnn(const Doc& doc);

// ---- Layout ----------------------------------------------------------------

inline constexpr std::int64_t defaultPageWidth = 80;

// The document laid out at the default page width: lines joined by '\n',
// no '\n' after the last line, the empty document giving "".
std::string layoutAsText(const Doc& doc);
// The same at another page width.
std::string layoutAsText(const Doc& doc, std::int64_t pageWidth);
// The layout at the default page width, stopped as soon as more than
// `maxBytes` bytes of text are out: `text` is the start of the full layout
// (all of it when `complete`, else about `maxBytes` bytes or a little
// more), so laying out the start of a huge document costs about
// `maxBytes`, not the document's size.
struct PartialLayout {
  std::string text;
  bool complete = true;
};
PartialLayout layoutAsTextUpTo(const Doc& doc, std::size_t maxBytes);
// The annotations met in the layout of the document at the default page
// width, in the order in which their annotated parts begin.
std::vector<Annotation> collectAnnotations(const Doc& doc);

} // namespace Torvane::Prelude
