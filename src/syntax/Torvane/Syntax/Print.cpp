/*
 * Turns named expressions, arguments, binders and declarations into layout documents, either in
 * the surface syntax (external) or in the internal notation. Planning runs top-down: each node
 * gets a context from its parent and from it decides its notation, its parentheses and the
 * contexts of its children. Assembly then runs bottom-up, joining the finished child documents. An
 * explicit task stack in `Printer::print` drives both phases, so its traversal does not recurse
 * with the depth of the expression. Declarations are put together from several such prints, while
 * the small functions at the end name single syntax elements.
 */
#include "Torvane/Syntax/Print.hpp"

#include <cctype>
#include <functional>
#include <utility>
#include <vector>

namespace Torvane::Syntax {

using namespace Prelude;

namespace {

// Precedence levels of the surface language, loosest first.
enum Prec : int {
  // Neighbouring levels differ by exactly one, so `level + 1` means "strictly tighter than this
  // operator". Inserting a level means renumbering the ones after it.
  PBinder = 0,  // forall, exists, foreach, forallT, \, let, if
  PArrow = 1,
  PImplies = 2,
  POr = 3,
  PAnd = 4,
  PNot = 5,
  PCompare = 6,
  PCons = 7,
  PAdd = 8,
  PMul = 9,
  PNeg = 10,
  PPow = 11,
  PAt = 12,
  PApp = 13,
  PAtom = 14,
};

// `None` makes both operands strictly tighter, so a comparison inside a comparison is put in
// parentheses on either side.
enum class Assoc { Left, Right, None };

// Where a sub-expression is printed: the loosest precedence it may have
// without parentheses, and whether nothing follows it up to the end of the
// enclosing bracket or expression (only then may a binder form, which
// extends as far right as possible, stand without parentheses).
struct Ctx {
  int minPrec = PBinder;
  bool trailing = true;
};

struct Child {
  NamedExpr expr;
  Ctx ctx;
};

// How to print one node: its sub-expressions (printed first, in order) and
// how to assemble their documents.
struct Plan {
  std::vector<Child> children;
  // Receives a pointer to the documents of `children`, in the same order, or null when there are
  // none. The pointer is valid only during the call.
  std::function<Doc(const Doc*)> assemble;
};

// Parenthesisation decided for a node in a context.
struct Shape {
  bool parens;
  bool trailing;  // what the node's last component may assume
};

// A binder form ignores `minPrec` and looks only at what follows it. As the right operand of a
// trailing sum, `\x -> e` stands bare although PBinder (0) is below the required 9; as the left
// operand it is wrapped, since its body would otherwise swallow the operator.
Shape shapeFor(int prec, bool binderForm, Ctx ctx) {
  bool parens = binderForm ? !ctx.trailing : prec < ctx.minPrec;
  // Parentheses close the node off, so whatever is last inside them is trailing again, even if the
  // node itself was not.
  return Shape{parens, parens ? true : ctx.trailing};
}

Doc wrap(bool parens, const Doc& d) { return parens ? Prelude::parens(d) : d; }

// Decides the parentheses at once and keeps the finished document, so the assembler ignores its
// argument. `Type 1` has level PApp (13); as an explicit argument it needs 14 and becomes `(Type
// 1)`.
Plan leafPlan(Doc d, int prec, Ctx ctx) {
  bool parens = prec < ctx.minPrec;
  Doc out = wrap(parens, d);
  return Plan{{}, [out](const Doc*) { return out; }};
}

std::string binderName(const NamedBinder& b) {
  auto n = b.displayForm.namingForm.name();
  return n ? *n : std::string("_");
}

// Negative literals print with a leading minus and must therefore bind like a negation, not like
// an atom: at PNeg (10), `-3` as an argument (14) becomes `(-3)`.
bool isNegativeLiteral(const Builtin& b) {
  auto c = b.asConstructor();
  if (!c) return false;
  using K = BuiltinConstructor::Kind;
  if (c->kind() == K::LInt || c->kind() == K::LNat || c->kind() == K::LIndex) return c->intValue() < 0;
  if (c->kind() == K::LRat) return sgn(c->ratValue()) < 0;
  return false;
}

// The text of a builtin standing alone in the surface language, and its
// precedence.
std::pair<Doc, int> bareBuiltinExternal(const Builtin& b) {
  using CK = BuiltinConstructor::Kind;
  if (auto c = b.asConstructor()) {
    switch (c->kind()) {
    case CK::Nil: return {"nil", PAtom};
    case CK::Cons: return {"(::)", PAtom};
    case CK::LRat: {
      std::string text = printRational(c->ratValue());
      // The sign is tested before the slash, so a negative fraction takes PNeg. A positive one
      // such as `1/2` reads as a division: PMul (9) is below the 10 that the right operand of a
      // product requires, so it gets parentheses there.
      if (sgn(c->ratValue()) < 0) return {Doc(text), PNeg};
      if (text.find('/') != std::string::npos) return {Doc(text), PMul};
      return {Doc(text), PAtom};
    }
    case CK::LVec: return {Doc(c->intValue() == 0 ? "[]" : internalBuiltinName(b)), PAtom};
    default: return {Doc(internalBuiltinName(b)), isNegativeLiteral(b) ? PNeg : PAtom};
    }
  }
  std::string text = prettyBuiltin(b);
  // An operator standing alone, without operands, is wrapped so that it reads as a name. The cast
  // matters because `isalnum` is undefined for negative `char` values.
  bool symbolic = !text.empty() && !(std::isalnum(static_cast<unsigned char>(text[0])) || text[0] == '_');
  bool keyword = text == "not" || text == "and" || text == "or" || text == "forall" || text == "exists" || text == "if";
  if (symbolic || keyword) return {Doc("(" + text + ")"), PAtom};
  return {Doc(text), PAtom};
}

Doc nestIf(bool on, const Doc& d) { return on ? nest(2, d) : d; }

class Printer {
public:
  explicit Printer(bool external) : external_(external) {}

