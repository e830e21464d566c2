/*
 * Turns the parsed surface tree into the core syntax, one declaration or one stand-alone
 * expression at a time. For a declaration, the annotations are sorted first and the combination of
 * annotations, signature and definition is checked. Types and bodies then go through an
 * Elaborator, which fills one result slot per tree node, children before parents, so that building
 * a node only has to look up finished children. Surface sugar such as comparison chains,
 * quantifiers and literals becomes applications of builtins or standard-library names along the
 * way. Mistakes in the user's source are raised as parse errors, while broken internal assumptions
 * go to developerError. The edit-distance functions choose the word offered as a suggestion.
 */
#include "Torvane/Syntax/Elaborate.hpp"

#include <algorithm>
#include <utility>

#include "Torvane/Syntax/ParseError.hpp"
#include "Torvane/Syntax/Parser.hpp"

namespace Torvane::Syntax::Elaborate {

// The surface tree's names, unqualified; `Annotation` is the core syntax's.
using namespace Surface;
using Syntax::Annotation;

namespace {

using NamedArg = GenericArg<NamedExpr>;
using NamedBinder = GenericBinder<NamedExpr>;

// The name is a view and owns no text. The table fills it from string literals, which live as long
// as the program; an entry made from a temporary string would dangle.
struct BuiltinNameEntry {
  std::string_view name;
  Builtin builtin;
};

// The builtin names of the language and the builtins they stand for.
const std::vector<BuiltinNameEntry>& builtinNameTable() {
  // Built on the first call and shared afterwards, so the returned reference stays valid for later
  // callers.
  static const std::vector<BuiltinNameEntry> table{
      {"Unit", BuiltinType::Unit},
      {"Bool", BuiltinType::Bool},
      {"Nat", BuiltinType::Nat},
      {"Int", BuiltinType::Int},
      {"Rat", BuiltinType::Rat},
      {"Index", BuiltinType::Index},
      {"List", BuiltinType::List},
      {"Vector", BuiltinType::Vector},
      {"HasEq", TypeClass::HasEq(EqualityOp::Eq)},
      {"HasNotEq", TypeClass::HasEq(EqualityOp::Neq)},
      {"HasLeq", TypeClass::HasOrd(OrderOp::Le)},
      {"HasLt", TypeClass::HasOrd(OrderOp::Lt)},
      {"HasGeq", TypeClass::HasOrd(OrderOp::Ge)},
      {"HasGt", TypeClass::HasOrd(OrderOp::Gt)},
      {"HasForall", TypeClass::HasQuantifier(Quantifier::Forall)},
      {"HasExists", TypeClass::HasQuantifier(Quantifier::Exists)},
      {"HasAdd", TypeClass::HasAdd()},
      {"HasSub", TypeClass::HasSub()},
      {"HasMul", TypeClass::HasMul()},
      {"HasDiv", TypeClass::HasDiv()},
      {"HasNeg", TypeClass::HasNeg()},
      {"HasMap", TypeClass::HasMap()},
      {"HasFold", TypeClass::HasFold()},
      {"HasForallIn", TypeClass::HasQuantifierIn(Quantifier::Forall)},
      {"HasExistsIn", TypeClass::HasQuantifierIn(Quantifier::Exists)},
      {"HasNatLits", TypeClass::HasNatLits()},
      {"HasRatLits", TypeClass::HasRatLits()},
      {"HasVecLits", TypeClass::HasVecLits()},
      {"map", TypeClassOp::MapTC()},
      {"fold", TypeClassOp::FoldTC()},
      {"zipWith", BuiltinFunction::ZipWithVector()},
      {"indices", BuiltinFunction::Indices()},
      {"min", BuiltinFunction::MinRat()},
      {"max", BuiltinFunction::MaxRat()},
  };
  return table;
}

// Scans the table from the top and compares exact spelling, including case. A name that is absent
// counts as an internal error, not a user error, so a builtin name the parser can produce needs an
// entry in the table.
Builtin lookupBuiltinName(const std::string& name) {
  for (const BuiltinNameEntry& e : builtinNameTable())
    if (e.name == name) return e.builtin;
  developerError("elaboration: unknown builtin name " + name);
}

// The builtin of a binary operator other than `->` and the comparisons.
Builtin binaryOperatorBuiltin(BinOp op) {
  // Arithmetic and comparisons become type-class operations, which carry no number domain, so
  // nothing is decided here about Nat, Int or Rat. The logical operators, power and indexing map
  // straight to one builtin function.
  switch (op) {
  case BinOp::Implies: return BuiltinFunction::Implies();
  case BinOp::Or: return BuiltinFunction::Or();
  case BinOp::And: return BuiltinFunction::And();
  case BinOp::Cons: return BuiltinConstructor::Cons();
  case BinOp::Add: return TypeClassOp::AddTC();
  case BinOp::Sub: return TypeClassOp::SubTC();
  case BinOp::Mul: return TypeClassOp::MulTC();
  case BinOp::Div: return TypeClassOp::DivTC();
  case BinOp::Pow: return BuiltinFunction::PowRat();
  case BinOp::At: return BuiltinFunction::At();
  // chain() looks up its operators through this function, so the comparisons need their cases here
  // too.
  case BinOp::Eq: return TypeClassOp::EqualsTC(EqualityOp::Eq);
  case BinOp::Neq: return TypeClassOp::EqualsTC(EqualityOp::Neq);
  case BinOp::Le: return TypeClassOp::OrderTC(OrderOp::Le);
  case BinOp::Lt: return TypeClassOp::OrderTC(OrderOp::Lt);
  case BinOp::Ge: return TypeClassOp::OrderTC(OrderOp::Ge);
  case BinOp::Gt: return TypeClassOp::OrderTC(OrderOp::Gt);
  case BinOp::Arrow: break;
  }
  developerError("elaboration: '->' has no builtin");
}

bool isOrder(BinOp op) { return op == BinOp::Le || op == BinOp::Lt || op == BinOp::Ge || op == BinOp::Gt; }
// Meaningful only for an operator that passed isOrder: `==` would also give false, just like `>`.
// chain() tests isOrder on both operators first.
bool pointsUp(BinOp op) { return op == BinOp::Le || op == BinOp::Lt; }
// Whatever is not Le, Lt or Ge comes out as Gt, so callers must establish isOrder beforehand.
OrderOp toOrderOp(BinOp op) {
  switch (op) {
  case BinOp::Le: return OrderOp::Le;
  case BinOp::Lt: return OrderOp::Lt;
  case BinOp::Ge: return OrderOp::Ge;
  default: return OrderOp::Gt;
  }
}
// Gives the source spelling for the chaining error message; operators that are not comparisons
// have no spelling here and show as "?".
std::string opText(BinOp op) {
  switch (op) {
  case BinOp::Eq: return "==";
  case BinOp::Neq: return "!=";
  case BinOp::Le: return "<=";
  case BinOp::Lt: return "<";
  case BinOp::Ge: return ">=";
  case BinOp::Gt: return ">";
  default: return "?";
  }
}

Visibility toVisibility(ArgVisibility v) {
  switch (v) {
  case ArgVisibility::Implicit: return Visibility::Implicit(false);
  case ArgVisibility::Instance: return Visibility::Instance(false);
  case ArgVisibility::Explicit: break;
  }
  return Visibility::Explicit();
}

// Elaborates nodes on demand and remembers each result by node id, so a node is built at most once
// per Elaborator, even when several calls to elab reach it. A null slot means "not built yet". The
// tree is held by reference and must outlive this object.
class Elaborator {
public:
  // Elaborates nodes [first, end) of the tree.
  Elaborator(Module module, const Tree& tree, NodeId first, NodeId end)
      : module_(module), tree_(tree), first_(first), results_(end - first) {}

