#pragma once
// The surface syntax tree: what the parser builds and the elaborator reads.
//
// Expression nodes live in one arena (`Tree`) and refer to their children by
// index, so that a deeply nested expression is a flat vector: building,
// walking and dropping it uses no recursion. Every node has exactly one
// parent. Ranges run from the first to the last character of the text a node
// came from (parentheses around an expression are not part of its range).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <gmpxx.h>

#include "Torvane/Syntax/Lexer.hpp"
#include "Torvane/Syntax/Name.hpp"
#include "Torvane/Syntax/Provenance.hpp"

namespace Torvane::Syntax::Surface {

using NodeId = std::uint32_t;
inline constexpr NodeId noNode = 0xFFFFFFFFu;

enum class BinOp : std::uint8_t {
  Arrow, Implies, Or, And, Eq, Neq, Le, Lt, Ge, Gt, Cons, Add, Sub, Mul, Div, Pow, At
};
enum class PrefixOp : std::uint8_t { Not, Neg };
enum class BinderKeyword : std::uint8_t { Forall, Exists, Foreach, ForallT, Lambda };
enum class ArgVisibility : std::uint8_t { Explicit, Implicit, Instance };

// A binder as written: `x`, `@0 x`, `(x : T)`, `{x}`, `{x : T}`, `{{x}}`, or a
// function type's domain `T ->`, `{T} ->`, `{{T}} ->`, `@0 T ->`.
struct Binder {
  Range range;
  ArgVisibility visibility = ArgVisibility::Explicit;
  bool irrelevant = false;
  std::optional<Name> name;  // none: a domain shown by its type only
  NodeId type = noNode;      // noNode: no type written
};

struct Arg {
  Range range;  // includes the braces of `{e}` and `{{e}}`
  ArgVisibility visibility = ArgVisibility::Explicit;
  NodeId expr = noNode;
};

struct Var { Name name; };
struct Hole { Name name; };  // `_` has the name "_"; `?x` the name "x"
struct NatLit { std::int64_t value = 0; };
struct RatLit { std::uint32_t index = 0; };  // into Tree::rationals
struct BoolLit { bool value = false; };
struct UnitLit {};
struct NilLit {};
struct Universe {};
struct BuiltinName { std::string name; };
struct VectorLit { std::vector<NodeId> elements; };
// `f a {b} {{c}}`; parenthesised heads are merged, so the head is never an App.
struct App { NodeId fun = noNode; std::vector<Arg> args; };
// Every binary operator except the comparisons (see `Chain`). For `Arrow`
// the left operand may be a `Domain`.
struct BinaryOp { BinOp op = BinOp::Add; Range opRange; NodeId lhs = noNode; NodeId rhs = noNode; };
// A comparison or a chain of comparisons `a <= b < c`: k operators, k + 1 operands.
struct Chain {
  std::vector<BinOp> ops;
  std::vector<Range> opRanges;
  std::vector<NodeId> operands;
};
struct Prefix { PrefixOp op = PrefixOp::Not; Range opRange; NodeId operand = noNode; };
// A named or marked domain of a function type; only ever the left operand of `->`.
struct Domain { Binder binder; };
// `forall xs . e`, `forall xs : T . e`, `forall xs in c . e`, `exists ...`,
// `foreach is . e`, `forallT bs . T`, `\bs -> e`.
struct BinderForm {
  BinderKeyword keyword = BinderKeyword::Lambda;
  Range keywordRange;
  std::vector<Binder> binders;
  NodeId container = noNode;  // `in c`
  NodeId body = noNode;
};
struct Let { Binder binder; NodeId bound = noNode; NodeId body = noNode; };
struct If { NodeId cond = noNode; NodeId then_ = noNode; NodeId else_ = noNode; };
// `(e : T)`.
struct Annotation { NodeId expr = noNode; NodeId type = noNode; };

using NodeData = std::variant<Var, Hole, NatLit, RatLit, BoolLit, UnitLit, NilLit, Universe, BuiltinName, VectorLit,
                              App, BinaryOp, Chain, Prefix, Domain, BinderForm, Let, If, Annotation>;

struct Node {
  Range range;
  NodeData data;
};

// Nodes move without throwing, so the arena grows by moving, not copying.
static_assert(std::is_nothrow_move_constructible_v<Node>);

struct Tree {
  std::vector<Node> nodes;
  std::vector<Lexer::DecimalValue> rationals;  // the values of the `RatLit` nodes: the lexer's, by token

  NodeId add(Range range, NodeData data) {
    nodes.push_back(Node{range, std::move(data)});
    return static_cast<NodeId>(nodes.size() - 1);
  }
  const Node& operator[](NodeId id) const { return nodes[id]; }
  Node& operator[](NodeId id) { return nodes[id]; }
};

// The direct children of a node, in source order (binder types included).
std::vector<NodeId> childrenOf(const Tree& tree, NodeId id);

// ---------------------------------------------------------------------------
// Top-level items and declarations

struct AnnotationOption {
  Name name;
  Range nameRange;
  std::string value;  // the value as written (possibly empty)
  Range valueRange;
};

// `@name` or `@name(option=value, ...)`.
struct AnnotationItem {
  Range range;
  Name name;          // without the `@`
  std::string text;   // the whole annotation as written
  Range nameRange;
  std::vector<AnnotationOption> options;
};

// `name : type`.
struct Signature {
  Range range;
  Name name;
  Range nameRange;
  NodeId type = noNode;
};

// `name args = body`.
struct Definition {
  Range range;
  Name name;
  Range nameRange;
  std::vector<Binder> args;
  NodeId body = noNode;
};

// `type Name args = body`.
struct TypeSynonym {
  Range range;
  Name name;
  Range nameRange;
  std::vector<Binder> args;
  NodeId body = noNode;
};

// One declaration as the items group in the source: the annotations above
// it, then a signature, a definition (its name may differ from the
// signature's: the elaborator reports that), both, or a type synonym. A group
// of annotations followed by no declaration has neither.
struct Decl {
  std::shared_ptr<const Tree> tree;
  // The nodes of this declaration are [firstNode, endNode) of the tree.
  NodeId firstNode = 0;
  NodeId endNode = 0;
  std::vector<AnnotationItem> annotations;
  std::optional<Signature> signature;
  std::optional<Definition> definition;
  std::optional<TypeSynonym> typeSynonym;
};

struct Prog {
  std::vector<Decl> decls;
};

// One expression read on its own.
struct ExprText {
  std::shared_ptr<const Tree> tree;
  NodeId root = noNode;
};

} // namespace Torvane::Syntax::Surface