  // Walks the tree in post-order. Planning `a + b` pushes an assemble task and then its two
  // children; these leave `[a, b]` on `results`, and the assemble task, reached last, replaces
  // both with one document. Every expression task thus adds exactly one result in the end.
  Doc print(const NamedExpr& root, Ctx ctx) {
    struct Task {
      bool assemble;
      NamedExpr expr;
      Ctx ctx;
      // `plan` and `base` matter only to assemble tasks; `expr`, `ctx` and `indent` only to tasks
      // that still have to be planned.
      std::size_t plan;
      std::size_t base;
      int indent;  // columns of nesting added by the enclosing nodes
    };
    std::vector<Task> tasks;
    std::vector<Plan> plans;
    std::vector<Doc> results;
    tasks.push_back(Task{false, root, ctx, 0, 0, 0});
    while (!tasks.empty()) {
      // Moved out before anything is pushed, because growing the vector would invalidate a
      // reference to its last element.
      Task t = std::move(tasks.back());
      tasks.pop_back();
      if (t.assemble) {
        // The call has to come before the `resize`, since the assembler reads the child documents
        // in place from `results`.
        Doc d = plans[t.plan].assemble(results.data() + t.base);
        plans[t.plan] = Plan{};  // release what the plan holds
        results.resize(t.base);
        results.push_back(std::move(d));
        continue;
      }
      // Indentation stops growing past a limit, so that the text of a deep
      // nest stays linear in its size.
      nestOn_ = t.indent < maxIndent;
      // Counts two columns for each enclosing level, even where a node adds no indentation itself.
      // Starting at 0, the levels at 0, 2, ... 38 may indent, twenty in all; at 40 the flag goes
      // off and the count stays there.
      const int childIndent = t.indent + (nestOn_ ? 2 : 0);
      Plan p = plan(t.expr, t.ctx);
      // Leaves end here, and so does a vector literal applied to no elements, whose assembler then
      // works on an empty range.
      if (p.children.empty()) {
        results.push_back(p.assemble(nullptr));
        continue;
      }
      std::size_t index = plans.size();
      plans.push_back(std::move(p));
      // `base` is the size of `results` before any child has run, so the documents of the children
      // will start exactly there. Tasks refer to plans by index because `plans` may reallocate.
      tasks.push_back(Task{true, NamedExpr(), Ctx{}, index, results.size(), 0});
      const auto& children = plans[index].children;
      // Pushed in reverse so that the first child is popped, and its result stored, first. The
      // reference to `children` stays valid because this loop only grows `tasks`.
      for (auto it = children.rbegin(); it != children.rend(); ++it)
        tasks.push_back(Task{false, it->expr, it->ctx, 0, 0, childIndent});
    }
    return results.empty() ? Doc() : results.back();
  }

  // A binder in the style of lambdas and definition arguments: `x`,
  // `(x : T)`, `{x}`, `{x : T}`, `{{x}}`, with `@0` before the name. The
  // type, when shown, is child `typeIndex` (or -1: not shown).
  Doc binderDoc(const NamedBinder& b, const Doc* docs, int typeIndex) const {
    // The `@0` marker belongs to the core and so ends up inside the brackets: an implicit
    // irrelevant `x` of type `T` gives `{@0 x : T}`.
    Doc core = Doc(b.relevance == Relevance::Irrelevant ? "@0 " : "") + Doc(binderName(b));
    if (typeIndex >= 0) core = core + " : " + docs[typeIndex];
    switch (b.visibility.kind()) {
    // An explicit binder needs parentheses only to hold its type together; by name alone it stays
    // a bare `x`.
    case VisibilityKind::Explicit: return typeIndex >= 0 ? parens(core) : core;
    case VisibilityKind::Implicit: return braces(core);
    case VisibilityKind::Instance: return "{{" + core + "}}";
    }
    return core;
  }