  Provenance prov(Range r) const { return Provenance{r, module_}; }

  // The core form of the tree rooted at `root`, built bottom-up with an
  // explicit stack.
  NamedExpr elab(NodeId root) {
    // The flag tells the two visits to a node apart. The first visit pushes the node back as
    // expanded with its children above it; the second builds it. For `a + b` the stack goes from
    // (+, false) to (+, true), (b, false), (a, false), so a is built, then b, then the sum. Deeply
    // nested source therefore costs heap memory here and not call depth.
    std::vector<std::pair<NodeId, bool>> stack{{root, false}};
    while (!stack.empty()) {
      const auto [id, expanded] = stack.back();
      stack.pop_back();
      // A node may have been finished by an earlier call or by another stack entry for the same
      // id; building it again would be wasted work.
      if (!slot(id).isNull()) continue;
      if (expanded) {
        NamedExpr built = build(id);
        slot(id) = std::move(built);
        continue;
      }
      stack.emplace_back(id, true);
      // This list has to contain each node that build() reads through result(), or the lookup
      // there fails. It must not contain a Domain node: for an arrow with a named domain, the
      // binder's type is what has to be listed, because building a Domain by itself is an internal
      // error.
      const std::vector<NodeId> children = childrenOf(tree_, id);
      // Pushed in reverse so that they are popped, and so built, in the order listed. An error in
      // an earlier child is then raised before one in a later child.
      for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (slot(*it).isNull()) stack.emplace_back(*it, false);
    }
    return slot(root);
  }

