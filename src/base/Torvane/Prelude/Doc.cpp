#include "Torvane/Prelude/Doc.hpp"

#include <algorithm>
#include <utility>

namespace Torvane::Prelude {

using detail::DocNode;
using detail::FunctionNode;
using detail::ParentNode;
using detail::TextNode;

// ---- Construction -----------------------------------------------------------

namespace {

std::int64_t codePointCount(std::string_view s) {
  std::int64_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

Doc::FlatKind combineFlat(Doc::FlatKind a, Doc::FlatKind b) {
  if (a == Doc::FlatKind::NeverFlat || b == Doc::FlatKind::NeverFlat) return Doc::FlatKind::NeverFlat;
  if (a == Doc::FlatKind::Changes || b == Doc::FlatKind::Changes) return Doc::FlatKind::Changes;
  return Doc::FlatKind::AlreadyFlat;
}

Doc makeParent(Doc::Kind kind, Doc::FlatKind flat, std::vector<Doc> children) {
  return Doc(Rc<const DocNode>(new ParentNode(kind, flat, std::move(children))));
}

// One n-ary concatenation of the non-empty documents given.
Doc makeCat(std::vector<Doc> parts) {
  std::erase_if(parts, [](const Doc& d) { return d.isEmpty(); });
  if (parts.empty()) return Doc();
  if (parts.size() == 1) return parts.front();
  Doc::FlatKind flat = Doc::FlatKind::AlreadyFlat;
  for (const Doc& d : parts) flat = combineFlat(flat, d.flatKind());
  return makeParent(Doc::Kind::Cat, flat, std::move(parts));
}

Doc makeFunction(Doc::Kind kind, std::function<Doc(std::int64_t)> f) {
  return Doc(Rc<const DocNode>(new FunctionNode(kind, std::move(f))));
}

const ParentNode& parent(const DocNode* n) { return *static_cast<const ParentNode*>(n); }

} // namespace

Doc unsafeTextWithoutNewlines(std::string_view text) {
  if (text.empty()) return Doc();
  return Doc(Rc<const DocNode>(new TextNode(std::string(text), codePointCount(text))));
}

Doc pretty(std::string_view text) {
  if (text.find('\n') == std::string_view::npos) return unsafeTextWithoutNewlines(text);
  std::vector<Doc> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(unsafeTextWithoutNewlines(text.substr(start)));
      break;
    }
    lines.push_back(unsafeTextWithoutNewlines(text.substr(start, end - start)));
    start = end + 1;
  }
  return vsep(lines);
}

Doc::Doc(const char* text) : Doc(pretty(std::string_view(text))) {}
Doc::Doc(std::string_view text) : Doc(pretty(text)) {}
Doc::Doc(const std::string& text) : Doc(pretty(std::string_view(text))) {}

Doc::Kind Doc::kind() const noexcept { return node_ ? node_->kind : Kind::Empty; }
Doc::FlatKind Doc::flatKind() const noexcept { return node_ ? node_->flat : FlatKind::AlreadyFlat; }

Doc& Doc::operator+=(const Doc& other) {
  *this = *this + other;
  return *this;
}

Doc pretty(std::int64_t n) { return unsafeTextWithoutNewlines(std::to_string(n)); }
Doc pretty(std::uint64_t n) { return unsafeTextWithoutNewlines(std::to_string(n)); }
Doc pretty(bool b) { return unsafeTextWithoutNewlines(b ? "True" : "False"); }

Doc space() { return unsafeTextWithoutNewlines(" "); }
Doc spaces(std::int64_t n) {
  if (n <= 0) return Doc();
  return unsafeTextWithoutNewlines(std::string(static_cast<std::size_t>(n), ' '));
}

Doc hardline() {
  return Doc(Rc<const DocNode>(new DocNode(Doc::Kind::Line, Doc::FlatKind::NeverFlat)));
}
Doc flatAlt(Doc broken, Doc flat) {
  return makeParent(Doc::Kind::FlatAlt, Doc::FlatKind::Changes, {std::move(broken), std::move(flat)});
}
Doc line() { return flatAlt(hardline(), space()); }
Doc lineBreak() { return flatAlt(hardline(), Doc()); }
Doc softline() { return group(line()); }

Doc operator+(const Doc& a, const Doc& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  return makeParent(Doc::Kind::Cat, combineFlat(a.flatKind(), b.flatKind()), {a, b});
}

Doc group(const Doc& doc) {
  // Grouping only matters for documents that change when flattened; a
  // group of a group decides exactly as the inner one does.
  if (doc.flatKind() != Doc::FlatKind::Changes || doc.kind() == Doc::Kind::Group) return doc;
  return makeParent(Doc::Kind::Group, Doc::FlatKind::Changes, {doc});
}

