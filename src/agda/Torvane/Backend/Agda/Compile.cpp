/*
 * Turns resolved expressions into Agda source text, as Code values that carry the Agda modules
 * they depend on and a precedence, so that enclosing pieces can bracket them. compileExpr is the
 * recursive entry: translate picks a layout by expression kind, builtin heads go on to the
 * per-family layouts, and these send their arguments back through compileExpr. The environment's
 * bool level decides whether a proposition is written as an Agda type or as a boolean computation.
 * It stays the same throughout a translation except inside the condition of a conditional, which
 * gets a second Translator. An expression with no layout ends in an error call that does not
 * return, so no partial text comes back.
 */
#include "Torvane/Backend/Agda/Compile.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <gmpxx.h>

#include "Torvane/Backend/Agda/Errors.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Expr/BuiltinInterface/Builders.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Backend::Agda::Compile {

using Code::annotateApp;
using Code::annotateCode;
using Code::annotateInfixOp;
using Code::annotatePrefixOp;
using Code::atomPrecedence;
using Code::binderPrecedence;
using Code::BoolLevel;
using Code::boolBrackets;
using Code::constCode;
using Code::funBrackets;
using Code::getBoolLevel;
using Code::identityCode;
using Code::withBoolLevel;
using namespace Torvane::Backend::Agda::Dependency;
using enum Torvane::Backend::Agda::Dependency::Dependency;
using Torvane::Prelude::Doc;
using Torvane::Prelude::LoggingLevel;
using Syntax::BuiltinConstructor;
using Syntax::BuiltinFunction;
using Syntax::BuiltinType;
using Syntax::ExprKind;
using Syntax::Quantifier;
using Syntax::Relevance;
using Syntax::Visibility;
using Libraries::StandardLibrary::StdLibFunction;

namespace {

// ---- Errors ------------------------------------------------------------------------

Doc quotedBuiltin(const Builtin& b) { return Doc("'") + Syntax::prettyBuiltin(b) + "'"; }

// A builtin applied to arguments of a shape it cannot take.
[[noreturn]] void unsupportedArgs(const Builtin& b, const std::vector<NamedArg>& args) {
  std::vector<Doc> shown;
  shown.reserve(args.size());
  for (const auto& a : args) shown.push_back(Torvane::Compile::Print::prettyFriendly(a.expr));
  Torvane::Compile::Error::compilerDeveloperError(Doc("compilation of builtin") + " " + quotedBuiltin(b) + " " + "with args" +
                                         " " + Torvane::Prelude::list(shown) + " " + "to Agda unsupported");
}

// A builtin that has no Agda counterpart.
[[noreturn]] void unsupportedBuiltin(const Builtin& b) {
  Torvane::Compile::Error::compilerDeveloperError(Doc("compilation of builtin") + " " + quotedBuiltin(b) + " " +
                                         "to Agda unsupported");
}

// ---- Small pieces --------------------------------------------------------------------

Doc decimal(const mpz_class& n) { return Doc(n.get_str()); }

// Non-negative integers as «ℤ.+ n», negative ones as «ℤ.- ℤ.+ n»; decided
// on the sign of the (arbitrary-size) integer, so the most negative 64-bit
// literal is negated exactly.
Code::Code integerLayout(const mpz_class& n) {
  // Zero takes this branch too, so it is written with the plus. For -5 the second branch negates
  // to 5 and calls itself once, and the inner call ends here, which gives the minus at precedence
  // 6 around the plus at precedence 8.
  if (n >= 0) return annotatePrefixOp({DataInteger}, 8, intQualifier(), "+", {decimal(n)});
  const mpz_class negated = -n;
  return annotatePrefixOp({DataInteger}, 6, intQualifier(), "-", {integerLayout(negated)});
}

// A canonical GMP rational keeps its sign in the numerator and has a positive denominator. That is
// why the numerator goes through integerLayout while the denominator is written as a bare natural:
// -3/4 has the integer -3 over 4, and the whole number 2 is still written over 1.
Code::Code rationalLayout(const mpq_class& r) {
  return annotateInfixOp({DataRat}, 7, identityCode, ratQualifier(), "/",
                         {integerLayout(r.get_num()), decimal(r.get_den())});
}

std::optional<Doc> noQualifier() { return std::nullopt; }

// Keeps an operator's module prefix and the import it needs together, so that a layout cannot take
// the prefix of one number type and the dependency of another.
struct DomainInfo {
  Doc qualifier;
  Dependency dependency;
};
DomainInfo finDomain() { return {finQualifier(), DataFin}; }
DomainInfo natDomain() { return {natQualifier(), DataNat}; }
DomainInfo intDomain() { return {intQualifier(), DataInteger}; }
DomainInfo ratDomain() { return {ratQualifier(), DataRat}; }

// The last domain breaks out to the return below the switch, so each path yields a value. The
// overloads that follow have the same form, and an enumerator added to a domain without a case of
// its own would come out as rational.
DomainInfo domainOf(Syntax::EqualityDomain d) {
  switch (d) {
  case Syntax::EqualityDomain::EqIndex: return finDomain();
  case Syntax::EqualityDomain::EqNat: return natDomain();
  case Syntax::EqualityDomain::EqInt: return intDomain();
  case Syntax::EqualityDomain::EqRat: break;
  }
  return ratDomain();
}
DomainInfo domainOf(Syntax::OrderDomain d) {
  switch (d) {
  case Syntax::OrderDomain::OrderIndex: return finDomain();
  case Syntax::OrderDomain::OrderNat: return natDomain();
  case Syntax::OrderDomain::OrderInt: return intDomain();
  case Syntax::OrderDomain::OrderRat: break;
  }
  return ratDomain();
}
// With two domains one test is enough: whatever is not the integer domain is treated as rational.
// Subtraction below works the same way, which is why neither has a natural case.
DomainInfo domainOf(Syntax::NegDomain d) { return d == Syntax::NegDomain::NegInt ? intDomain() : ratDomain(); }
DomainInfo domainOf(Syntax::AddDomain d) {
  switch (d) {
  case Syntax::AddDomain::AddNat: return natDomain();
  case Syntax::AddDomain::AddInt: return intDomain();
  case Syntax::AddDomain::AddRat: break;
  }
  return ratDomain();
}
DomainInfo domainOf(Syntax::SubDomain d) { return d == Syntax::SubDomain::SubInt ? intDomain() : ratDomain(); }
DomainInfo domainOf(Syntax::MulDomain d) {
  switch (d) {
  case Syntax::MulDomain::MulNat: return natDomain();
  case Syntax::MulDomain::MulInt: return intDomain();
  case Syntax::MulDomain::MulRat: break;
  }
  return ratDomain();
}

// Implicit text x becomes {x} and instance text becomes {{x}}. Explicit text comes back unchanged,
// with its annotation, so a caller that needs parentheses has to add them itself.
Code::Code wrapByVisibility(Visibility v, const Code::Code& c) {
  if (v.isImplicit()) return Doc("{") + c + "}";
  if (v.isInstance()) return Doc("{{") + c + "}}";
  return c;
}

// Looks at the node itself and not inside an application: the bare List constructor matches, but
// List applied to an element type has to be recognised with ListType::match.
bool isBuiltinType(const NamedExpr& e, BuiltinType t) {
  const auto* b = e.asBuiltin();
  return b && b->builtin.asType() && *b->builtin.asType() == t;
}

} // namespace