  // A binder as written; its type (if written) must already be elaborated.
  NamedBinder binder(const Surface::Binder& b) {
    const Provenance p = prov(b.range);
    BinderDisplayForm display;
    NamedExpr type;
    // The display form records how the binder was written, apart from its actual type, so an
    // omitted type remains distinguishable from a written one.
    if (b.name) {
      display = BinderDisplayForm{b.type != noNode ? BinderNamingForm::NameAndType(*b.name)
                                                   : BinderNamingForm::OnlyName(*b.name),
                                  true};
    } else {
      display = BinderDisplayForm{BinderNamingForm::OnlyType(), false};
    }
    // A binder without a written type gets the hole `_` as its type, placed at the binder's own
    // range.
    type = b.type != noNode ? result(b.type) : NamedExpr::Hole(p, "_");
    return mkBinder(p, display, toVisibility(b.visibility), b.irrelevant ? Relevance::Irrelevant : Relevance::Relevant,
                    std::move(type));
  }

  // For the arguments of definitions and type synonyms. They hang on the declaration and not on a
  // node given to elab, so their types have to be elaborated here before binder() can look them
  // up.
  NamedBinder elabBinder(const Surface::Binder& b) {
    if (b.type != noNode) elab(b.type);
    return binder(b);
  }

private:
  Module module_;
  const Tree& tree_;
  // Node ids count through the whole tree while the slots cover one section of it. With nodes [40,
  // 55) there are 15 slots, and node 42 uses slot 2.
  NodeId first_;
  std::vector<NamedExpr> results_;  // indexed by node id - first_

  NamedExpr& slot(NodeId id) {
    // The lower bound is tested first, so the subtraction is reached only when id is at least
    // first_. An id outside the section means that the declaration's node range and its tree
    // disagree.
    if (id < first_ || id - first_ >= results_.size()) developerError("elaboration: a node outside its declaration");
    return results_[id - first_];
  }
  // The reference points into results_, which keeps its size after construction, so it stays valid
  // while other slots are being filled.
  const NamedExpr& result(NodeId id) {
    const NamedExpr& r = slot(id);
    if (r.isNull()) developerError("elaboration: a child was not elaborated first");
    return r;
  }
  // For an argument that has a node of its own and so keeps that node's source range.
  // explicitArgAt serves arguments made up during elaboration, which borrow the range of the
  // enclosing form.
  NamedArg explicitArg(NodeId id) { return mkArg(prov(tree_[id].range), Visibility::Explicit(), Relevance::Relevant, result(id)); }
  static NamedArg explicitArgAt(Provenance p, NamedExpr e) {
    return mkArg(std::move(p), Visibility::Explicit(), Relevance::Relevant, std::move(e));
  }
  NamedExpr builtin(Range r, Builtin b) const { return NamedExpr::Builtin(prov(r), std::move(b)); }
  // Refers to the library function by qualified name only; whether the library defines it is not
  // checked here.
  NamedExpr stdLib(Range r, const char* name) const {
    return NamedExpr::FreeVar(prov(r), mkIdentifier(Module::StdLib, name));
  }
  // An application. A head that is itself an application in the source was
  // merged by the parser; a head that elaborates to an application (a
  // literal, an operator, a quantifier) keeps its own arguments, so that the
  // builtin's arguments stay as written.
  static NamedExpr app(Provenance p, NamedExpr f, std::vector<NamedArg> args) {
    return NamedExpr::App(std::move(p), std::move(f), std::move(args));
  }