  // Whether a binder shows its type: always internally; externally unless
  // it is shown by its name only.
  bool showsType(const NamedBinder& b) const {
    return !external_ || b.displayForm.namingForm.kind() != BinderNamingForm::Kind::OnlyName;
  }

  // Adds the binder's type as a child when shown; returns its index or -1.
  int addBinderType(Plan& p, const NamedBinder& b) const {
    if (!showsType(b)) return -1;
    // The type may use the loosest context because the bracket that `binderDoc` puts around a
    // typed binder ends it.
    p.children.push_back(Child{b.type, Ctx{PBinder, true}});
    return static_cast<int>(p.children.size()) - 1;
  }

  // Adds only the marker and the brackets. Parentheses around an explicit argument are already
  // part of `d`, through the context from `argCtx`.
  Doc argDoc(const NamedArg& a, const Doc& d) const {
    Doc marker = (!external_ && a.relevance == Relevance::Irrelevant) ? Doc("@0 ") : Doc();
    switch (a.visibility.kind()) {
    case VisibilityKind::Explicit: return marker + d;
    case VisibilityKind::Implicit: return braces(marker + d);
    case VisibilityKind::Instance: return "{{" + marker + d + "}}";
    }
    return d;
  }

  // Braces delimit their content, so a bracketed argument may be anything. An explicit one must be
  // an atom, except that a last, trailing lambda may stand bare in the surface syntax: `f x \y ->
  // e`. Internally it is always wrapped, as `trailing` is false there.
  Ctx argCtx(const NamedArg& a, bool last, bool trailing) const {
    if (!a.visibility.isExplicit()) return Ctx{PBinder, true};
    return Ctx{PAtom, external_ && last && trailing};
  }

private:
  // Chooses the notation of one node without printing its children. It reads `nestOn_`, which must
  // have been set for this node before the call.
  Plan plan(const NamedExpr& e, Ctx ctx) {
    switch (e.kind()) {
    case ExprKind::Universe: {
      std::int64_t level = e.asUniverse()->level.level;
      // Level 0 is left out in the surface syntax, which also makes it an atom; with a number it
      // binds like an application.
      if (external_ && level == 0) return leafPlan("Type", PAtom, ctx);
      return leafPlan("Type " + std::to_string(level), PApp, ctx);
    }
    case ExprKind::Builtin: {
      const Builtin& b = e.asBuiltin()->builtin;
      if (external_) {
        auto [d, prec] = bareBuiltinExternal(b);
        return leafPlan(d, prec, ctx);
      }
      return leafPlan(internalBuiltinName(b), isNegativeLiteral(b) ? PNeg : PAtom, ctx);
    }
    case ExprKind::BoundVar: return leafPlan(e.asBoundVar()->var, PAtom, ctx);
    case ExprKind::FreeVar: return leafPlan(e.asFreeVar()->identifier.name, PAtom, ctx);
    case ExprKind::Hole: {
      const Name& n = e.asHole()->name;
      return leafPlan(n == "_" ? Doc("_") : Doc("?" + n), PAtom, ctx);
    }
    case ExprKind::Meta: return leafPlan("?" + std::to_string(e.asMeta()->meta.id), PAtom, ctx);
    case ExprKind::App: return appPlan(*e.asApp(), ctx);
    case ExprKind::Pi: return external_ ? piPlanExternal(e, ctx) : piPlanInternal(*e.asPi(), ctx);
    case ExprKind::Lam: {
      const auto& lam = *e.asLam();
      Shape s = shapeFor(PBinder, true, ctx);
      Plan p;
      int ti = addBinderType(p, lam.binder);
      p.children.push_back(Child{lam.body, Ctx{PBinder, s.trailing}});
      std::size_t bi = p.children.size() - 1;
      NamedBinder binder = lam.binder;
      // `nestOn_` is copied because the assembler runs only after the children were planned, and
      // each of them has overwritten the member. The binder is copied too, since the expression it
      // came from belongs to a task that is gone by then.
      p.assemble = [this, s, ti, bi, binder, on = nestOn_](const Doc* d) {
        return wrap(s.parens, group("\\" + binderDoc(binder, d, ti) + " ->" + nestIf(on, line() + d[bi])));
      };
      return p;
    }
    case ExprKind::Let: {
      const auto& let = *e.asLet();
      Shape s = shapeFor(PBinder, true, ctx);
      Plan p;
      int ti = -1;
      if (showsType(let.binder)) {
        // Built here and not by `binderDoc`, as a `let` type has no brackets around it. The type
        // is followed by `=` and the bound value by `in`, so neither is trailing: `let f = (\x ->
        // x) in f`.
        p.children.push_back(Child{let.binder.type, Ctx{PBinder, false}});
        ti = 0;
      }
      p.children.push_back(Child{let.bound, Ctx{PBinder, false}});
      std::size_t vi = p.children.size() - 1;
      p.children.push_back(Child{let.body, Ctx{PBinder, s.trailing}});
      std::size_t bi = vi + 1;
      Name name = binderName(let.binder);
      p.assemble = [s, ti, vi, bi, name, on = nestOn_](const Doc* d) {
        Doc head = "let " + Doc(name);
        if (ti >= 0) head = head + " : " + d[ti];
        return wrap(s.parens, group(head + " =" + nestIf(on, line() + d[vi]) + nestIf(on, line() + "in " + d[bi])));
      };
      return p;
    }
    }
    return leafPlan("", PAtom, ctx);
  }