// A binder that holds just a type is an internal error here, because the let layout must have a
// name to put before its equals sign.
const Syntax::Name& binderNameOrFail(const NamedBinder& b) {
  if (b.displayForm.namingForm.kind() == Syntax::BinderNamingForm::Kind::OnlyType)
    Syntax::developerError(std::string("Binder unexpectedly does not appear to have a name"));
  return b.displayForm.namingForm.nameOrEmpty();
}

// ---- Expressions ---------------------------------------------------------------------

Code::Code Translator::compileExpr(const NamedExpr& e) const {
  Torvane::Prelude::logDebug(logger_, LoggingLevel::MaxDetail,
                             [&] { return Doc("compile-entry") + " " + Torvane::Compile::Print::prettyExternal(e); });
  // Recursion goes through compileExpr and not straight to translate, so each nested expression is
  // logged between its own entry and exit, one level deeper than its parent.
  logger_.incrCallDepth();
  Code::Code result = translate(e);
  logger_.decrCallDepth();
  Torvane::Prelude::logDebug(logger_, LoggingLevel::MaxDetail,
                             [&] { return Doc("compile-exit ") + " " + result; });
  return result;
}

// Chooses the layout for one node. Applications and builtins are handed on, while binders,
// universes and variables are laid out here.
Code::Code Translator::translate(const NamedExpr& e) const {
  switch (e.kind()) {
  case ExprKind::Universe: {
    const std::int64_t level = e.asUniverse()->level.level;
    // Level 0 is plain Set, and higher levels put the number directly after the word, so level 1
    // reads Set1.
    if (level == 0) return Doc("Set");
    return annotateCode({}, atomPrecedence, Doc("Set") + Torvane::Prelude::pretty(level));
  }
  case ExprKind::BoundVar: return annotateCode({}, atomPrecedence, Doc(e.asBoundVar()->var));
  case ExprKind::FreeVar: return annotateCode({}, atomPrecedence, Doc(e.asFreeVar()->identifier.name));
  // A bare builtin takes the same path as an applied one, with an empty argument list. The builtin
  // layouts must therefore expect no arguments and check the count before they index into it.
  case ExprKind::Builtin: return compileBuiltin(e.asBuiltin()->builtin, {});
  case ExprKind::App: return compileApp(e);
  case ExprKind::Pi: {
    const auto* pi = e.asPi();
    // A function type whose binder has no name is written as a plain arrow, one at a time. A named
    // one goes on to the folding below, where the binders found share a single ∀, as in ∀ (x : A)
    // (y : B) → P.
    if (!pi->binder.displayForm.namingForm.name())
      return annotateInfixOp({}, binderPrecedence, identityCode, noQualifier(), "→",
                             {compileExpr(pi->binder.type), compileExpr(pi->body)});
    auto [binders, body] = Syntax::foldBinders(Syntax::FoldableBinderType::PiFold, e);
    return compileQuantifier(Quantifier::Forall, binders, body);
  }
  case ExprKind::Lam: {
    auto [binders, body] = Syntax::foldBinders(Syntax::FoldableBinderType::LamFold, e);
    Doc text("λ");
    // Folded lambdas share one λ with their binders side by side, so two nested lambdas over x and
    // y read λ x y → body when the binders show just names.
    for (const auto& b : binders) text = text + " " + compileBinder(b);
    text = text + " " + "→" + " " + compileExpr(body);
    return annotateCode({}, binderPrecedence, text);
  }
  case ExprKind::Let: {
    // Precedence 1000: as the last argument of an application it stands
    // bare. Its body takes in whatever follows, so it opens on the right.
    const auto* let = e.asLet();
    const Syntax::Name& name = binderNameOrFail(let->binder);
    // The bound expression is followed by the keyword `in`, so one that is open on the right is
    // closed first. The body comes last and may stay open, and the final argument tells enclosing
    // layouts so.
    return annotateCode({}, atomPrecedence,
                        Doc("let") + " " + name + " " + "=" + " " + Code::closedOnTheRight(compileExpr(let->bound)) +
                            " " + "in" + " " + compileExpr(let->body),
                        true);
  }
  // Holes and metavariables must have been filled in before this pass. Reaching one is reported
  // against the current pass and the call does not return, so nothing follows it.
  case ExprKind::Hole: Torvane::Compile::Error::resolutionError(currentPass, "Hole");
  case ExprKind::Meta: break;
  }
  Torvane::Compile::Error::resolutionError(currentPass, "Meta");
}