  // Builds one node from the finished results of its children and never recurses into them itself;
  // elab guarantees the order.
  NamedExpr build(NodeId id) {
    const Node& node = tree_[id];
    const Provenance p = prov(node.range);
    return std::visit(
        [&](const auto& d) -> NamedExpr {
          using T = std::decay_t<decltype(d)>;
          if constexpr (std::is_same_v<T, Var>) {
            // Each variable becomes a BoundVar under its written name. Scopes are not consulted at
            // this point, so a name that nothing binds passes through unnoticed.
            return NamedExpr::BoundVar(p, d.name);
          } else if constexpr (std::is_same_v<T, Hole>) {
            return NamedExpr::Hole(p, d.name);
          } else if constexpr (std::is_same_v<T, NatLit>) {
            // A number is wrapped in a coercion that names no target type: `3` becomes FromNatTC
            // applied to LNat 3. The literal alone does not settle whether it ends up as a Nat, an
            // Int or a Rat.
            return NamedExpr::App(p, builtin(node.range, TypeClassOp::FromNatTC()),
                                  {explicitArgAt(p, builtin(node.range, BuiltinConstructor::LNat(d.value)))});
          } else if constexpr (std::is_same_v<T, RatLit>) {
            // The node stores only an index into the tree's table of rationals. LRat reduces the
            // value to lowest terms, so 50/100 is stored as 1/2.
            return NamedExpr::App(p, builtin(node.range, TypeClassOp::FromRatTC()),
                                  {explicitArgAt(p, builtin(node.range, BuiltinConstructor::LRat(tree_.rationals.at(d.index).value())))});
          } else if constexpr (std::is_same_v<T, BoolLit>) {
            // Booleans, the unit value and the empty list stand for themselves and take no
            // coercion, unlike numbers and vectors.
            return builtin(node.range, BuiltinConstructor::LBool(d.value));
          } else if constexpr (std::is_same_v<T, UnitLit>) {
            return builtin(node.range, BuiltinConstructor::LUnit());
          } else if constexpr (std::is_same_v<T, NilLit>) {
            return builtin(node.range, BuiltinConstructor::Nil());
          } else if constexpr (std::is_same_v<T, Universe>) {
            return NamedExpr::Universe(p, UniverseLevel{0});
          } else if constexpr (std::is_same_v<T, BuiltinName>) {
            return builtin(node.range, lookupBuiltinName(d.name));
          } else if constexpr (std::is_same_v<T, VectorLit>) {
            return vectorLiteral(node.range, d);
          } else if constexpr (std::is_same_v<T, App>) {
            std::vector<NamedArg> args;
            args.reserve(d.args.size());
            for (const Surface::Arg& a : d.args)
              args.push_back(mkArg(prov(a.range), toVisibility(a.visibility), Relevance::Relevant, result(a.expr)));
            return app(p, result(d.fun), std::move(args));
          } else if constexpr (std::is_same_v<T, BinaryOp>) {
            // An arrow is a type former, so it yields a Pi and not an application. A Domain on the
            // left brings its own binder with name and visibility; any other left side is a plain
            // type and gets an unnamed explicit binder.
            if (d.op == BinOp::Arrow) {
              NamedBinder b;
              if (const auto* dom = std::get_if<Domain>(&tree_[d.lhs].data)) {
                b = binder(dom->binder);
              } else {
                const Provenance lp = prov(tree_[d.lhs].range);
                b = mkBinder(lp, BinderDisplayForm{BinderNamingForm::OnlyType(), false}, Visibility::Explicit(),
                             Relevance::Relevant, result(d.lhs));
              }
              return NamedExpr::Pi(p, std::move(b), result(d.rhs));
            }
            return NamedExpr::App(p, builtin(d.opRange, binaryOperatorBuiltin(d.op)),
                                  {explicitArg(d.lhs), explicitArg(d.rhs)});
          } else if constexpr (std::is_same_v<T, Chain>) {
            return chain(node.range, d);
          } else if constexpr (std::is_same_v<T, Prefix>) {
            // Both branches are converted to Builtin explicitly because BuiltinFunction and
            // TypeClassOp have no common type for the conditional to choose.
            const Builtin b = d.op == PrefixOp::Not ? Builtin(BuiltinFunction::Not()) : Builtin(TypeClassOp::NegTC());
            return NamedExpr::App(p, builtin(d.opRange, b), {explicitArg(d.operand)});
          } else if constexpr (std::is_same_v<T, Domain>) {
            developerError("elaboration: a function-type domain outside a function type");
          } else if constexpr (std::is_same_v<T, BinderForm>) {
            return binderForm(node.range, d);
          } else if constexpr (std::is_same_v<T, Let>) {
            return NamedExpr::Let(p, result(d.bound), binder(d.binder), result(d.body));
          } else if constexpr (std::is_same_v<T, If>) {
            return NamedExpr::App(p, builtin(node.range, BuiltinFunction::If()),
                                  {explicitArg(d.cond), explicitArg(d.then_), explicitArg(d.else_)});
          } else {
            // Keeps the list of cases complete: a new node type in the variant stops compilation
            // here instead of being treated as an annotation.
            static_assert(std::is_same_v<T, Surface::Annotation>);
            return NamedExpr::App(p, builtin(node.range, BuiltinFunction::Ann()),
                                  {explicitArg(d.type), explicitArg(d.expr)});
          }
        },
        node.data);
  }