  // `f a {b} {{c}}`, every argument after the function.
  Plan prefixAppPlan(const NamedExpr& fun, const std::vector<NamedArg>& args, Ctx ctx) {
    Shape s = shapeFor(PApp, false, ctx);
    Plan p;
    // Requiring only PApp lets an application in head position go without parentheses: `f a`
    // applied to `b` prints as `f a b`, since 13 is not below 13.
    p.children.push_back(Child{fun, Ctx{PApp, false}});
    for (std::size_t i = 0; i < args.size(); ++i)
      p.children.push_back(Child{args[i].expr, argCtx(args[i], i + 1 == args.size(), s.trailing)});
    std::vector<NamedArg> argsCopy = args;
    p.assemble = [this, s, argsCopy, on = nestOn_](const Doc* d) {
      std::vector<Doc> parts;
      parts.reserve(argsCopy.size() + 1);
      parts.push_back(d[0]);
      // Document 0 is the function, which shifts the arguments by one.
      for (std::size_t i = 0; i < argsCopy.size(); ++i) parts.push_back(argDoc(argsCopy[i], d[i + 1]));
      return wrap(s.parens, group(nestIf(on, vsep(parts))));
    };
    return p;
  }

  Plan infixPlan(const NamedExpr& l, const std::string& op, const NamedExpr& r, int level, Assoc assoc, Ctx ctx) {
    Shape s = shapeFor(level, false, ctx);
    // The side on which the operator groups may repeat its level; the other must be tighter. For
    // subtraction (level 8, left) the minimums are 8 and 9, so `(a - b) - c` prints as `a - b - c`
    // while `a - (b - c)` keeps its parentheses.
    int lp = assoc == Assoc::Left ? level : level + 1;
    int rp = assoc == Assoc::Right ? level : level + 1;
    Plan p;
    // The operator follows the left operand, so a binder form there is always wrapped; the right
    // operand inherits the position of the whole node.
    p.children.push_back(Child{l, Ctx{lp, false}});
    p.children.push_back(Child{r, Ctx{rp, s.trailing}});
    p.assemble = [s, op, on = nestOn_](const Doc* d) { return wrap(s.parens, group(d[0] + nestIf(on, line() + Doc(op) + " " + d[1]))); };
    return p;
  }

  // Tells whether the operand of a minus will itself print with a leading minus, so that the two
  // signs can be kept apart. It has to follow the same choices as `appPlan`; a change to how
  // negations or coercions print belongs in both.
  static bool startsWithMinus(const NamedExpr& e) {
    NamedExpr cur = e;
    for (;;) {
      if (auto b = cur.asBuiltin()) return isNegativeLiteral(b->builtin);
      auto app = cur.asApp();
      if (!app) return false;
      auto head = app->fun.asBuiltin();
      if (!head) return false;
      const Builtin& hb = head->builtin;
      bool neg = (hb.asFunction() && hb.asFunction()->kind() == BuiltinFunction::Kind::Neg) ||
                 (hb.asTypeClassOp() && hb.asTypeClassOp()->kind() == TypeClassOp::Kind::NegTC);
      std::size_t explicitCount = 0;
      for (const auto& a : app->args) explicitCount += a.visibility.isExplicit() ? 1 : 0;
      // With an implicit or instance argument the application prints in prefix form, where no bare
      // minus comes first.
      if (explicitCount != app->args.size()) return false;
      if (neg && explicitCount == 1) return true;
      if (isCoercion(hb) && explicitCount >= 1) {
        // A coercion prints as its last argument alone, so the search goes on there.
        cur = app->args.back().expr;
        continue;
      }
      // Other applications cannot begin with a bare minus here: operators looser than PNeg are
      // wrapped as a whole, and tighter ones wrap a negated left operand (10 is below the 12 that
      // a power asks for).
      return false;
    }
  }

  Plan prefixOpPlan(const std::string& op, const NamedExpr& x, int level, Ctx ctx) {
    Shape s = shapeFor(level, false, ctx);
    Plan p;
    // The operand may have the same level, so repeated prefix operators need no parentheses: `not
    // not p`.
    p.children.push_back(Child{x, Ctx{level, s.trailing}});
    // A word such as `not` always needs the space; a minus takes it only before another minus,
    // giving `-x` but `- -x`.
    bool space = op != "-" || startsWithMinus(x);
    p.assemble = [s, op, space](const Doc* d) { return wrap(s.parens, Doc(op) + (space ? " " : "") + d[0]); };
    return p;
  }