// Tries the head of the application in order: a builtin, then a standard library function with a
// layout of its own, then the plain form. A library call whose arguments do not have the expected
// shape breaks out of the switch and is written like a call of any other function.
Code::Code Translator::compileApp(const NamedExpr& e) const {
  const auto* app = e.asApp();
  const auto& args = app->args;
  if (const auto* b = app->fun.asBuiltin()) return compileBuiltin(b->builtin, args);
  if (const auto* f = app->fun.asFreeVar()) {
    if (auto lib = Libraries::StandardLibrary::findStdLibFunction(f->identifier)) {
      switch (*lib) {
      case StdLibFunction::StdForallIn:
      case StdLibFunction::StdExistsIn: {
        auto isExplicitRelevant = [](const NamedArg& a) {
          return a.visibility.isExplicit() && a.relevance == Relevance::Relevant;
        };
        // The container type, the predicate and the container are picked by position, at 1, 4 and
        // 5. The count, visibility and relevance are checked first, so that a partial application
        // is not mistaken for a full one.
        if (args.size() == 6 && args[1].visibility.isImplicit() && args[1].relevance == Relevance::Relevant &&
            isExplicitRelevant(args[4]) && isExplicitRelevant(args[5]))
          return compileFiniteQuantifier(*lib == StdLibFunction::StdForallIn ? Quantifier::Forall : Quantifier::Exists,
                                         args[1].expr, args[4].expr, args[5].expr);
        break;
      }
      case StdLibFunction::StdVectorToVector:
      case StdLibFunction::StdForeach:
        // The vector stands for itself: vectors are functions from indices.
        return compileExpr(args.back().expr);
      case StdLibFunction::StdVectorToList: {
        if (args.size() >= 3 && args[2].visibility.isExplicit() && args[2].relevance == Relevance::Relevant) {
          // A vector literal turned into a list is rebuilt as a list of the same elements and
          // compiled as such, so the output holds no conversion call. When the argument is not a
          // literal there are no elements to copy, and the call is written by name.
          if (auto lit = Expr::BuiltinInterface::VecLiteral::match(args[2].expr)) {
            auto& [p, elemType, elems] = *lit;
            std::vector<NamedExpr> xs;
            xs.reserve(elems.size());
            for (const auto& a : elems) xs.push_back(a.expr);
            return compileExpr(Expr::BuiltinInterface::mkList(p, elemType, xs));
          }
        }
        break;
      }
      // Tensor is written as a type constructor with its own dependency. Its implicit and instance
      // arguments leave no text.
      case StdLibFunction::StdTensor: {
        std::vector<Code::Code> translated;
        for (const auto& a : args)
          if (a.visibility.isExplicit()) translated.push_back(compileExpr(a.expr));
        return annotateApp({}, constCode("Tensor", {DataTensor}), translated);
      }
      default: break;
      }
    }
  }
  // The function first, then its explicit arguments, in order.
  const Code::Code fun = funBrackets(compileExpr(app->fun));
  // Implicit and instance arguments are left for Agda to infer, even those the user wrote. This
  // differs from compileBuiltinArgs, which keeps a hidden argument unless it is marked as
  // inserted.
  std::vector<Code::Code> translated;
  for (const auto& a : args)
    if (a.visibility.isExplicit()) translated.push_back(compileExpr(a.expr));
  return annotateApp({}, fun, translated);
}

// Gives (x : A) for an explicit binder with name and type, {x : A} or {{x : A}} for a hidden one,
// and a bare x when just the name is to be shown. The type is compiled before the form is looked
// at, so a type that has no layout is reported even where it would not be printed.
Code::Code Translator::compileBinder(const NamedBinder& b) const {
  const Code::Code type = compileExpr(b.type);
  const auto& form = b.displayForm.namingForm;
  Code::Code inner;
  switch (form.kind()) {
  case Syntax::BinderNamingForm::Kind::NameAndType: {
    const Code::Code typed =
        annotateInfixOp({}, binderPrecedence, identityCode, noQualifier(), ":", {Doc(form.nameOrEmpty()), type});
    // wrapByVisibility puts nothing around explicit text, so the parentheses that a typed explicit
    // binder needs are added here.
    if (b.visibility.isExplicit()) return Doc("(") + typed + ")";
    return wrapByVisibility(b.visibility, typed);
  }
  case Syntax::BinderNamingForm::Kind::OnlyName: inner = Doc(form.nameOrEmpty()); break;
  case Syntax::BinderNamingForm::Kind::OnlyType: inner = type; break;
  }
  return wrapByVisibility(b.visibility, inner);
}

// Both quantifiers end in an arrow and the body, and they differ in what opens them: ∀ takes
// binders directly, whereas ∃ is applied to a lambda. One ∃ binds one variable, so an existential
// needs a list of exactly one binder, as compileQuantifierBuiltin passes. Two binders after a
// single λ would form a two-argument function, which ∃ does not accept.
Code::Code Translator::compileQuantifier(Quantifier q, const std::vector<NamedBinder>& binders,
                                         const NamedExpr& body) const {
  Doc text = q == Quantifier::Forall ? Doc("∀") : annotateCode({DataProduct}, atomPrecedence, Doc("∃ λ"));
  for (const auto& b : binders) text = text + " " + compileBinder(b);
  // A quantifier's body extends as far right as it can, like a lambda's, so
  // as the operand of a connective it is enclosed as a lambda is: the premise
  // `(forall i . P i) => Q` stays `(∀ i → P i) → Q`, not `∀ i → P i → Q`.
  return annotateCode({}, binderPrecedence, text + " " + "→" + " " + compileExpr(body));
}