Doc flatten(const Doc& doc) {
  if (doc.flatKind() != Doc::FlatKind::Changes) return doc;
  return makeParent(Doc::Kind::Flat, Doc::FlatKind::AlreadyFlat, {doc});
}

Doc nest(std::int64_t i, const Doc& doc) {
  if (i == 0 || doc.isEmpty()) return doc;
  auto* node = new ParentNode(Doc::Kind::Nest, doc.flatKind(), {doc});
  node->indent = i;
  return Doc(Rc<const DocNode>(node));
}

Doc column(std::function<Doc(std::int64_t)> f) { return makeFunction(Doc::Kind::Column, std::move(f)); }
Doc nesting(std::function<Doc(std::int64_t)> f) { return makeFunction(Doc::Kind::Nesting, std::move(f)); }

Doc align(const Doc& doc) {
  return column([doc](std::int64_t k) { return nesting([doc, k](std::int64_t i) { return nest(k - i, doc); }); });
}
Doc hang(std::int64_t i, const Doc& doc) { return align(nest(i, doc)); }
Doc indent(std::int64_t i, const Doc& doc) { return hang(i, spaces(i) + doc); }

Doc width(const Doc& doc, std::function<Doc(std::int64_t)> f) {
  return column([doc, f = std::move(f)](std::int64_t start) {
    return doc + column([start, f](std::int64_t end) { return f(end - start); });
  });
}
Doc fill(std::int64_t n, const Doc& doc) {
  return width(doc, [n](std::int64_t w) { return spaces(n - w); });
}

// ---- Joining ----------------------------------------------------------------

Doc concatWith(const std::vector<Doc>& docs, const Doc& separator) {
  if (docs.empty()) return Doc();
  if (docs.size() == 1) return docs.front();
  std::vector<Doc> parts;
  parts.reserve(docs.size() * 2 - 1);
  for (std::size_t i = 0; i < docs.size(); ++i) {
    if (i > 0) parts.push_back(separator);
    parts.push_back(docs[i]);
  }
  return makeCat(std::move(parts));
}

Doc hsep(const std::vector<Doc>& docs) { return concatWith(docs, space()); }
Doc vsep(const std::vector<Doc>& docs) { return concatWith(docs, line()); }
Doc fillSep(const std::vector<Doc>& docs) { return concatWith(docs, softline()); }
Doc sep(const std::vector<Doc>& docs) { return group(vsep(docs)); }
Doc hcat(const std::vector<Doc>& docs) { return makeCat(docs); }
Doc vcat(const std::vector<Doc>& docs) { return concatWith(docs, lineBreak()); }
Doc cat(const std::vector<Doc>& docs) { return group(vcat(docs)); }

std::vector<Doc> punctuate(const Doc& p, const std::vector<Doc>& docs) {
  std::vector<Doc> out;
  out.reserve(docs.size());
  for (std::size_t i = 0; i < docs.size(); ++i) out.push_back(i + 1 < docs.size() ? docs[i] + p : docs[i]);
  return out;
}

// ---- Enclosing ----------------------------------------------------------------

Doc enclose(const Doc& left, const Doc& right, const Doc& doc) { return makeCat({left, doc, right}); }
Doc parens(const Doc& doc) { return enclose("(", ")", doc); }
Doc brackets(const Doc& doc) { return enclose("[", "]", doc); }
Doc braces(const Doc& doc) { return enclose("{", "}", doc); }
Doc squotes(const Doc& doc) { return enclose("'", "'", doc); }
Doc squoted(std::string_view text) { return squotes(pretty(text)); }

Doc encloseSep(const Doc& left, const Doc& right, const Doc& separator, const std::vector<Doc>& docs) {
  if (docs.empty()) return left + right;
  if (docs.size() == 1) return makeCat({left, docs.front(), right});
  std::vector<Doc> items;
  items.reserve(docs.size());
  for (std::size_t i = 0; i < docs.size(); ++i) items.push_back((i == 0 ? left : separator) + docs[i]);
  return cat(items) + right;
}

Doc list(const std::vector<Doc>& docs) {
  return group(encloseSep(flatAlt("[ ", "["), flatAlt(" ]", "]"), ", ", docs));
}
Doc tupled(const std::vector<Doc>& docs) {
  return group(encloseSep(flatAlt("( ", "("), flatAlt(" )", ")"), ", ", docs));
}
Doc prettyList(const std::vector<Doc>& docs) { return align(list(docs)); }

// ---- Annotations ----------------------------------------------------------------

Doc annotate(Annotation annotation, const Doc& doc) {
  auto* node = new ParentNode(Doc::Kind::Annotated, doc.flatKind(), {doc});
  node->annotation = std::move(annotation);
  return Doc(Rc<const DocNode>(node));
}