  // `forall x . e` over a lambda; `in xs` when a container is given.
  Plan quantifierPlan(const std::string& keyword, const LamExpr<Name, Builtin>& lam, const NamedExpr* container,
                      Ctx ctx) {
    Shape s = shapeFor(PBinder, true, ctx);
    Plan p;
    int ti = addBinderType(p, lam.binder);
    int ci = -1;
    if (container) {
      // The dot follows the container, so a binder form there must be wrapped, or its body would
      // run on past the dot.
      p.children.push_back(Child{*container, Ctx{PBinder, false}});
      ci = static_cast<int>(p.children.size()) - 1;
    }
    p.children.push_back(Child{lam.body, Ctx{PBinder, s.trailing}});
    std::size_t bi = p.children.size() - 1;
    NamedBinder binder = lam.binder;
    p.assemble = [this, s, ti, ci, bi, binder, keyword, on = nestOn_](const Doc* d) {
      Doc head = Doc(keyword) + " " + binderDoc(binder, d, ti);
      if (ci >= 0) head = head + " in " + d[ci];
      return wrap(s.parens, group(head + " ." + nestIf(on, line() + d[bi])));
    };
    return p;
  }

  // Picks the surface notation for an application, from special forms down to infix operators.
  // Whatever does not fit, for example because of its number of arguments, falls back to the
  // prefix form, which can show any application.
  Plan appPlan(const AppExpr<Name, Builtin>& app, Ctx ctx) {
    if (!external_) return prefixAppPlan(app.fun, app.args, ctx);
    bool allExplicit = true;
    for (const auto& a : app.args) allExplicit = allExplicit && a.visibility.isExplicit();
    // Operators and quantifiers have no place for `{a}` or `{{a}}`, so a single such argument
    // forces the prefix form.
    if (!allExplicit) return prefixAppPlan(app.fun, app.args, ctx);
    const auto& args = app.args;
    const std::size_t n = args.size();
    // Yields the lambda at position `i`, or null if the argument is something else or its binder
    // is not explicit. `i` must be in range, which is why callers test `n` first.
    auto lamArg = [&](std::size_t i) -> const LamExpr<Name, Builtin>* {
      auto l = args[i].expr.asLam();
      return l && l->binder.visibility.isExplicit() ? l : nullptr;
    };

    // The module is checked as well as the name, so a user's own function called `forallIn` keeps
    // its plain form.
    if (auto fv = app.fun.asFreeVar(); fv && fv->identifier.module == Module::StdLib) {
      const Name& f = fv->identifier.name;
      if ((f == "forallIn" || f == "existsIn") && n == 2 && lamArg(0))
        return quantifierPlan(f == "forallIn" ? "forall" : "exists", *lamArg(0), &args[1].expr, ctx);
      if (f == "foreachVector" && n >= 1 && lamArg(n - 1)) {
        bool holes = true;
        // The `foreach` notation shows only the lambda, so the arguments before it may be dropped
        // only if they are all holes. Writing `i + 1 < n` avoids subtracting from an unsigned
        // size.
        for (std::size_t i = 0; i + 1 < n; ++i) holes = holes && args[i].expr.kind() == ExprKind::Hole;
        if (holes) return quantifierPlan("foreach", *lamArg(n - 1), nullptr, ctx);
      }
      return prefixAppPlan(app.fun, args, ctx);
    }

    auto head = app.fun.asBuiltin();
    if (!head) return prefixAppPlan(app.fun, args, ctx);
    const Builtin& b = head->builtin;

    // Coercions are invisible in the surface syntax. The operand takes over the context unchanged,
    // so it gets the parentheses it would have without the coercion.
    if (isCoercion(b)) return Plan{{Child{args[n - 1].expr, ctx}}, [](const Doc* d) { return d[0]; }};

    if (auto c = b.asConstructor()) {
      if (c->kind() == BuiltinConstructor::Kind::LVec) {
        Plan p;
        // Each element ends at a comma or at the closing bracket, so none needs parentheses of its
        // own.
        for (const auto& a : args) p.children.push_back(Child{a.expr, Ctx{PBinder, true}});
        p.assemble = [n](const Doc* d) {
          std::vector<Doc> elems(d, d + n);
          return "[" + align(fillSep(punctuate(",", elems))) + "]";
        };
        return p;
      }
      if (c->kind() == BuiltinConstructor::Kind::Cons && n == 2)
        return infixPlan(args[0].expr, "::", args[1].expr, PCons, Assoc::Right, ctx);
      return prefixAppPlan(app.fun, args, ctx);
    }

    using FK = BuiltinFunction::Kind;
    using OK = TypeClassOp::Kind;
    std::string op = prettyBuiltin(b);
    // Stays -1 for a builtin without infix notation, which sends it to the prefix form at the end.
    int level = -1;
    Assoc assoc = Assoc::None;
    if (auto f = b.asFunction()) {
      switch (f->kind()) {
      case FK::Not:
        if (n == 1) return prefixOpPlan("not", args[0].expr, PNot, ctx);
        break;
      case FK::Neg:
        if (n == 1) return prefixOpPlan("-", args[0].expr, PNeg, ctx);
        break;
      case FK::Quantifier:
        if (n == 1 && lamArg(0)) return quantifierPlan(prettyQuantifier(f->quantifier()), *lamArg(0), nullptr, ctx);
        break;
      case FK::If:
        if (n == 3) return ifPlan(args[0].expr, args[1].expr, args[2].expr, ctx);
        break;
      case FK::Ann:
        if (n == 2) {
          Plan p;
          // The builtin takes the type first and the expression second, but the text reads `(e :
          // T)`, so the children are added in printing order. The parentheses are always there, so
          // the context plays no part.
          p.children.push_back(Child{args[1].expr, Ctx{PBinder, false}});
          p.children.push_back(Child{args[0].expr, Ctx{PBinder, true}});
          p.assemble = [](const Doc* d) { return parens(d[0] + " : " + d[1]); };
          return p;
        }
        break;
      case FK::And: level = PAnd; assoc = Assoc::Right; break;
      case FK::Or: level = POr; assoc = Assoc::Right; break;
      case FK::Implies: level = PImplies; assoc = Assoc::Right; break;
      case FK::Add:
      case FK::Sub: level = PAdd; assoc = Assoc::Left; break;
      case FK::Mul:
      case FK::Div: level = PMul; assoc = Assoc::Left; break;
      case FK::PowRat: level = PPow; assoc = Assoc::Right; break;
      case FK::At: level = PAt; assoc = Assoc::Left; break;
      case FK::Equals:
      case FK::Order: level = PCompare; assoc = Assoc::None; break;
      default: break;
      }
    } else if (auto tcop = b.asTypeClassOp()) {
      // These operators get the same levels and associativity as their plain counterparts above,
      // so both print alike. The two tables must be changed together.
      switch (tcop->kind()) {
      case OK::NegTC:
        if (n == 1) return prefixOpPlan("-", args[0].expr, PNeg, ctx);
        break;
      case OK::QuantifierTC:
        if (n == 1 && lamArg(0)) return quantifierPlan(prettyQuantifier(tcop->quantifier()), *lamArg(0), nullptr, ctx);
        break;
      case OK::AddTC:
      case OK::SubTC: level = PAdd; assoc = Assoc::Left; break;
      case OK::MulTC:
      case OK::DivTC: level = PMul; assoc = Assoc::Left; break;
      case OK::EqualsTC:
      case OK::OrderTC: level = PCompare; assoc = Assoc::None; break;
      default: break;
      }
    }
    // Infix form needs exactly two operands; a partly applied operator, or one with extra
    // arguments, is printed in prefix form.
    if (level >= 0 && n == 2) return infixPlan(args[0].expr, op, args[1].expr, level, assoc, ctx);
    return prefixAppPlan(app.fun, args, ctx);
  }