namespace {

// The function `foreach` builds its vector from, when e is a call of it.
const NamedExpr* foreachFunction(const NamedExpr& e) {
  // The result points into the argument list of e and must not be used after e is gone. It is null
  // when e is no application, has no arguments or has another head.
  const auto* app = e.asApp();
  if (!app || app->args.empty()) return nullptr;
  const auto* f = app->fun.asFreeVar();
  if (!f || Libraries::StandardLibrary::findStdLibFunction(f->identifier) != StdLibFunction::StdForeach) return nullptr;
  return &app->args.back().expr;
}

// "i₀", "i₁", ...: subscript digits are no part of the source language's
// names, so such an index captures no variable or declaration.
Doc freshIndexName(std::size_t k) {
  // Each decimal digit of k is mapped to its subscript by its distance from '0', so k = 12 gives
  // i₁₂.
  static constexpr std::array<const char*, 10> subscripts{"₀", "₁", "₂", "₃", "₄", "₅", "₆", "₇", "₈", "₉"};
  std::string name = "i";
  for (char digit : std::to_string(k)) name += subscripts[static_cast<std::size_t>(digit - '0')];
  return Doc(name);
}

} // namespace

// States a vector of propositions as one proposition for all indices. With two indices, foreach
// over λ i of foreach over λ j of P becomes ∀ i j → P, since each foreach gives up its lambda's
// binder. If the inner part is some vector v instead, one index remains uncovered and the result
// is ∀ i i₀ → v i₀.
Code::Code Translator::compileProposition(const NamedExpr& body, std::size_t indices) const {
  if (indices == 0) return compileExpr(body);
  std::vector<Code::Code> binders;
  // Moves inward one lambda body at a time without copying. It points into body, which the caller
  // keeps alive for the whole call.
  const NamedExpr* element = &body;
  while (binders.size() < indices) {
    const NamedExpr* f = foreachFunction(*element);
    const auto* lam = f ? f->asLam() : nullptr;
    if (!lam) break;
    binders.push_back(compileBinder(lam->binder));
    element = &lam->body;
  }
  std::vector<Code::Code> fresh;
  // Covers the indices that no lambda supplied. Numbering starts at i₀ however many binders were
  // peeled off, and each fresh name is recorded twice: as a binder, and as an argument for the
  // element.
  for (std::size_t k = 0; binders.size() < indices; ++k) {
    binders.push_back(freshIndexName(k));
    fresh.push_back(annotateCode({}, atomPrecedence, freshIndexName(k)));
  }
  Code::Code text = compileExpr(*element);
  // The element is still a vector in the uncovered indices, and a vector is a function from
  // indices, so it is applied to them. It may be a compound expression, hence the brackets.
  if (!fresh.empty()) text = annotateApp({}, funBrackets(text), fresh);
  Doc out("∀");
  for (const auto& b : binders) out = out + " " + b;
  return out + " " + "→" + " " + text;
}

// Writes a quantifier over the elements of a container as a call on the predicate and the
// container. At type level it is the predicate type All or Any, and at bool level the function all
// or any. The predicate is compiled by this same translator, so its body is written at the level
// that the chosen name expects.
Code::Code Translator::compileFiniteQuantifier(Quantifier q, const NamedExpr& containerType,
                                               const NamedExpr& predicate, const NamedExpr& container) const {
  const Code::Code p = compileExpr(predicate);
  const Code::Code c = compileExpr(container);
  // The container type arrives as a bare constructor, which is what isBuiltinType tests. Anything
  // other than List is laid out as a tensor.
  const bool list = isBuiltinType(containerType, BuiltinType::List);
  const bool typeLevel = getBoolLevel(env_) == BoolLevel::TypeLevel;
  const char* name = typeLevel ? (q == Quantifier::Forall ? "All" : "Any") : (q == Quantifier::Forall ? "all" : "any");
  Dependency dep;
  // The type-level predicates have a dependency of their own for each container and quantifier,
  // whereas the boolean functions come with the container's own module.
  if (typeLevel) dep = list ? (q == Quantifier::Forall ? DataListAll : DataListAny)
                            : (q == Quantifier::Forall ? DataTensorAll : DataTensorAny);
  else dep = list ? DataList : DataTensor;
  const Doc& qualifier = list ? listQualifier() : tensorQualifier();
  return annotateApp({dep}, qualifier + "." + name, {p, c});
}

// ---- Builtins ------------------------------------------------------------------------

std::vector<Code::Code> Translator::compileBuiltinArgs(const std::vector<NamedArg>& args) const {
  // Drops hidden arguments that were inserted and keeps hidden ones that were not, in their
  // braces. The result can be shorter than args, so its positions do not correspond to those in
  // args.
  std::vector<Code::Code> out;
  for (const auto& a : args) {
    if (!a.visibility.isExplicit() && a.visibility.inserted()) continue;
    out.push_back(wrapByVisibility(a.visibility, compileExpr(a.expr)));
  }
  return out;
}