  NamedExpr vectorLiteral(Range r, const VectorLit& v) {
    const Provenance p = prov(r);
    const auto n = static_cast<std::int64_t>(v.elements.size());
    NamedExpr vec;
    // LVec carries the element count and is applied to exactly that many arguments. `[a, b]`
    // becomes FromVecTC (LVec(2) a b). An empty literal has nothing to apply to, so LVec(0) stands
    // bare inside the coercion.
    if (v.elements.empty()) {
      vec = builtin(r, BuiltinConstructor::LVec(0));
    } else {
      std::vector<NamedArg> elems;
      elems.reserve(v.elements.size());
      for (NodeId e : v.elements) elems.push_back(explicitArg(e));
      vec = NamedExpr::App(p, builtin(r, BuiltinConstructor::LVec(n)), std::move(elems));
    }
    return NamedExpr::App(p, builtin(r, TypeClassOp::FromVecTC()), {explicitArgAt(p, std::move(vec))});
  }

  // `a <= b < c` is `a <= b and b < c`; both operators must point the same
  // way, and `==` / `!=` do not chain.
  NamedExpr chain(Range whole, const Chain& c) {
    const Provenance p = prov(whole);
    const std::size_t k = c.ops.size();
    // Compares neighbouring operators only, which is enough, since agreement between neighbours
    // carries along the whole chain. A single comparison has no neighbours, so `a == b` passes. `a
    // <= b == c` is rejected at the second operator, and `a <= b > c` for pointing both ways.
    for (std::size_t i = 0; i + 1 < k; ++i) {
      const BinOp a = c.ops[i];
      const BinOp b = c.ops[i + 1];
      if (!isOrder(a) || !isOrder(b))
        throwRawParseError(c.opRanges[i + 1].start,
                           "cannot chain '" + opText(a) + "' and '" + opText(b) +
                               "': only order comparisons pointing the same way chain ('a <= b < c'); "
                               "split the comparison into a conjunction with 'and'");
      if (pointsUp(a) != pointsUp(b))
        throwParseError(ChainedOrderComparison{p, toOrderOp(a), toOrderOp(b)});
    }
    // Operator i stands between operands i and i + 1, so a chain has one operand more than
    // operators and needs at least one operator. A lone comparison takes the range of the whole
    // form; within a longer chain each covers just its two operands.
    auto comparison = [&](std::size_t i) {
      const Range r{tree_[c.operands[i]].range.start, tree_[c.operands[i + 1]].range.end};
      return NamedExpr::App(k == 1 ? p : prov(r), builtin(c.opRanges[i], binaryOperatorBuiltin(c.ops[i])),
                            {explicitArg(c.operands[i]), explicitArg(c.operands[i + 1])});
    };
    NamedExpr acc = comparison(k - 1);
    // Nests to the right. With three comparisons the loop runs for i = 1 and then i = 0, giving
    // `c0 and (c1 and c2)`. An inner operand such as b in `a <= b < c` is elaborated once, but its
    // result appears in both comparisons.
    for (std::size_t i = k - 1; i-- > 0;)
      acc = NamedExpr::App(p, builtin(whole, BuiltinFunction::And()), {explicitArgAt(p, comparison(i)), explicitArgAt(p, acc)});
    return acc;
  }