  Plan ifPlan(const NamedExpr& c, const NamedExpr& t, const NamedExpr& f, Ctx ctx) {
    Shape s = shapeFor(PBinder, true, ctx);
    Plan p;
    // Only the `else` branch can be trailing. A lambda as condition or `then` branch is wrapped,
    // as a keyword still follows it.
    p.children.push_back(Child{c, Ctx{PBinder, false}});
    p.children.push_back(Child{t, Ctx{PBinder, false}});
    p.children.push_back(Child{f, Ctx{PBinder, s.trailing}});
    p.assemble = [s, on = nestOn_](const Doc* d) {
      return wrap(s.parens, group("if " + d[0] + nestIf(on, line() + "then " + d[1] + line() + "else " + d[2])));
    };
    return p;
  }

  // Function types in the surface language: `A -> B`, `{{A}} -> B`,
  // `@0 A -> B`, `(x : A) -> B`, `{x : A} -> B`, and `forallT x {y} . B` for
  // consecutive binders shown by name only.
  Plan piPlanExternal(const NamedExpr& e, Ctx ctx) {
    const auto& pi = *e.asPi();
    const NamedBinder& b = pi.binder;
    auto naming = b.displayForm.namingForm.kind();
    if (naming == BinderNamingForm::Kind::OnlyName) {
      Shape s = shapeFor(PBinder, true, ctx);
      std::vector<NamedBinder> binders;
      NamedExpr cur = e;
      // Collects the whole run of name-only binders under a single `forallT` and stops at the
      // first other binder or non-function type, which becomes the only child.
      while (auto q = cur.asPi()) {
        if (q->binder.displayForm.namingForm.kind() != BinderNamingForm::Kind::OnlyName) break;
        binders.push_back(q->binder);
        cur = NamedExpr(q->body);
      }
      Plan p;
      p.children.push_back(Child{cur, Ctx{PBinder, s.trailing}});
      p.assemble = [this, s, binders, on = nestOn_](const Doc* d) {
        std::vector<Doc> parts{"forallT"};
        for (const auto& bb : binders) parts.push_back(binderDoc(bb, nullptr, -1));
        return wrap(s.parens, group(hsep(parts) + " ." + nestIf(on, line() + d[0])));
      };
      return p;
    }
    Shape s = shapeFor(PArrow, false, ctx);
    Plan p;
    if (naming == BinderNamingForm::Kind::OnlyType) {
      bool irrelevant = b.relevance == Relevance::Irrelevant;
      switch (b.visibility.kind()) {
      // An explicit domain must bind tighter than the arrow: a function type (1) is below the
      // required 2, giving `(A -> B) -> C`. Domains in braces need no such care. The body may be
      // an arrow again, so `A -> B -> C` groups to the right.
      case VisibilityKind::Explicit: p.children.push_back(Child{b.type, Ctx{PArrow + 1, false}}); break;
      default: p.children.push_back(Child{b.type, Ctx{PBinder, true}}); break;
      }
      p.children.push_back(Child{pi.body, Ctx{PArrow, s.trailing}});
      VisibilityKind vis = b.visibility.kind();
      p.assemble = [s, irrelevant, vis, on = nestOn_](const Doc* d) {
        Doc dom = Doc(irrelevant ? "@0 " : "") + d[0];
        if (vis == VisibilityKind::Implicit) dom = braces(dom);
        if (vis == VisibilityKind::Instance) dom = "{{" + dom + "}}";
        return wrap(s.parens, group(dom + " ->" + nestIf(on, line() + d[1])));
      };
      return p;
    }
    return fullBinderPiPlan(std::move(p), pi, s);
  }