Code::Code Translator::compileBuiltin(const Builtin& b, const std::vector<NamedArg>& args) const {
  if (const auto* c = b.asConstructor()) return compileConstructor(*c, b, args);
  if (const auto* f = b.asFunction()) return compileFunction(*f, b, args);
  if (const auto* t = b.asType()) return compileType(*t, args);
  // The names double as the list of type classes that have an Agda counterpart. A class not listed
  // here is reported as unsupported, so adding one takes a case in this switch.
  if (const auto* tc = b.asTypeClass()) {
    const char* name = nullptr;
    switch (tc->kind()) {
    case Syntax::TypeClass::Kind::HasEq: name = "HasEq"; break;
    case Syntax::TypeClass::Kind::HasOrd: name = "HasOrd"; break;
    case Syntax::TypeClass::Kind::HasAdd: name = "HasAdd"; break;
    case Syntax::TypeClass::Kind::HasSub: name = "HasSub"; break;
    case Syntax::TypeClass::Kind::HasMul: name = "HasMul"; break;
    case Syntax::TypeClass::Kind::HasDiv: name = "HasDiv"; break;
    case Syntax::TypeClass::Kind::HasNeg: name = "HasNeg"; break;
    case Syntax::TypeClass::Kind::HasNatLits: name = "HasNatLits"; break;
    case Syntax::TypeClass::Kind::HasRatLits: name = "HasRatLits"; break;
    default: unsupportedBuiltin(b);
    }
    return annotateApp({}, Doc(name), compileBuiltinArgs(args));
  }
  if (const auto* op = b.asTypeClassOp()) return compileTypeClassOp(*op, b, args);
  unsupportedBuiltin(b);
}

// Lays out literals and data constructors. The bool level matters just for the boolean literals:
// as a proposition true is the unit type ⊤ and false the empty type ⊥, while as data they are the
// values true and false.
Code::Code Translator::compileConstructor(const BuiltinConstructor& c, const Builtin& b,
                                          const std::vector<NamedArg>& args) const {
  const bool typeLevel = getBoolLevel(env_) == BoolLevel::TypeLevel;
  switch (c.kind()) {
  case BuiltinConstructor::Kind::Nil: return constCode("[]", {DataList});
  case BuiltinConstructor::Kind::Cons:
    return annotateInfixOp({DataList}, 5, identityCode, noQualifier(), "∷", compileBuiltinArgs(args));
  case BuiltinConstructor::Kind::LUnit: return constCode("tt", {DataUnit});
  case BuiltinConstructor::Kind::LBool:
    if (c.boolValue()) return typeLevel ? constCode("⊤", {DataUnit}) : constCode("true", {DataBool});
    return typeLevel ? constCode("⊥", {DataEmpty}) : constCode("false", {DataBool});
  case BuiltinConstructor::Kind::LIndex:
    return annotatePrefixOp({DataFin}, 10, noQualifier(), "#", {Torvane::Prelude::pretty(c.intValue())});
  case BuiltinConstructor::Kind::LNat: return Torvane::Prelude::pretty(c.intValue());
  // The value passes through its decimal text because GMP's constructors from built-in integers go
  // up to long, which is 32 bits wide on some platforms.
  case BuiltinConstructor::Kind::LInt: return integerLayout(mpz_class(std::to_string(c.intValue())));
  case BuiltinConstructor::Kind::LRat: return rationalLayout(c.ratValue());
  case BuiltinConstructor::Kind::LVec: break;
  }
  // A vector literal carries its element type as the first argument, so an empty list is
  // malformed. The test has to come before the reserve below, where size() - 1 would wrap around
  // to a huge number.
  if (args.empty()) unsupportedArgs(b, args);
  // The element type is dropped; the elements are joined from the right
  // (without recursion, so a long literal is no deeper on the stack).
  std::vector<Code::Code> elems;
  elems.reserve(args.size() - 1);
  for (std::size_t i = 1; i < args.size(); ++i) elems.push_back(compileExpr(args[i].expr));
  // Starts from the empty vector and puts one element in front per step: for a and b the first
  // step adds b and the second adds a. A literal with no elements stays []ᵥ, and the dependency on
  // the vector module enters through this innermost piece.
  Code::Code out = constCode("[]ᵥ", {DataVector});
  for (auto it = elems.rbegin(); it != elems.rend(); ++it)
    out = annotateInfixOp({}, 5, identityCode, noQualifier(), "∷ᵥ", {*it, out});
  return out;
}

// The text needs a binder to name, so the last argument must be an explicit lambda, and a
// predicate given in another form is reported. One binder is taken at a time. A quantifier nested
// in the body is reached through compileExpr and writes its own ∀ or ∃.
Code::Code Translator::compileQuantifierBuiltin(Quantifier q, const Builtin& b, const std::vector<NamedArg>& args) const {
  if (args.empty() || !args.back().visibility.isExplicit()) unsupportedArgs(b, args);
  const auto* lam = args.back().expr.asLam();
  if (!lam) unsupportedArgs(b, args);
  return compileQuantifier(q, {lam->binder}, lam->body);
}