  NamedExpr binderForm(Range whole, const BinderForm& f) {
    const Provenance p = prov(whole);
    NamedExpr body = result(f.body);
    // Wraps from the last binder to the first, so the first one written ends up outermost: a
    // lambda over x and y becomes Lam x (Lam y body).
    for (auto it = f.binders.rbegin(); it != f.binders.rend(); ++it) {
      NamedBinder b = binder(*it);
      switch (f.keyword) {
      case BinderKeyword::Lambda:
        body = NamedExpr::Lam(p, std::move(b), std::move(body));
        break;
      case BinderKeyword::ForallT:
        body = NamedExpr::Pi(p, std::move(b), std::move(body));
        break;
      case BinderKeyword::Forall:
      case BinderKeyword::Exists: {
        const Quantifier q = f.keyword == BinderKeyword::Forall ? Quantifier::Forall : Quantifier::Exists;
        NamedExpr lam = NamedExpr::Lam(p, std::move(b), std::move(body));
        // The wrapping happens once per binder, so with several binders each level gets its own
        // forallIn or existsIn over the same container. The lambda is the first argument and the
        // container the second.
        if (f.container != noNode) {
          body = NamedExpr::App(p, stdLib(whole, q == Quantifier::Forall ? "forallIn" : "existsIn"),
                                {explicitArgAt(p, std::move(lam)), explicitArg(f.container)});
        } else {
          body = NamedExpr::App(p, builtin(whole, TypeClassOp::QuantifierTC(q)), {explicitArgAt(p, std::move(lam))});
        }
        break;
      }
      // The standard-library function takes an explicit argument ahead of the lambda that the
      // source form does not supply, so a hole stands in its place.
      case BinderKeyword::Foreach: {
        NamedExpr lam = NamedExpr::Lam(p, std::move(b), std::move(body));
        body = NamedExpr::App(p, stdLib(whole, "foreachVector"),
                              {explicitArgAt(p, NamedExpr::Hole(p, "_")), explicitArgAt(p, std::move(lam))});
        break;
      }
      }
    }
    return body;
  }
};

// -- Declarations --------------------------------------------------------------

struct ClassifiedAnnotations {
  // Resource annotations declare something without a body, function annotations decorate a
  // definition. The pointers refer to items in the annotation list passed to classify, which must
  // outlive this object.
  std::vector<std::pair<DefAbstractSort, const AnnotationItem*>> resources;
  std::vector<std::pair<Annotation, const AnnotationItem*>> functions;
};

// The options each annotation accepts.
std::vector<std::string> knownOptions(const std::string& annotation) {
  // An annotation with an empty list accepts no option at all, so whatever option is given to it
  // is reported as unknown, with no suggestion.
  if (annotation == "parameter") return {"infer"};
  return {};
}

ClassifiedAnnotations classify(Module module, const std::vector<AnnotationItem>& annotations) {
  ClassifiedAnnotations out;
  for (const AnnotationItem& a : annotations) {
    // Starts afresh for each annotation, so a `@parameter` without the `infer` option is
    // non-inferable.
    ParameterSort parameterSort = ParameterSort::NonInferable;
    std::vector<std::string> seen;
    for (const AnnotationOption& o : a.options) {
      const std::vector<std::string> known = knownOptions(a.name);
      if (std::find(known.begin(), known.end(), o.name) == known.end())
        throwParseError(UnknownAnnotationOption{Provenance{o.nameRange, module}, a.name, o.name, nearestWord(o.name, known)});
      // Only names are compared, so repeating an option is an error even when both values agree.
      if (std::find(seen.begin(), seen.end(), o.name) != seen.end())
        throwRawParseError(o.nameRange.start, "the option '" + o.name + "' is given twice");
      seen.push_back(o.name);
      // The only option: `infer` of `@parameter`.
      if (o.value == "True") parameterSort = ParameterSort::Inferable;
      else if (o.value == "False") parameterSort = ParameterSort::NonInferable;
      else throwParseError(UnparsableOptionValue{Provenance{o.valueRange, module}, o.name, o.value});
    }
    // Both lists keep source order, which lets elaborateDecl report the second of two conflicting
    // annotations as the offending one.
    if (a.name == "network") out.resources.emplace_back(DefAbstractSort::NetworkDef(), &a);
    else if (a.name == "dataset") out.resources.emplace_back(DefAbstractSort::DatasetDef(), &a);
    else if (a.name == "parameter") out.resources.emplace_back(DefAbstractSort::ParameterDef(parameterSort), &a);
    else if (a.name == "postulate") out.resources.emplace_back(DefAbstractSort::PostulateDef(), &a);
    else if (a.name == "property") out.functions.emplace_back(Annotation::AnnProperty, &a);
    else if (a.name == "noinline") out.functions.emplace_back(Annotation::AnnNoInline, &a);
    else developerError("elaboration: unknown annotation @" + a.name);
  }
  return out;
}

} // namespace

// Counts the insertions, deletions, substitutions and swaps of neighbouring characters that turn
// one word into the other. "infre" and "infer" differ by one swap, so their distance is 1.
// Characters are compared as bytes and case matters.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // Three rows of the table: the one before the previous serves the
  // transpositions.
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
  // Row zero: reaching the first j characters of b from nothing takes j insertions. If a is empty
  // the main loop does not run and the result is the length of b.
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap consumes two characters of each word, hence the look back two rows and two columns.
      // The guard i > 1 also keeps `before` from being read until it holds a real row.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // Rotates the three rows without copying: the finished row becomes `previous`, the old
    // `previous` becomes `before`, and the oldest buffer is reused. Swapping in the other order
    // would lose that arrangement. It also explains why the result is read from `previous`.
    std::swap(before, previous);
    std::swap(previous, row);
  }
  return previous[b.size()];
}