  // A function type whose binder is shown in full: `<binder> -> <body>`.
  Plan fullBinderPiPlan(Plan p, const PiExpr<Name, Builtin>& pi, Shape s) {
    const NamedBinder& b = pi.binder;
    int ti = addBinderType(p, b);
    p.children.push_back(Child{pi.body, Ctx{PArrow, s.trailing}});
    std::size_t bi = p.children.size() - 1;
    NamedBinder binder = b;
    p.assemble = [this, s, ti, bi, binder, on = nestOn_](const Doc* d) {
      return wrap(s.parens, group(binderDoc(binder, d, ti) + " ->" + nestIf(on, line() + d[bi])));
    };
    return p;
  }

  // Internal function types: `A -> B` for an explicit relevant binder shown
  // by its type, otherwise the binder in full: `(x : A) -> B`, `{@0 _ : A} -> B`.
  Plan piPlanInternal(const PiExpr<Name, Builtin>& pi, Ctx ctx) {
    Shape s = shapeFor(PArrow, false, ctx);
    const NamedBinder& b = pi.binder;
    Plan p;
    // The short form cannot show braces or `@0`, so implicit, instance and irrelevant binders are
    // written out even when their naming form asks for the type only.
    if (b.displayForm.namingForm.kind() == BinderNamingForm::Kind::OnlyType && b.visibility.isExplicit() &&
        b.relevance == Relevance::Relevant) {
      p.children.push_back(Child{b.type, Ctx{PArrow + 1, false}});
      p.children.push_back(Child{pi.body, Ctx{PArrow, s.trailing}});
      p.assemble = [s, on = nestOn_](const Doc* d) { return wrap(s.parens, group(d[0] + " ->" + nestIf(on, line() + d[1]))); };
      return p;
    }
    return fullBinderPiPlan(std::move(p), pi, s);
  }

  static constexpr int maxIndent = 40;

