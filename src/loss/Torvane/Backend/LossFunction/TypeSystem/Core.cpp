/*
 * Gives the loss builtins their hash, their shown and printed text, and the expression builders
 * for applications of the loss classes. The show functions nest: the one for `LossBuiltin` asks
 * the class and operation versions for their text at precedence 11, and the `pretty` overloads
 * wrap the result unchanged. The class builders all pass through `lossTypeClass`, so the form of
 * an application is decided in one place. Nothing here keeps state.
 */
#include "Torvane/Backend/LossFunction/TypeSystem/Core.hpp"

#include <array>
#include <string_view>

namespace Torvane::Backend::LossFunction::TypeSystem::Core {

namespace {

std::string paren(bool enclose, std::string s) { return enclose ? "(" + s + ")" : s; }
std::string showBool(bool b) { return b ? "True" : "False"; }

} // namespace

// Reads the same position and value that equality compares, so equal builtins hash alike under the
// same salt.
std::uint64_t hashWithSalt(std::uint64_t salt, const LossBuiltin& b) noexcept {
  // The variant position goes in first to separate alternatives whose contents look alike:
  // `HasAnd` and `OrTC` both have kind number 3, but sit at positions 4 and 5. Reordering the
  // alternatives changes the hashes.
  const std::uint64_t h = Syntax::hashMix(salt, b.value.index());
  return std::visit(
      [&](const auto& x) -> std::uint64_t {
        using T = std::decay_t<decltype(x)>;
        // The tag has no field, so its position is the whole hash. `BuiltinType` is an enum
        // without a `hash()` member and is mixed in as a number. The choice must be made with `if
        // constexpr`, as the last branch would not compile for these two.
        if constexpr (std::is_same_v<T, Syntax::NatInDomainConstraintTag>) return h;
        else if constexpr (std::is_same_v<T, BuiltinType>) return Syntax::hashMix(h, static_cast<std::uint64_t>(x));
        else return Syntax::hashMix(h, x.hash());
      },
      b.value);
}

// Only classes with a field look at `prec`: `HasRatOrder` with `Le` gives "HasRatOrder Le" at 0
// and "(HasRatOrder Le)" at 11, while "HasAnd" is the same at both.
std::string showLossTypeClass(const LossTypeClass& c, int prec) {
  using K = LossTypeClass::Kind;
  switch (c.kind()) {
  case K::IsBoolType: return "IsBoolType";
  case K::HasBoolLiteral: return paren(prec >= 11, "HasBoolLiteral " + showBool(c.boolValue()));
  case K::HasNot: return "HasNot";
  case K::HasAnd: return "HasAnd";
  case K::HasOr: return "HasOr";
  case K::HasImplies: return "HasImplies";
  case K::HasRatOrder: return paren(prec >= 11, "HasRatOrder " + Syntax::showOrderOp(c.orderOp()));
  case K::HasRatEq: return paren(prec >= 11, "HasRatEq " + Syntax::showEqualityOp(c.equalityOp()));
  case K::HasQuant: return paren(prec >= 11, "HasQuant " + Syntax::showQuantifier(c.quantifier()));
  case K::ValidPropertyBaseType: return "ValidPropertyBaseType";
  }
  // Reached only by a kind that has no case above; a new kind needs its own case or it prints as
  // nothing.
  return "";
}

// These spellings are more than debug text: `convertBuiltin` turns them into free names in printed
// programs, so changing one changes that output.
std::string showLossTypeClassOp(const LossTypeClassOp& o, int prec) {
  using K = LossTypeClassOp::Kind;
  switch (o.kind()) {
  case K::LBoolTC: return paren(prec >= 11, "LBoolTC " + showBool(o.boolValue()));
  case K::NotTC: return "NotTC";
  case K::AndTC: return "AndTC";
  case K::OrTC: return "OrTC";
  case K::ImpliesTC: return "ImpliesTC";
  case K::RatOrderTC: return paren(prec >= 11, "RatOrderTC " + Syntax::showOrderOp(o.orderOp()));
  case K::RatEqTC: return paren(prec >= 11, "RatEqTC " + Syntax::showEqualityOp(o.equalityOp()));
  case K::QuantTC: return paren(prec >= 11, "QuantTC " + Syntax::showQuantifier(o.quantifier()));
  }
  return "";
}

// Inner forms are shown at 11 because they stand as arguments. `LossTC` of `HasRatEq Eq` gives
// "LossTC (HasRatEq Eq)" at 0, and gains an outer pair of parentheses at 11; `LossTCOp` of `NotTC`
// needs no inner pair.
std::string showLossBuiltin(const LossBuiltin& b, int prec) {
  if (const auto* c = b.asConstructor())
    return paren(prec >= 11, "BuiltinConstructor " + Syntax::showBuiltinConstructor(*c, 11));
  if (const auto* f = b.asFunction()) return paren(prec >= 11, "BuiltinFunction " + Syntax::showBuiltinFunction(*f, 11));
  if (const auto* t = b.asType()) return paren(prec >= 11, "BuiltinType " + Syntax::showBuiltinType(*t));
  if (const auto* c = b.asLossTC()) return paren(prec >= 11, "LossTC " + showLossTypeClass(*c, 11));
  if (const auto* o = b.asLossTCOp()) return paren(prec >= 11, "LossTCOp " + showLossTypeClassOp(*o, 11));
  // The five other alternatives have been ruled out by now, so this is the domain constraint. A
  // further alternative in the variant would wrongly print under this name unless tested above.
  return "NatInDomainConstraint";
}

// Showing at the default precedence 0 keeps outer parentheses out of the text.
Torvane::Prelude::Doc pretty(const LossTypeClass& c) { return Torvane::Prelude::Doc(showLossTypeClass(c)); }
Torvane::Prelude::Doc pretty(const LossTypeClassOp& o) { return Torvane::Prelude::Doc(showLossTypeClassOp(o)); }
Torvane::Prelude::Doc pretty(const LossBuiltin& b) { return Torvane::Prelude::Doc(showLossBuiltin(b)); }
Torvane::Prelude::Doc prettyList(const std::vector<LossBuiltin>& bs) {
  std::vector<Torvane::Prelude::Doc> docs;
  docs.reserve(bs.size());
  for (const auto& b : bs) docs.push_back(pretty(b));
  return Torvane::Prelude::list(docs);
}

// The number of arguments is not checked here; the named builders below fix it through their
// parameters, and the order given is the order applied.
LossDSL lossTypeClass(const LossTypeClass& c, std::vector<LossDSL> args) {
  return Expr::DSL::explApp<LossBuiltin>(Expr::DSL::builtin<LossBuiltin>(LossTC(c)), std::move(args));
}
LossDSL isBoolType(LossDSL t) { return lossTypeClass(LossTypeClass::IsBoolType(), {std::move(t)}); }
// The literal is part of the class and not an argument, so true and false form two distinct
// classes, and a logic can translate each separately.
LossDSL hasBoolLiteral(bool b, LossDSL t) { return lossTypeClass(LossTypeClass::HasBoolLiteral(b), {std::move(t)}); }
LossDSL hasNot(LossDSL t1, LossDSL t2) { return lossTypeClass(LossTypeClass::HasNot(), {std::move(t1), std::move(t2)}); }
LossDSL hasAnd(LossDSL t1, LossDSL t2, LossDSL t3) {
  return lossTypeClass(LossTypeClass::HasAnd(), {std::move(t1), std::move(t2), std::move(t3)});
}
LossDSL hasOr(LossDSL t1, LossDSL t2, LossDSL t3) {
  return lossTypeClass(LossTypeClass::HasOr(), {std::move(t1), std::move(t2), std::move(t3)});
}
LossDSL hasImplies(LossDSL t1, LossDSL t2, LossDSL t3) {
  return lossTypeClass(LossTypeClass::HasImplies(), {std::move(t1), std::move(t2), std::move(t3)});
}
// As with literals, the operator selects the class: goals for `Le` and `Lt` differ in their head,
// even over the same three types.
LossDSL hasRatOrder(OrderOp op, LossDSL t1, LossDSL t2, LossDSL t3) {
  return lossTypeClass(LossTypeClass::HasRatOrder(op), {std::move(t1), std::move(t2), std::move(t3)});
}
LossDSL hasRatEq(EqualityOp op, LossDSL t1, LossDSL t2, LossDSL t3) {
  return lossTypeClass(LossTypeClass::HasRatEq(op), {std::move(t1), std::move(t2), std::move(t3)});
}
// Takes two arguments where the binary connectives take three; the quantifier itself lives in the
// class.
LossDSL hasQuant(Quantifier q, LossDSL f, LossDSL t2) {
  return lossTypeClass(LossTypeClass::HasQuant(q), {std::move(f), std::move(t2)});
}
// `restrictPropertyType` uses this for its reported operation type but builds the goal itself by
// hand, so the two must keep naming the same class with one argument.
LossDSL validPropertyBaseType(LossDSL t) { return lossTypeClass(LossTypeClass::ValidPropertyBaseType(), {std::move(t)}); }

} // namespace Torvane::Backend::LossFunction::TypeSystem::Core