Code::Code Translator::compileFunction(const BuiltinFunction& f, const Builtin& b,
                                       const std::vector<NamedArg>& args) const {
  const bool typeLevel = getBoolLevel(env_) == BoolLevel::TypeLevel;
  // These three helpers pass the arguments through compileBuiltinArgs, so inserted type and
  // instance arguments do not turn up as operands.
  auto app = [&](std::vector<Dependency> deps, const Doc& fun) {
    return annotateApp(deps, fun, compileBuiltinArgs(args));
  };
  auto infix = [&](std::vector<Dependency> deps, std::int64_t p, const std::optional<Doc>& q, const Doc& op) {
    return annotateInfixOp(deps, p, identityCode, q, op, compileBuiltinArgs(args));
  };
  auto prefix = [&](std::vector<Dependency> deps, std::int64_t p, const std::optional<Doc>& q, const Doc& op) {
    return annotatePrefixOp(deps, p, q, op, compileBuiltinArgs(args));
  };
  using K = BuiltinFunction::Kind;
  switch (f.kind()) {
  // For the logical connectives the level changes symbol, dependency and precedence together.
  // Conjunction is × at precedence 2 between types and ∧ at 6 between booleans, so pairing the
  // symbol of one level with the precedence of the other would misplace brackets.
  case K::Not: return typeLevel ? prefix({RelNullary}, 3, std::nullopt, "¬") : app({DataBool}, "not");
  case K::And:
    return typeLevel ? infix({DataProduct}, 2, std::nullopt, "×") : infix({DataBool}, 6, std::nullopt, "∧");
  case K::Or: return typeLevel ? infix({DataSum}, 1, std::nullopt, "⊎") : infix({DataBool}, 5, std::nullopt, "∨");
  case K::Implies:
    // Between types, implication is Agda's own function arrow and needs no import. The boolean
    // operator ⇒ comes from the utilities module.
    return typeLevel ? infix({}, binderPrecedence, std::nullopt, "→") : infix({TorvaneUtils}, 4, std::nullopt, "⇒");
  case K::Quantifier: return compileQuantifierBuiltin(f.quantifier(), b, args);
  case K::If: {
    // The type, the condition and the branches; a conditional choosing
    // between functions may be applied to further arguments.
    if (args.size() < 4) unsupportedArgs(b, args);
    // The condition and the then-branch stand between keywords: a lambda, a
    // quantifier or a `let` there is enclosed, or its body would take in the
    // rest.
    const auto inner = [](const Code::Code& c) -> Code::Code {
      // This test has to come before the one on precedence: a `let` is annotated with atom
      // precedence and would pass that one unbracketed, although its body would run on into the
      // next keyword.
      if (Code::opensRight(c)) return Doc("(") + c + ")";
      const Code::CodeAnn* ann = Code::codeAnn(c);
      return ann && ann->precedence <= binderPrecedence ? Code::bracketIfRequired(binderPrecedence, c) : c;
    };
    // The condition is computed even when the branches are propositions, so it is compiled at bool
    // level. In a type-level conditional an equality in the condition becomes a decision with ≟,
    // while one in a branch stays the proposition ≡.
    const Translator boolTranslator(logger_, withBoolLevel(env_));
    const Code::Code cond = wrapByVisibility(args[1].visibility, inner(boolTranslator.compileExpr(args[1].expr)));
    const Code::Code thenBranch = wrapByVisibility(args[2].visibility, inner(compileExpr(args[2].expr)));
    const Code::Code elseBranch = wrapByVisibility(args[3].visibility, compileExpr(args[3].expr));
    // No keyword follows the else-branch, so it may stay open on the right. Whether it is open is
    // passed on to the whole conditional, so that an enclosing layout knows to close it.
    const Code::Code conditional =
        annotateCode({DataBool}, 0,
                     Doc("if") + " " + cond + " " + "then" + " " + thenBranch + " " + "else" + " " + elseBranch,
                     Code::opensRight(elseBranch));
    if (args.size() == 4) return conditional;
    // Arguments beyond the fourth belong to the function that the conditional yields. They are
    // applied to the whole conditional in brackets, since without these they would attach to the
    // else-branch.
    const std::vector<NamedArg> rest(args.begin() + 4, args.end());
    return annotateApp({}, funBrackets(conditional), compileBuiltinArgs(rest));
  }
  case K::FromNat: {
    if (args.size() < 2) unsupportedArgs(b, args);
    // The number is the second argument from the end, and the last one leaves no text.
    const Code::Code x = compileExpr(args[args.size() - 2].expr);
    switch (f.fromNatDomain()) {
    case Syntax::FromNatDomain::FromNatToIndex: return annotatePrefixOp({DataFin}, 10, std::nullopt, "#", {x});
    case Syntax::FromNatDomain::FromNatToNat: return x;
    case Syntax::FromNatDomain::FromNatToInt: return annotatePrefixOp({DataInteger}, 8, intQualifier(), "+", {x});
    case Syntax::FromNatDomain::FromNatToRat: break;
    }
    // A rational is written as an integer over a natural, so the natural 3 first becomes the
    // integer plus 3 and is then put over 1.
    return annotateInfixOp({DataRat}, 7, identityCode, ratQualifier(), "/",
                           {annotatePrefixOp({DataInteger}, 8, intQualifier(), "+", {x}), Doc("1")});
  }
  case K::FromRat:
    if (args.empty()) unsupportedArgs(b, args);
    // The value is the last argument here, one place later than for FromNat, and is returned as it
    // stands, so the cast leaves no trace in the text.
    return compileExpr(args.back().expr);
  case K::Neg: {
    auto d = domainOf(f.negDomain());
    return prefix({d.dependency}, 8, d.qualifier, "-");
  }
  case K::Add: {
    auto d = domainOf(f.addDomain());
    return infix({d.dependency}, 6, d.qualifier, "+");
  }
  case K::Sub: {
    auto d = domainOf(f.subDomain());
    return infix({d.dependency}, 6, d.qualifier, "-");
  }
  case K::Mul: {
    auto d = domainOf(f.mulDomain());
    return infix({d.dependency}, 7, d.qualifier, "*");
  }
  case K::Div: return infix({DataRat}, 7, ratQualifier(), "÷");
  case K::PowRat: unsupportedBuiltin(b);
  // The precedences of ⊓ and ⊔ differ; generated modules rely on them.
  case K::MinRat: return infix({DataRat}, 6, ratQualifier(), "⊓");
  case K::MaxRat: return infix({DataRat}, 7, ratQualifier(), "⊔");
  case K::Optimise: unsupportedBuiltin(b);
  case K::Equals: return equalityLayout({domainOf(f.equalityDomain()).dependency}, f.equalityOp(), args);
  case K::Order: return orderLayout(f.orderDomain(), f.orderOp(), args);
  case K::At:
    // A full lookup has the vector at position 2 and the index at 3. As vectors are functions from
    // indices, it is written as plain application, v i, and the first two arguments are dropped.
    // With any other number of arguments the application operator $ stands for the lookup.
    if (args.size() == 4) return annotateApp({}, funBrackets(compileExpr(args[2].expr)), compileBuiltinArgs({args[3]}));
    return infix({FunctionBase}, -1, std::nullopt, "$");
  case K::Fold:
    if (f.foldDomain() == Syntax::FoldDomain::FoldList) return app({DataList}, listQualifier() + ".foldr");
    return app({DataVector}, vectorQualifier() + ".foldr");
  case K::MapList: return app({DataList}, listQualifier() + ".map");
  case K::MapVector: return app({DataVector}, vectorQualifier() + ".map");
  case K::ZipWithVector: return app({DataVector}, vectorQualifier() + ".zipWith");
  case K::Indices: return app({DataFin}, "allFin");
  case K::Ann: break;
  }
  // An annotation holds the type first and the expression second, the
  // order Agda's `_∋_` takes them in: «A ∋ x». (Reversing them would write
  // the expression where the type belongs.)
  return annotateInfixOp({FunctionBase}, 0, identityCode, std::nullopt, "∋", compileBuiltinArgs(args));
}