  bool external_;
  bool nestOn_ = true;  // whether the node being planned may indent
};

// An argument or binder printed on its own: its expression (or type) is
// printed first, then wrapped.
Doc printArg(bool external, const NamedArg& a) {
  Printer printer(external);
  // On its own, an explicit argument is trailing: a lambda stays bare, while a sum (8, below 14)
  // still gets its parentheses.
  Ctx ctx = a.visibility.isExplicit() ? Ctx{PAtom, true} : Ctx{PBinder, true};
  return printer.argDoc(a, printer.print(a.expr, ctx));
}

Doc printBinder(bool external, const NamedBinder& b) {
  Printer printer(external);
  // Shown with its type unless it is shown by name only (external).
  if (!printer.showsType(b)) return printer.binderDoc(b, nullptr, -1);
  Doc type = printer.print(b.type, Ctx{PBinder, true});
  // The single document serves as an array of one, hence index 0.
  return printer.binderDoc(b, &type, 0);
}

Doc sortAnnotation(const DefAbstractSort& s) {
  Doc d = annotationMarker() + prettyDefAbstractSort(s);
  if (s.isInferableParameter()) d = d + "(infer=True)";
  return d;
}

// An abstract declaration becomes an annotation line and a signature. A function becomes its
// annotations, the signature and then the definition, one below the other.
Doc printDecl(bool external, const NamedDecl& d) {
  Printer printer(external);
  std::vector<Doc> lines;
  const Identifier& ident = identifierOf(d);
  Doc name = Doc(ident.name);
  if (auto a = std::get_if<DefAbstract<NamedExpr>>(&d)) {
    lines.push_back(sortAnnotation(a->sort));
    lines.push_back(nest(2, group(name + " :" + line() + printer.print(a->type, Ctx{}))));
    return vcat(lines);
  }
  const auto& f = std::get<DefFunction<NamedExpr>>(d);
  for (Annotation ann : f.annotations) lines.push_back(annotationMarker() + prettyAnnotation(ann));
  lines.push_back(nest(2, group(name + " :" + line() + printer.print(f.type, Ctx{}))));
  // Splits the leading binders off the body so that they can stand left of the equals sign: `f x y
  // = e` instead of `f = \x -> \y -> e`.
  auto [binders, body] = foldBinders(FoldableBinderType::FunFold, f.body);
  std::vector<Doc> lhs{name};
  for (const auto& b : binders) lhs.push_back(printBinder(external, b));
  lines.push_back(nest(2, group(hsep(lhs) + " =" + line() + printer.print(body, Ctx{}))));
  return vcat(lines);
}

std::string positionText(const Position& p) {
  return "Line " + std::to_string(p.posLine) + ", Column " + std::to_string(p.posColumn);
}

} // namespace

// The default context is the loosest and trailing, so a whole expression never gets outer
// parentheses.
Doc printExternal(const NamedExpr& e) { return Printer(true).print(e, Ctx{}); }
Doc printExternal(const NamedArg& a) { return printArg(true, a); }
Doc printExternal(const NamedBinder& b) { return printBinder(true, b); }
Doc printExternal(const NamedDecl& d) { return printDecl(true, d); }

Doc printInternal(const NamedExpr& e) { return Printer(false).print(e, Ctx{}); }
Doc printInternal(const NamedArg& a) { return printArg(false, a); }
Doc printInternal(const NamedBinder& b) { return printBinder(false, b); }
Doc printInternal(const NamedDecl& d) { return printDecl(false, d); }

Doc prettyProvenance(const Provenance& p) {
  if (p.isEmpty()) return "an unknown location";
  const Position& s = p.range.start;
  const Position& e = p.range.end;
  std::string text;
  if (s.posLine == e.posLine) {
    text = "Line " + std::to_string(s.posLine) + ", ";
    text += s.posColumn == e.posColumn ? "Column " + std::to_string(s.posColumn)
                                       : "Columns " + std::to_string(s.posColumn) + "-" + std::to_string(e.posColumn);
  } else {
    text = positionText(s) + " - " + positionText(e);
  }
  if (p.module == Module::StdLib) text += " in the standard library";
  return Doc(text);
}

Doc prettyIdentifier(const Identifier& i) { return Doc(i.name); }

Doc prettyVisibility(Visibility v) {
  switch (v.kind()) {
  case VisibilityKind::Explicit: return "explicit";
  case VisibilityKind::Implicit: return "implicit";
  case VisibilityKind::Instance: return "instance";
  }
  return "";
}

Doc prettyDefAbstractSort(const DefAbstractSort& s) {
  switch (s.kind()) {
  case DefAbstractSort::Kind::NetworkDef: return "network";
  case DefAbstractSort::Kind::DatasetDef: return "dataset";
  case DefAbstractSort::Kind::ParameterDef: return "parameter";
  case DefAbstractSort::Kind::PostulateDef: return "postulate";
  }
  return "";
}

Doc annotationMarker() { return "@"; }

// Everything other than `AnnProperty` prints as `noinline`, so a further annotation would need its
// own case here.
Doc prettyAnnotation(Annotation a) { return a == Annotation::AnnProperty ? "property" : "noinline"; }
Doc prettyBuiltinDoc(const Builtin& b) { return Doc(prettyBuiltin(b)); }
Doc prettyQuantifierDoc(Quantifier q) { return Doc(prettyQuantifier(q)); }
Doc prettyEqualityOpDoc(EqualityOp op) { return Doc(prettyEqualityOp(op)); }
Doc prettyOrderOpDoc(OrderOp op) { return Doc(prettyOrderOp(op)); }

// Lays the document out as text first, then passes it to the overload that takes text.
void developerError(const Doc& message) { developerError(layoutAsText(message)); }

} // namespace Torvane::Syntax