Doc unAnnotate(const Doc& doc) {
  if (doc.isEmpty() || doc.kind() == Doc::Kind::Unannotated) return doc;
  return makeParent(Doc::Kind::Unannotated, doc.flatKind(), {doc});
}

const Annotation* docAnn(const Doc& doc) {
  if (doc.kind() != Doc::Kind::Annotated) return nullptr;
  return &parent(doc.node()).annotation;
}

// ---- Layout ----------------------------------------------------------------------
//
// The layout walks a work stack of entries (document, indentation, flat
// mode). The look-ahead of a group reads the rest of the main stack without
// changing it and keeps what it expands on a small stack of its own; a
// choice point of the look-ahead copies only that small stack.

namespace {

struct Entry {
  Doc doc;
  std::uint32_t index = 0; // the next child of a Cat
  std::int64_t indent = 0;
  bool flat = false;
  bool noAnnotations = false; // inside unAnnotate
  bool popAnnotation = false; // marks the end of an annotated part
};

// Replaces `cur` by the next entry to look at when `cur` is a structural
// node (FlatAlt, Cat, Nest, Column, Nesting, Unannotated, Flat), pushing what
// remains of a Cat onto `stack`. Returns false when `cur` is something the
// caller handles itself.
bool expandStructural(Entry& cur, std::vector<Entry>& stack, std::int64_t col) {
  const DocNode* n = cur.doc.node();
  switch (n->kind) {
  case Doc::Kind::FlatAlt: {
    Doc next = parent(n).children[cur.flat ? 1 : 0];
    cur.doc = std::move(next);
    return true;
  }
  case Doc::Kind::Cat: {
    const auto& p = parent(n);
    Doc child = p.children[cur.index];
    if (cur.index + 1 < p.children.size()) {
      stack.push_back(cur);
      ++stack.back().index;
    }
    cur.doc = std::move(child);
    cur.index = 0;
    return true;
  }
  case Doc::Kind::Nest: {
    const auto& p = parent(n);
    cur.indent += p.indent;
    Doc child = p.children[0];
    cur.doc = std::move(child);
    return true;
  }
  case Doc::Kind::Column: {
    Doc next = static_cast<const FunctionNode*>(n)->function(col);
    cur.doc = std::move(next);
    return true;
  }
  case Doc::Kind::Nesting: {
    Doc next = static_cast<const FunctionNode*>(n)->function(cur.indent);
    cur.doc = std::move(next);
    return true;
  }
  case Doc::Kind::Unannotated: {
    Doc child = parent(n).children[0];
    cur.doc = std::move(child);
    cur.noAnnotations = true;
    return true;
  }
  case Doc::Kind::Flat: {
    Doc child = parent(n).children[0];
    cur.doc = std::move(child);
    cur.flat = true;
    return true;
  }
  default:
    return false;
  }
}

// Whether the entry `cur` followed by the first `baseTop` entries of `base`
// (read from the top down) fits in `w` columns up to the first line break
// of the rest. Groups met in the rest are decided as the layout would
// decide them: flat if that fits, broken otherwise; this is a depth-first
// search with one choice point per such group.
bool fits(Entry cur, const std::vector<Entry>& base, std::size_t baseTop, std::int64_t w, std::int64_t col) {
  struct Choice {
    Entry cur;
    std::vector<Entry> local;
    std::size_t baseTop;
    std::int64_t w;
    std::int64_t col;
  };
  std::vector<Choice> choices;
  std::vector<Entry> local;
  bool haveCur = true;
  for (;;) {
    bool failed = false;
    if (w < 0) {
      failed = true;
    } else {
      if (!haveCur) {
        if (!local.empty()) {
          cur = std::move(local.back());
          local.pop_back();
        } else if (baseTop > 0) {
          cur = base[--baseTop];
        } else {
          return true;
        }
        haveCur = true;
      }
      const DocNode* n = cur.doc.node();
      if (cur.popAnnotation || !n) {
        haveCur = false;
      } else if (!expandStructural(cur, local, col)) {
        switch (n->kind) {
        case Doc::Kind::Text: {
          std::int64_t wd = static_cast<const TextNode*>(n)->width;
          w -= wd;
          col += wd;
          haveCur = false;
          break;
        }
        case Doc::Kind::Line:
          if (!cur.flat) return true;
          failed = true; // a hard line break cannot be flattened
          break;
        case Doc::Kind::Group: {
          Doc child = parent(n).children[0];
          cur.doc = std::move(child);
          if (!cur.flat) {
            choices.push_back({cur, local, baseTop, w, col});
            cur.flat = true;
          }
          break;
        }
        case Doc::Kind::Annotated: {
          Doc child = parent(n).children[0];
          cur.doc = std::move(child);
          break;
        }
        default:
          haveCur = false;
          break;
        }
      }
    }
    if (failed) {
      if (choices.empty()) return false;
      Choice& c = choices.back();
      cur = std::move(c.cur);
      local = std::move(c.local);
      baseTop = c.baseTop;
      w = c.w;
      col = c.col;
      haveCur = true;
      choices.pop_back();
    }
  }
}

struct Token {
  enum class Kind : std::uint8_t { Text, Line, Push, Pop } kind;
  Doc doc; // the text, or the annotated node
  std::int64_t indent = 0;
};

// The tokens of the layout; with `maxBytes`, only those up to the point
// where the text they make (counting each line break with its
// indentation) passes maxBytes, and `complete` tells whether that was the
// end.
std::vector<Token> layoutTokens(const Doc& doc, std::int64_t pageWidth, std::size_t maxBytes = SIZE_MAX,
                                bool* complete = nullptr) {
  const std::int64_t ribbon = pageWidth; // ribbon fraction 1.0
  std::size_t bytes = 0;
  if (complete) *complete = true;
  std::vector<Token> tokens;
  std::vector<Entry> stack;
  Entry cur{doc};
  bool haveCur = true;
  std::int64_t col = 0;
  std::int64_t lineIndent = 0;
  for (;;) {
    if (bytes > maxBytes) {
      if (complete) *complete = !haveCur && stack.empty();
      break;
    }
    if (!haveCur) {
      if (stack.empty()) break;
      cur = std::move(stack.back());
      stack.pop_back();
      haveCur = true;
    }
    if (cur.popAnnotation) {
      tokens.push_back({Token::Kind::Pop, Doc()});
      haveCur = false;
      continue;
    }
    const DocNode* n = cur.doc.node();
    if (!n) {
      haveCur = false;
      continue;
    }
    if (expandStructural(cur, stack, col)) continue;
    switch (n->kind) {
    case Doc::Kind::Text:
      col += static_cast<const TextNode*>(n)->width;
      bytes += static_cast<const TextNode*>(n)->text.size();
      tokens.push_back({Token::Kind::Text, cur.doc});
      haveCur = false;
      break;
    case Doc::Kind::Line:
      // A hard line break always ends the line. A group is laid out flat
      // only when its flat form holds none; one that `flatten` meets inside
      // a column- or nesting-dependent part still breaks, so no text runs
      // into the next.
      tokens.push_back({Token::Kind::Line, Doc(), cur.indent});
      bytes += 1 + static_cast<std::size_t>(std::max<std::int64_t>(cur.indent, 0));
      col = cur.indent;
      lineIndent = cur.indent;
      haveCur = false;
      break;
    case Doc::Kind::Group: {
      Doc child = parent(n).children[0];
      cur.doc = std::move(child);
      if (!cur.flat) {
        Entry flatEntry = cur;
        flatEntry.flat = true;
        std::int64_t remaining = std::min(pageWidth - col, lineIndent + ribbon - col);
        cur.flat = fits(std::move(flatEntry), stack, stack.size(), remaining, col);
      }
      break;
    }
    case Doc::Kind::Annotated: {
      if (!cur.noAnnotations) {
        tokens.push_back({Token::Kind::Push, cur.doc});
        Entry pop;
        pop.popAnnotation = true;
        stack.push_back(std::move(pop));
      }
      Doc child = parent(n).children[0];
      cur.doc = std::move(child);
      break;
    }
    default:
      haveCur = false;
      break;
    }
  }
  return tokens;
}

std::string render(const std::vector<Token>& tokens) {
  std::string out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == Token::Kind::Text) {
      out += static_cast<const TextNode*>(t.doc.node())->text;
    } else if (t.kind == Token::Kind::Line) {
      out += '\n';
      // No indentation on an empty line or at the end.
      bool blankFollows = i + 1 == tokens.size() || tokens[i + 1].kind == Token::Kind::Line;
      if (!blankFollows && t.indent > 0) out.append(static_cast<std::size_t>(t.indent), ' ');
    }
  }
  return out;
}

} // namespace

std::string layoutAsText(const Doc& doc, std::int64_t pageWidth) { return render(layoutTokens(doc, pageWidth)); }
std::string layoutAsText(const Doc& doc) { return layoutAsText(doc, defaultPageWidth); }

PartialLayout layoutAsTextUpTo(const Doc& doc, std::size_t maxBytes) {
  PartialLayout out;
  std::vector<Token> tokens = layoutTokens(doc, defaultPageWidth, maxBytes, &out.complete);
  out.text = render(tokens);
  return out;
}

std::vector<Annotation> collectAnnotations(const Doc& doc) {
  std::vector<Annotation> out;
  for (const Token& t : layoutTokens(doc, defaultPageWidth))
    if (t.kind == Token::Kind::Push) out.push_back(parent(t.doc.node()).annotation);
  return out;
}

} // namespace Torvane::Prelude