// At type level this writes the proposition ≡ or ≢ and leaves deps unused. At bool level both
// operators go through the decision ≟, with deps naming what supplies it, and inequality is `not`
// applied to the bracketed decision.
Code::Code Translator::equalityLayout(const std::vector<Dependency>& deps, Syntax::EqualityOp op,
                                      const std::vector<NamedArg>& args) const {
  const bool typeLevel = getBoolLevel(env_) == BoolLevel::TypeLevel;
  const std::vector<Code::Code> translated = compileBuiltinArgs(args);
  if (typeLevel)
    return annotateInfixOp({PropEquality}, 4, identityCode, std::nullopt,
                           op == Syntax::EqualityOp::Eq ? "≡" : "≢", translated);
  std::vector<Dependency> decisionDeps{RelNullary};
  decisionDeps.insert(decisionDeps.end(), deps.begin(), deps.end());
  const Code::Code decided = annotateInfixOp(decisionDeps, 4, boolBrackets, std::nullopt, "≟", translated);
  if (op == Syntax::EqualityOp::Eq) return decided;
  return annotateApp({DataBool}, "not", {decided});
}

// At type level the comparison is a proposition in the domain's own module. At bool level it is
// the matching decision procedure, enclosed by boolBrackets to give a boolean.
Code::Code Translator::orderLayout(Syntax::OrderDomain dom, Syntax::OrderOp op, const std::vector<NamedArg>& args) const {
  const bool boolLevel = getBoolLevel(env_) == BoolLevel::BoolLevel;
  const DomainInfo d = domainOf(dom);
  std::vector<Code::Code> translated = compileBuiltinArgs(args);
  std::string symbol;
  switch (op) {
  case Syntax::OrderOp::Le: symbol = "≤"; break;
  case Syntax::OrderOp::Lt: symbol = "<"; break;
  case Syntax::OrderOp::Ge: symbol = "≥"; break;
  case Syntax::OrderOp::Gt: symbol = ">"; break;
  }
  // The decision procedures for rationals only come as ≤ and <.
  if (dom == Syntax::OrderDomain::OrderRat && boolLevel &&
      (op == Syntax::OrderOp::Ge || op == Syntax::OrderOp::Gt)) {
    // The symbol and the operands have to be turned round together to keep the meaning: x ≥ y
    // becomes y ≤ x, and x > y becomes y < x.
    symbol = op == Syntax::OrderOp::Ge ? "≤" : "<";
    std::reverse(translated.begin(), translated.end());
  }
  // Decision procedures are named after their relation with a question mark, so ≤ becomes ≤?.
  // Adding it after the reversal covers the turned symbols too.
  if (boolLevel) symbol += "?";
  std::vector<Dependency> deps = boolLevel ? std::vector<Dependency>{RelNullary, d.dependency}
                                           : std::vector<Dependency>{d.dependency};
  return annotateInfixOp(deps, 4, boolLevel ? boolBrackets : identityCode, d.qualifier, symbol, translated);
}

Code::Code Translator::compileType(BuiltinType t, const std::vector<NamedArg>& args) const {
  const bool typeLevel = getBoolLevel(env_) == BoolLevel::TypeLevel;
  switch (t) {
  case BuiltinType::Unit: return constCode("⊤", {DataUnit});
  // At type level booleans stand for propositions, which are types in Agda, so the type of
  // booleans is written as Set.
  case BuiltinType::Bool: return typeLevel ? Doc("Set") : constCode("Bool", {DataBool});
  case BuiltinType::Index: return annotateApp({DataFin}, "Fin", compileBuiltinArgs(args));
  case BuiltinType::Nat: return constCode("ℕ", {DataNat});
  case BuiltinType::Int: return constCode("ℤ", {DataInteger});
  case BuiltinType::Rat: return constCode("ℚ", {DataRat});
  case BuiltinType::List: return annotateApp({DataList}, "List", compileBuiltinArgs(args));
  case BuiltinType::Vector: break;
  }
  return annotateApp({DataVector}, "Vector", compileBuiltinArgs(args));
}