std::optional<std::string> likelyMeant(std::string_view name, const std::vector<std::string_view>& candidates) {
  // With one or two characters, a single edit already changes half the word or more, so no guess
  // is made.
  if (name.size() < 3) return std::nullopt;
  const std::size_t limit = std::max<std::size_t>(1, name.size() / 3);
  std::optional<std::string> best;
  // Starting one above the limit lets the strict comparison below accept distances up to the limit
  // itself. A name of 3 to 5 characters allows 1 edit, one of 6 to 8 allows 2. On a tie the
  // earlier candidate wins, and an identical candidate is skipped.
  std::size_t bestDistance = limit + 1;
  for (const std::string_view c : candidates) {
    const std::size_t d = editDistance(name, c);
    if (d != 0 && d < bestDistance) {
      best = std::string(c);
      bestDistance = d;
    }
  }
  return best;
}

// Unlike likelyMeant, this sets no limit on the distance: it yields nothing only when there are no
// candidates, and otherwise the closest one, however far off. The first candidate is taken
// unconditionally, so the initial distance of 0 is never compared against.
std::optional<std::string> nearestWord(const std::string& word, const std::vector<std::string>& candidates) {
  std::optional<std::string> best;
  std::size_t bestDistance = 0;
  for (const std::string& c : candidates) {
    const std::size_t d = editDistance(word, c);
    if (!best || d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  return best;
}

// The order of the checks decides which error a declaration with several mistakes reports:
// annotation options first, then unattached or conflicting annotations, then missing or mismatched
// parts. Errors inside types and bodies come up only when those are elaborated.
NamedDecl elaborateDecl(Module module, const Surface::Decl& decl) {
  const ClassifiedAnnotations anns = classify(module, decl.annotations);
  auto prov = [&](Range r) { return Provenance{r, module}; };

  if (!decl.signature && !decl.definition && !decl.typeSynonym) {
    if (decl.annotations.empty()) developerError("elaboration: an empty declaration");
    const AnnotationItem& a = decl.annotations.front();
    throwParseError(UnattachedAnnotation{prov(a.range), a.text});
  }
  // The signature's name takes precedence. If the definition spells it differently, that is
  // reported further down, before either is elaborated.
  const Name name = decl.signature    ? decl.signature->name
                    : decl.definition ? decl.definition->name
                                      : decl.typeSynonym->name;
  const Range nameRange = decl.signature    ? decl.signature->nameRange
                          : decl.definition ? decl.definition->nameRange
                                            : decl.typeSynonym->nameRange;
  const Identifier ident = mkIdentifier(module, name);

  if (anns.resources.size() >= 2)
    throwParseError(MultipleResourceAnnotations{prov(anns.resources[1].second->range), name, anns.resources[0].first,
                                                anns.resources[1].first});

  Elaborator elab(module, *decl.tree, decl.firstNode, decl.endNode);

  if (anns.resources.size() == 1) {
    const DefAbstractSort sort = anns.resources[0].first;
    if (decl.definition)
      throwParseError(AnnotatedDeclarationWithDefinition{prov(decl.definition->nameRange), name, sort});
    if (decl.typeSynonym)
      throwParseError(AnnotatedDeclarationWithDefinition{prov(decl.typeSynonym->nameRange), name, sort});
    if (!anns.functions.empty())
      throwParseError(
          AnnotationWithoutDefinition{prov(anns.functions[0].second->range), name, anns.functions[0].first});
    // The signature is certain to exist here: a declaration with none of the three parts was
    // rejected at the top, and the other two were ruled out just above.
    return DefAbstract<NamedExpr>{prov(nameRange), ident, sort, elab.elab(decl.signature->type)};
  }

  std::vector<Annotation> annotations;
  for (const auto& [a, item] : anns.functions) {
    // A repeated annotation would make later passes see the declaration
    // twice (two properties of one name).
    if (std::find(annotations.begin(), annotations.end(), a) != annotations.end())
      throwRawParseError(item->range.start, "the annotation '@" + item->name + "' is given twice on the declaration '" +
                                                name + "'");
    annotations.push_back(a);
  }

  if (decl.typeSynonym) {
    // `type N args = e`: `N : args -> Type` and `N args = e`.
    const TypeSynonym& s = *decl.typeSynonym;
    const Provenance p = prov(s.range);
    NamedExpr type = NamedExpr::Universe(p, UniverseLevel{0});
    NamedExpr body = elab.elab(s.body);
    // Type and body grow together from the last argument outwards. For `type N a b = e` the type
    // becomes Pi a (Pi b Type) and the body Lam a (Lam b e). The binder is copied into the Pi
    // before it is moved into the Lam; the reverse order would hand the Pi a moved-from binder.
    for (auto it = s.args.rbegin(); it != s.args.rend(); ++it) {
      NamedBinder b = elab.elabBinder(*it);
      type = NamedExpr::Pi(p, b, std::move(type));
      body = NamedExpr::Lam(p, std::move(b), std::move(body));
    }
    return DefFunction<NamedExpr>{prov(nameRange), ident, std::move(annotations), std::move(type), std::move(body)};
  }

  // Only a signature is left, with no resource annotation to justify the missing body. If there is
  // a function annotation, the error points at it; otherwise it points at the name in the
  // signature.
  if (!decl.definition) {
    if (!anns.functions.empty())
      throwParseError(
          AnnotationWithoutDefinition{prov(anns.functions[0].second->range), name, anns.functions[0].first});
    throwParseError(MissingDeclarationDefinition{prov(decl.signature->nameRange), name});
  }
  const Definition& def = *decl.definition;
  if (decl.signature && decl.signature->name != def.name)
    throwParseError(FunctionNameMismatch{prov(def.nameRange), decl.signature->name, def.name});

  // Without a signature the type is left as a hole, located at the defined name.
  NamedExpr type = decl.signature ? elab.elab(decl.signature->type) : NamedExpr::Hole(prov(def.nameRange), "_");
  NamedExpr body = elab.elab(def.body);
  const Provenance p = prov(def.range);
  std::vector<NamedBinder> binders;
  // The binders are elaborated left to right before any wrapping, so the first faulty argument
  // type is the one reported. The loop after this one then wraps in reverse to leave the first
  // argument outermost.
  for (const Surface::Binder& b : def.args) binders.push_back(elab.elabBinder(b));
  for (auto it = binders.rbegin(); it != binders.rend(); ++it) body = NamedExpr::Lam(p, std::move(*it), std::move(body));
  return DefFunction<NamedExpr>{prov(nameRange), ident, std::move(annotations), std::move(type), std::move(body)};
}

// The expression does not belong to a declaration, so the slots cover its whole tree from node 0;
// only nodes reachable from the root get built.
NamedExpr elaborateExpr(Module module, const ExprText& expr) {
  Elaborator elab(module, *expr.tree, 0, static_cast<NodeId>(expr.tree->nodes.size()));
  return elab.elab(expr.root);
}

} // namespace Torvane::Syntax::Elaborate