// Addition and subtraction that are still overloaded get the generic operators ⊕ and ⊖ from the
// utilities module, and equality and quantifiers share the layouts of the builtin forms. The
// remaining operations are replaced by their solved instance.
Code::Code Translator::compileTypeClassOp(const Syntax::TypeClassOp& op, const Builtin& b,
                                          const std::vector<NamedArg>& args) const {
  using K = Syntax::TypeClassOp::Kind;
  switch (op.kind()) {
  case K::AddTC:
    return annotateInfixOp({TorvaneUtils}, 6, identityCode, std::nullopt, "⊕", compileBuiltinArgs(args));
  case K::SubTC:
    return annotateInfixOp({TorvaneUtils}, 6, identityCode, std::nullopt, "⊖", compileBuiltinArgs(args));
  case K::EqualsTC: {
    if (args.empty()) unsupportedArgs(b, args);
    // The first argument is the type being compared, from which the modules with its instances are
    // worked out. This happens before the level is looked at, so an unsupported type is reported
    // at type level as well.
    return equalityLayout(instanceDependencies(args[0].expr), op.equalityOp(), args);
  }
  case K::QuantifierTC: return compileQuantifierBuiltin(op.quantifier(), b, args);
  default: break;
  }
  // Any other operation is written as the instance the checker solved it
  // with, applied to the arguments after the instance.
  for (std::size_t k = 0; k < args.size(); ++k) {
    // Takes the first argument that is both an instance and inserted, since that is the checker's
    // solution. The arguments before it leave no text, and with nothing after it the instance is
    // written alone.
    if (!args[k].visibility.isInstance() || !args[k].visibility.inserted()) continue;
    const NamedExpr& instance = args[k].expr;
    std::vector<NamedArg> rest(args.begin() + static_cast<std::ptrdiff_t>(k) + 1, args.end());
    if (rest.empty()) return compileExpr(instance);
    if (const auto* app = instance.asApp()) {
      // The instance's own arguments come from instance resolution, never
      // from the user: marked inserted, its size arguments leave no text
      // («k Fin.< idx», not «_<_ {4} {4} k idx»).
      std::vector<NamedArg> all = app->args;
      for (auto& a : all) a.visibility = Syntax::markInserted(a.visibility);
      // The instance's own arguments go first and the operands follow, in one flat application:
      // instance f a with operands x and y becomes f a x y. Nesting the two would hide a builtin
      // head from compileApp, which looks one level down, and the builtin's own layout would be
      // lost.
      all.insert(all.end(), rest.begin(), rest.end());
      return compileExpr(NamedExpr::App(Syntax::Provenance{}, app->fun, std::move(all)));
    }
    return compileExpr(NamedExpr::App(Syntax::Provenance{}, instance, std::move(rest)));
  }
  Torvane::Compile::Error::compilerDeveloperError(Doc("Malformed type class operation:") + " " + Syntax::prettyBuiltin(b));
}

// Lists the modules for deciding equality on a type, outermost container first: a List of Vectors
// of Nat gives the list, vector and natural instance modules in that order. Each container step
// moves on to its element type, and each base type ends the walk. A container nested in itself
// adds its module twice.
std::vector<Dependency> Translator::instanceDependencies(const NamedExpr& type) const {
  // Walks down the element types; a nest of container types is a chain.
  std::vector<Dependency> out;
  NamedExpr t = type;
  for (;;) {
    if (IndexType::match(t)) {
      out.push_back(DataFin);
      return out;
    }
    if (isBuiltinType(t, BuiltinType::Nat)) { out.push_back(DataNatInstances); return out; }
    if (isBuiltinType(t, BuiltinType::Int)) { out.push_back(DataIntegerInstances); return out; }
    if (isBuiltinType(t, BuiltinType::Rat)) { out.push_back(DataRatInstances); return out; }
    if (isBuiltinType(t, BuiltinType::Bool)) { out.push_back(DataBoolInstances); return out; }
    if (auto list = Expr::BuiltinInterface::ListType::match(t)) {
      out.push_back(DataListInstances);
      t = list->second;
      continue;
    }
    if (auto vec = Expr::BuiltinInterface::VectorType::match(t)) {
      out.push_back(DataVectorInstances);
      t = std::get<1>(*vec);
      continue;
    }
    if (auto tensor = TensorType::match(t)) {
      out.push_back(DataTensorInstances);
      t = std::get<1>(*tensor);
      continue;
    }
    // A type variable gives no instance to import, so equality on it is reported as a compile
    // error with the variable's name and place. Any other unexpected type is treated as an
    // internal error further down.
    if (const auto* v = t.asBoundVar())
      Torvane::Compile::Error::throwCompileError(
          Torvane::Compile::Error::UnsupportedPolymorphicEquality{Torvane::Backend::Prelude::ITP::Agda, t.provenance(), v->var});
    if (const auto* v = t.asFreeVar())
      Torvane::Compile::Error::throwCompileError(Torvane::Compile::Error::UnsupportedPolymorphicEquality{
          Torvane::Backend::Prelude::ITP::Agda, t.provenance(), v->identifier.name});
    // Serves just the wording of the error and decides nothing, so it has to be kept in step by
    // hand with the types accepted above. Tensor is added separately because it is not a
    // BuiltinType.
    std::vector<Doc> expected;
    for (BuiltinType bt : {BuiltinType::Bool, BuiltinType::Index, BuiltinType::Nat, BuiltinType::Int, BuiltinType::Rat,
                           BuiltinType::List, BuiltinType::Vector})
      expected.push_back(Doc(Syntax::prettyBuiltinType(bt)));
    expected.push_back(Doc("Tensor"));
    Torvane::Compile::Error::compilerDeveloperError(Doc("Unexpected type found.") + " " + "Was expecting one of" + " " + "[" +
                                           Torvane::Prelude::concatWith(expected, ", ") + "]" + " " + "but found" +
                                           " " + Torvane::Compile::Print::prettyFriendly(t) + " " + "at" + " " +
                                           Syntax::prettyProvenance(t.provenance()) + ".");
  }
}

} // namespace Torvane::Backend::Agda::Compile
