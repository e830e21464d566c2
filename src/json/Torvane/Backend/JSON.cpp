/*
 * Turns JSON builtins and the relevant-only program over them into tagged JSON, and converts the
 * standard builtin families to JSON builtins and back again for printing. Both directions lean on
 * enumeration order: a domain's number is added to the first member of its group, and the distance
 * from that member gives the domain back. Expressions and binders are encoded by mutual recursion,
 * with the provenance as the first field of each node. Builtins that earlier passes should have
 * removed raise developer errors. The last part instantiates the templates that other translation
 * units link against.
 */
#include "Torvane/Backend/JSON.hpp"

#include <array>

#include "Torvane/Backend/JSON.tpp"
#include "Torvane/Compile/Descope.tpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Prelude/Show.hpp"

namespace Torvane::Backend::JSON {

using Torvane::Prelude::showCon;
using Torvane::Prelude::showInt;
using Torvane::Prelude::Shown;
using K = JBuiltinKind;

namespace {

// Indexed by the member's position, so the order has to follow JBuiltinKind exactly. One name too
// many would not compile, but one too few would, leaving an empty last entry.
constexpr std::array<std::string_view, jBuiltinKindCount> jBuiltinNames{
    "NilList", "ConsList", "Unit", "Bool", "Index", "Nat", "Int", "Rat", "Vector",
    "Not", "And", "Or", "Implies", "Forall", "Exists", "If",
    "NegInt", "NegRat", "AddNat", "AddInt", "AddRat", "SubInt", "SubRat", "MulNat", "MulInt", "MulRat", "DivRat",
    "PowRat", "MinRat", "MaxRat",
    "EqIndex", "EqNat", "EqInt", "EqRat", "NeIndex", "NeNat", "NeInt", "NeRat",
    "LeIndex", "LeNat", "LeInt", "LeRat", "LtIndex", "LtNat", "LtInt", "LtRat",
    "GeIndex", "GeNat", "GeInt", "GeRat", "GtIndex", "GtNat", "GtInt", "GtRat",
    "AtVector", "FoldList", "FoldVector", "MapList", "MapVector", "ZipWithVector", "Indices",
    "UnitType", "BoolType", "IndexType", "NatType", "IntType", "RatType", "ListType", "VectorType",
    "Optimise"};

// A new member with a payload has to be listed here so that plain() refuses it. It also needs its
// own case in hashWithSalt, showJBuiltin and toJSON, whose default branches use the kind or name
// alone and would drop the payload.
constexpr bool carriesPayload(K k) noexcept {
  switch (k) {
  case K::Bool:
  case K::Index:
  case K::Nat:
  case K::Int:
  case K::Rat:
  case K::Vector:
  case K::Optimise: return true;
  default: return false;
  }
}

// Picks a member of a group by its domain number, so offset(K::AddNat, 2) is AddRat. There is no
// range check: the group's members must be adjacent and in the same order as the domain's
// enumeration.
K offset(K base, int by) { return static_cast<K>(static_cast<int>(base) + by); }

// Being noreturn, it can end a switch case or a function that has to return a value without a
// return statement after it.
[[noreturn]] void refuse(const char* message) { Compile::Error::compilerDeveloperError(Doc(message)); }

// The low word, the sign and the number of words of an exact integer.
std::uint64_t integerHash(const mpz_class& n) noexcept {
  // mpz_get_ui ignores the sign and gives the low bits of the absolute value, so without this
  // constant 3 and -3 would hash alike. Large integers that agree in low word, sign and word count
  // still collide, which is harmless because equality compares them in full.
  const std::uint64_t sign = mpz_sgn(n.get_mpz_t()) < 0 ? 0x9e3779b97f4a7c15ULL : 0;
  return Syntax::hashMix(mpz_get_ui(n.get_mpz_t()) ^ sign, mpz_size(n.get_mpz_t()));
}

} // namespace

std::string_view jBuiltinName(JBuiltinKind kind) noexcept { return jBuiltinNames[static_cast<std::size_t>(kind)]; }

// ---- JBuiltin ----------------------------------------------------------------

JBuiltin JBuiltin::plain(JBuiltinKind kind) {
  // The payload fields keep their defaults here, so without this test plain(K::Bool) would be
  // equal to Bool(false).
  if (carriesPayload(kind))
    Syntax::developerError("JBuiltin::plain given the member " + std::string(jBuiltinName(kind)) + ", which has a payload");
  JBuiltin b;
  b.kind_ = kind;
  return b;
}
// This factory and those below set only the fields their member uses and leave the others at their
// defaults. The defaulted comparisons of the class look at every field, so a stray value in an
// unused one would make equal builtins differ.
JBuiltin JBuiltin::Bool(bool v) {
  JBuiltin b;
  b.kind_ = K::Bool;
  b.flag_ = v;
  return b;
}
JBuiltin JBuiltin::Index(std::int64_t n) {
  JBuiltin b;
  b.kind_ = K::Index;
  b.a_ = n;
  return b;
}
JBuiltin JBuiltin::Nat(std::int64_t n) {
  JBuiltin b;
  b.kind_ = K::Nat;
  b.a_ = n;
  return b;
}
JBuiltin JBuiltin::Int(std::int64_t n) {
  JBuiltin b;
  b.kind_ = K::Int;
  b.a_ = n;
  return b;
}
// The two parts are stored as given, without reduction. Callers have to pass lowest terms, since
// 2/4 and 1/2 would compare unequal and hash differently.
JBuiltin JBuiltin::Rat(mpz_class numerator, mpz_class denominator) {
  JBuiltin b;
  b.kind_ = K::Rat;
  b.numerator_ = std::move(numerator);
  b.denominator_ = std::move(denominator);
  return b;
}
JBuiltin JBuiltin::Vector(std::int64_t n) {
  JBuiltin b;
  b.kind_ = K::Vector;
  b.a_ = n;
  return b;
}
JBuiltin JBuiltin::Optimise(bool minimise, std::vector<std::string> names) {
  JBuiltin b;
  b.kind_ = K::Optimise;
  b.flag_ = minimise;
  b.names_ = std::move(names);
  return b;
}

std::uint64_t hashWithSalt(std::uint64_t salt, const JBuiltin& b) noexcept {
  using Syntax::hashMix;
  // The kind is mixed in before any payload, so Nat 3 and Int 3 feed different values into the
  // hash although both keep 3 in the same field.
  std::uint64_t h = hashMix(salt, static_cast<std::uint64_t>(b.kind()));
  switch (b.kind()) {
  case K::Bool: return hashMix(h, b.flag() ? 1 : 0);
  case K::Index:
  case K::Nat:
  case K::Int:
  case K::Vector: return hashMix(h, static_cast<std::uint64_t>(b.intValue()));
  case K::Rat: return hashMix(hashMix(h, integerHash(b.numerator())), integerHash(b.denominator()));
  case K::Optimise:
    h = hashMix(h, b.flag() ? 1 : 0);
    // The standard promises equal std::hash results for equal strings only within one run of a
    // program, so hashes of Optimise should not be stored or compared between runs.
    for (const std::string& n : b.names()) h = hashMix(h, std::hash<std::string>()(n));
    return hashMix(h, b.names().size());
  default: return h;
  }
}

std::size_t JBuiltin::hash() const noexcept { return hashWithSalt(Syntax::hashSeed, *this); }

std::string showJBuiltin(const JBuiltin& b, int prec) {
  using Torvane::Prelude::showBool;
  const std::string name(jBuiltinName(b.kind()));
  // From precedence 11 on, the text stands as an argument of something else, so a member with
  // payload is wrapped: Int 3 becomes (Int 3). Plain members skip this step below because a single
  // word needs no parentheses.
  auto finish = [prec](const Shown& s) { return prec >= 11 ? s.inArgument() : s.str(); };
  switch (b.kind()) {
  case K::Bool: return finish(showCon(name, {showBool(b.flag())}));
  case K::Index:
  case K::Nat:
  case K::Int:
  case K::Vector: return finish(showCon(name, {showInt(b.intValue())}));
  // The parts travel as GMP's decimal text instead of through showInt, because they may not fit in
  // 64 bits.
  case K::Rat: return finish(showCon(name, {Torvane::Prelude::showIntegerDigits(b.numerator().get_str()), Torvane::Prelude::showIntegerDigits(b.denominator().get_str())}));
  case K::Optimise:
    return finish(showCon(name, {showBool(b.flag()), Torvane::Prelude::showListOf(b.names(), [](const std::string& s) {
                                   return Torvane::Prelude::showString(s);
                                 })}));
  default: return name;
  }
}

std::string showJBuiltinList(const std::vector<JBuiltin>& bs) {
  std::string out = "[";
  for (std::size_t i = 0; i < bs.size(); ++i) {
    if (i) out += ",";
    // Elements use the default precedence 0, since commas already separate them: the result looks
    // like [Int 3,Unit], without parentheses.
    out += showJBuiltin(bs[i]);
  }
  return out + "]";
}

// ---- JSON forms ------------------------------------------------------------------

namespace {
// A member without payload gets no "contents" key at all, not a null or empty one.
Json tagged(std::string_view tag) { return Json::object({{"tag", Json::string(std::string(tag))}}); }
Json tagged(std::string_view tag, Json contents) {
  return Json::object({{"tag", Json::string(std::string(tag))}, {"contents", std::move(contents)}});
}
} // namespace

Json toJSON(const JBuiltin& b) {
  const std::string_view tag = jBuiltinName(b.kind());
  switch (b.kind()) {
  case K::Bool: return tagged(tag, Json::boolean(b.flag()));
  case K::Index:
  case K::Nat:
  case K::Int:
  case K::Vector: return tagged(tag, Json::integer(b.intValue()));
  // Both parts go into one array, so one third becomes the tag "Rat" with contents [1, 3]. They
  // are passed on as exact integers, not as a quotient, so no precision is lost.
  case K::Rat: return tagged(tag, Json::array({Json::integer(b.numerator()), Json::integer(b.denominator())}));
  case K::Optimise: {
    std::vector<Json> names;
    names.reserve(b.names().size());
    for (const std::string& n : b.names()) names.push_back(Json::string(n));
    // The names form an array inside the contents array: minimising with x and y in scope gives
    // [true, ["x", "y"]].
    return tagged(tag, Json::array({Json::boolean(b.flag()), Json::array(std::move(names))}));
  }
  default: return tagged(tag);
  }
}

// The writer's layout without indentation, with its line breaks and the
// blank after each key's colon taken out (strings never hold a raw line
// break, so every one met outside a string is layout).
std::string compactJSON(const Json& value) {
  // Indentation 0 leaves only line breaks and the blanks after colons for the loop below to
  // remove.
  const std::string laidOut = Torvane::Prelude::encodePrettyJson(value, Torvane::Prelude::JsonLayout{0, Torvane::Prelude::JsonLayout::KeyOrder::Descending});
  std::string out;
  out.reserve(laidOut.size());
  bool inString = false;
  bool escaped = false;
  for (std::size_t i = 0; i < laidOut.size(); ++i) {
    const char c = laidOut[i];
    if (inString) {
      out += c;
      // The flag covers exactly one character. After two backslashes it is clear again, so a
      // following quote closes the string, while a quote right after a single backslash is kept as
      // content.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '\n') continue;
    // Only a blank directly after a colon is layout. The same pair inside a string never gets
    // here, because the string branch above has already copied it.
    if (c == ' ' && i > 0 && laidOut[i - 1] == ':') continue;
    // The opening quote switches the state and is then copied by the line below; the closing quote
    // is copied by the string branch.
    if (c == '"') inString = true;
    out += c;
  }
  return out;
}

std::string toEncoding(const JBuiltin& b) { return compactJSON(toJSON(b)); }
Json toJSONList(const std::vector<JBuiltin>& bs) {
  return listToJSON(bs, [](const JBuiltin& b) { return toJSON(b); });
}
std::string toEncodingList(const std::vector<JBuiltin>& bs) { return compactJSON(toJSONList(bs)); }

Json provenanceToJSON(const Syntax::Provenance& p) {
  const auto& r = p.range;
  return tagged("Provenance", Json::array({Json::integer(r.start.posLine), Json::integer(r.start.posColumn),
                                           Json::integer(r.end.posLine), Json::integer(r.end.posColumn)}));
}

Json positionToJSON(const Syntax::Position& p) {
  return Json::object({{"tag", Json::string("Position")},
                       {"posLine", Json::integer(p.posLine)},
                       {"posColumn", Json::integer(p.posColumn)}});
}

Json universeLevelToJSON(const Syntax::UniverseLevel& l) { return tagged("UniverseLevel", Json::integer(l.level)); }

namespace {
// The domain's numeric value is the index, so the list at each call has to follow the declaration
// order of its own enumeration. "Rat" is entry 1 for NegDomain but entry 2 for AddDomain, which
// starts with "Nat". The index is not checked against N.
template <std::size_t N, class D>
Json domainName(const std::array<const char*, N>& names, D d) {
  return Json::string(names[static_cast<std::size_t>(d)]);
}
} // namespace

Json domainToJSON(Syntax::FoldDomain d) { return domainName(std::array{"List", "Vector"}, d); }
Json domainToJSON(Syntax::NegDomain d) { return domainName(std::array{"Int", "Rat"}, d); }
Json domainToJSON(Syntax::AddDomain d) { return domainName(std::array{"Nat", "Int", "Rat"}, d); }
Json domainToJSON(Syntax::SubDomain d) { return domainName(std::array{"Int", "Rat"}, d); }
Json domainToJSON(Syntax::MulDomain d) { return domainName(std::array{"Nat", "Int", "Rat"}, d); }
Json domainToJSON(Syntax::DivDomain) { return Json::array({}); }
Json domainToJSON(Syntax::EqualityDomain d) { return domainName(std::array{"Index", "Nat", "Int", "Rat"}, d); }
Json domainToJSON(Syntax::OrderDomain d) { return domainName(std::array{"Index", "Nat", "Int", "Rat"}, d); }

// Recursive over the nesting of the expression: the pass calls it on the big
// stack.
Json relExprToJSON(const RelExprJ& e) {
  using Expr::Relevant::RelExprKind;
  // The constructor's name goes straight into the output as the tag, so renaming it in the
  // relevant-expression module changes the JSON format.
  const std::string_view tag = Expr::Relevant::relExprConstructorName(e.kind());
  // Built once ahead of the switch, because every case below writes it as its first field.
  const Json p = provenanceToJSON(e.provenance());
  auto exprs = [](const std::vector<RelExprJ>& xs) {
    return listToJSON(xs, [](const RelExprJ& x) { return relExprToJSON(x); });
  };
  switch (e.kind()) {
  case RelExprKind::Universe: return tagged(tag, Json::array({p, Json::integer(e.level().level)}));
  case RelExprKind::App: return tagged(tag, Json::array({p, relExprToJSON(e.fun()), exprs(e.args())}));
  case RelExprKind::PartialApp:
    // The arity is written as well because the argument list alone does not show how many
    // arguments the function still lacks.
    return tagged(tag, Json::array({p, Json::integer(e.arity()), relExprToJSON(e.fun()), exprs(e.args())}));
  case RelExprKind::Pi: return tagged(tag, Json::array({p, relBinderToJSON(e.binder()), relExprToJSON(e.body())}));
  case RelExprKind::Builtin: return tagged(tag, Json::array({p, toJSON(e.builtin())}));
  case RelExprKind::BoundVar: return tagged(tag, Json::array({p, Json::string(e.var())}));
  // The module part is dropped, so free variables of the same name from different modules are
  // written alike. The tag is what separates them from bound variables, which are bare strings
  // too.
  case RelExprKind::FreeVar: return tagged(tag, Json::array({p, Json::string(e.identifier().name)}));
  case RelExprKind::Let:
    // The bound value comes before the binder here, then the body. Consumers read the fields by
    // position, so this order is part of the format.
    return tagged(tag, Json::array({p, relExprToJSON(e.bound()), relBinderToJSON(e.binder()), relExprToJSON(e.body())}));
  // Lam holds a list of binders, written as an array even when there is just one, whereas Pi and
  // Let write a single binder directly.
  case RelExprKind::Lam: {
    Json binders = listToJSON(e.binders(), [](const auto& b) { return relBinderToJSON(b); });
    return tagged(tag, Json::array({p, std::move(binders), relExprToJSON(e.body())}));
  }
  }
  // Each case above returns, so this line is reached only for a kind that has no case.
  return Json();
}

Json relBinderToJSON(const Expr::Relevant::RelBinder<Syntax::Name, JBuiltin>& b) {
  // An unnamed binder is written as null, which no real name can be confused with. The text in
  // missingBinderName serves the environment passed to toJBuiltin, not this field.
  return tagged("Binder", Json::array({provenanceToJSON(b.provenance), b.name ? Json::string(*b.name) : Json::null(),
                                       relExprToJSON(b.type)}));
}

Json relDeclToJSON(const RelDeclJ& d) {
  using Expr::Relevant::RelDefFunction;
  using Expr::Relevant::RelDefPostulate;
  if (const auto* p = std::get_if<RelDefPostulate<Syntax::Name, JBuiltin>>(&d))
    return tagged("DefPostulate",
                  Json::array({provenanceToJSON(p->provenance), Json::string(p->identifier.name), relExprToJSON(p->type)}));
  // Any declaration that is not a postulate is taken to be a function; std::get would throw
  // std::bad_variant_access for a further alternative.
  const auto& f = std::get<RelDefFunction<Syntax::Name, JBuiltin>>(d);
  return tagged("DefFunction", Json::array({provenanceToJSON(f.provenance), Json::string(f.identifier.name),
                                            relExprToJSON(f.type), relExprToJSON(f.body)}));
}

Json relProgToJSON(const RelProgJ& p) {
  // The declarations are the single field of "Main", so their array is the contents itself and not
  // nested in another one.
  return tagged("Main", listToJSON(p.decls, [](const RelDeclJ& d) { return relDeclToJSON(d); }));
}

// ---- Conversion of the standard families ---------------------------------------------

void refuseUnresolvedTypeClass() { refuse("Type-classes should have been resolved before calling the JSON backend"); }

JBuiltin ToJBuiltin<mpq_class>::toJBuiltin(const NamesEnv&, const mpq_class& r) {
  // The parts are taken over as they stand, so the lowest terms that JBuiltin expects depend on r
  // being canonical already.
  return JBuiltin::Rat(r.get_num(), r.get_den());
}

JBuiltin ToJBuiltin<Syntax::BuiltinType>::toJBuiltin(const NamesEnv&, const Syntax::BuiltinType& t) {
  // Needs the members from UnitType to VectorType to stand in the order of Syntax::BuiltinType.
  // convertBuiltin relies on the same match when it subtracts UnitType again.
  return JBuiltin::plain(offset(K::UnitType, static_cast<int>(t)));
}

JBuiltin ToJBuiltin<Syntax::BuiltinConstructor>::toJBuiltin(const NamesEnv& names, const Syntax::BuiltinConstructor& c) {
  using CK = Syntax::BuiltinConstructor::Kind;
  switch (c.kind()) {
  case CK::Nil: return JBuiltin::plain(K::NilList);
  case CK::Cons: return JBuiltin::plain(K::ConsList);
  case CK::LUnit: return JBuiltin::plain(K::Unit);
  case CK::LBool: return JBuiltin::Bool(c.boolValue());
  case CK::LIndex: return JBuiltin::Index(c.intValue());
  case CK::LNat: return JBuiltin::Nat(c.intValue());
  case CK::LInt: return JBuiltin::Int(c.intValue());
  // Forwards to the rational conversion above, so literals and bare rationals give the same
  // member.
  case CK::LRat: return ToJBuiltin<mpq_class>::toJBuiltin(names, c.ratValue());
  case CK::LVec: return JBuiltin::Vector(c.intValue());
  }
  // A new constructor kind needs its own case above, since control arrives here only for a kind
  // without one.
  return JBuiltin::plain(K::NilList);
}

JBuiltin ToJBuiltin<Syntax::BuiltinFunction>::toJBuiltin(const NamesEnv& names, const Syntax::BuiltinFunction& f) {
  using FK = Syntax::BuiltinFunction::Kind;
  switch (f.kind()) {
  case FK::Not: return JBuiltin::plain(K::Not);
  case FK::And: return JBuiltin::plain(K::And);
  case FK::Or: return JBuiltin::plain(K::Or);
  case FK::Implies: return JBuiltin::plain(K::Implies);
  case FK::Quantifier:
    return JBuiltin::plain(f.quantifier() == Syntax::Quantifier::Forall ? K::Forall : K::Exists);
  case FK::If: return JBuiltin::plain(K::If);
  // There is no fall-through into the next case, because refuse never returns.
  case FK::FromNat: refuse("`FromNat` should have been removed after type-checking.");
  case FK::FromRat: refuse("`FromRat` should have been removed after type-checking.");
  // The base has to be the member for the family's first domain. Subtraction has no Nat, so Rat is
  // domain 1 and gives SubInt + 1 = SubRat, while for addition Rat is domain 2 and gives AddNat +
  // 2 = AddRat.
  case FK::Neg: return JBuiltin::plain(offset(K::NegInt, static_cast<int>(f.negDomain())));
  case FK::Add: return JBuiltin::plain(offset(K::AddNat, static_cast<int>(f.addDomain())));
  case FK::Sub: return JBuiltin::plain(offset(K::SubInt, static_cast<int>(f.subDomain())));
  case FK::Mul: return JBuiltin::plain(offset(K::MulNat, static_cast<int>(f.mulDomain())));
  case FK::Div: return JBuiltin::plain(K::DivRat);
  case FK::PowRat: return JBuiltin::plain(K::PowRat);
  case FK::MinRat: return JBuiltin::plain(K::MinRat);
  case FK::MaxRat: return JBuiltin::plain(K::MaxRat);
  case FK::Optimise: return JBuiltin::Optimise(f.optimiseMinimise(), names);
  case FK::Equals: {
    // Each comparison operator owns a block of four adjacent members, one for each domain.
    // Inequality on Int starts at NeIndex and adds 2, which gives NeInt.
    const K base = f.equalityOp() == Syntax::EqualityOp::Eq ? K::EqIndex : K::NeIndex;
    return JBuiltin::plain(offset(base, static_cast<int>(f.equalityDomain())));
  }
  case FK::Order: {
    K base = K::LeIndex;
    // Spelling out the operators keeps this direction independent of how OrderOp is numbered; only
    // the domain is added as an offset. Ge on Nat gives GeIndex + 1 = GeNat.
    switch (f.orderOp()) {
    case Syntax::OrderOp::Le: base = K::LeIndex; break;
    case Syntax::OrderOp::Lt: base = K::LtIndex; break;
    case Syntax::OrderOp::Ge: base = K::GeIndex; break;
    case Syntax::OrderOp::Gt: base = K::GtIndex; break;
    }
    return JBuiltin::plain(offset(base, static_cast<int>(f.orderDomain())));
  }
  case FK::At: return JBuiltin::plain(K::AtVector);
  case FK::Fold: return JBuiltin::plain(offset(K::FoldList, static_cast<int>(f.foldDomain())));
  case FK::MapList: return JBuiltin::plain(K::MapList);
  case FK::MapVector: return JBuiltin::plain(K::MapVector);
  case FK::ZipWithVector: return JBuiltin::plain(K::ZipWithVector);
  case FK::Indices: return JBuiltin::plain(K::Indices);
  case FK::Ann: refuse("Type-annotations should have been removed earlier");
  }
  return JBuiltin::plain(K::Not);
}

JBuiltin ToJBuiltin<Syntax::Builtin>::toJBuiltin(const NamesEnv& names, const Syntax::Builtin& b) {
  // Each accessor gives a null pointer when b belongs to another family, so the three tests can be
  // tried in turn.
  if (const auto* c = b.asConstructor()) return ToJBuiltin<Syntax::BuiltinConstructor>::toJBuiltin(names, *c);
  if (const auto* f = b.asFunction()) return ToJBuiltin<Syntax::BuiltinFunction>::toJBuiltin(names, *f);
  if (const auto* t = b.asType()) return ToJBuiltin<Syntax::BuiltinType>::toJBuiltin(names, *t);
  // Whatever is in none of the three families is refused. The call does not return, so no value is
  // needed after it.
  refuseUnresolvedTypeClass();
}

Doc currentPass() { return Doc("conversion to JSON"); }

} // namespace Torvane::Backend::JSON

// ---- Printing the JSON builtins as the standard ones -------------------------------------

namespace Torvane::Expr::BuiltinInterface {

// Rebuilds the standard builtin for a JSON builtin so that it can be printed as one, giving every
// node it creates the provenance p. Most members have a case of their own; the types and the
// comparisons take the default branch and are decoded from their position after the switch.
template <class Var>
Expr<Var, Builtin> BuiltinInterface<Backend::JSON::JBuiltin>::convertBuiltin(const Provenance& p,
                                                                            const Backend::JSON::JBuiltin& b) {
  using Backend::JSON::JBuiltinKind;
  using Syntax::BuiltinConstructor;
  using Syntax::BuiltinFunction;
  using E = Expr<Var, Builtin>;
  auto builtin = [&p](Builtin x) { return E::Builtin(p, std::move(x)); };
  // Undoes offset(): the distance from the first member of a family is the domain number, so
  // MulRat minus MulNat gives 2.
  auto rel = [](JBuiltinKind k, JBuiltinKind base) { return static_cast<int>(k) - static_cast<int>(base); };
  const JBuiltinKind k = b.kind();
  switch (k) {
  case JBuiltinKind::NilList: return builtin(BuiltinConstructor::Nil());
  case JBuiltinKind::ConsList: return builtin(BuiltinConstructor::Cons());
  case JBuiltinKind::Unit: return builtin(BuiltinConstructor::LUnit());
  case JBuiltinKind::Bool: return builtin(BuiltinConstructor::LBool(b.flag()));
  case JBuiltinKind::Index: return builtin(BuiltinConstructor::LIndex(b.intValue()));
  case JBuiltinKind::Nat: return builtin(BuiltinConstructor::LNat(b.intValue()));
  case JBuiltinKind::Int: return builtin(BuiltinConstructor::LInt(b.intValue()));
  case JBuiltinKind::Rat: {
    mpq_class r{b.numerator(), b.denominator()};
    // Building an mpq_class from two integers does not reduce it, and GMP expects canonical
    // rationals in its arithmetic and comparisons. The denominator must not be zero, because
    // canonicalising divides by the common factor and GMP treats a zero denominator as a division
    // by zero.
    r.canonicalize();
    return builtin(BuiltinConstructor::LRat(r));
  }
  case JBuiltinKind::Vector: return builtin(BuiltinConstructor::LVec(b.intValue()));
  case JBuiltinKind::Not: return builtin(BuiltinFunction::Not());
  case JBuiltinKind::And: return builtin(BuiltinFunction::And());
  case JBuiltinKind::Or: return builtin(BuiltinFunction::Or());
  case JBuiltinKind::Implies: return builtin(BuiltinFunction::Implies());
  case JBuiltinKind::Forall: return builtin(BuiltinFunction::Quantifier(Syntax::Quantifier::Forall));
  case JBuiltinKind::Exists: return builtin(BuiltinFunction::Quantifier(Syntax::Quantifier::Exists));
  case JBuiltinKind::If: return builtin(BuiltinFunction::If());
  case JBuiltinKind::NegInt:
  case JBuiltinKind::NegRat:
    return builtin(BuiltinFunction::Neg(static_cast<Syntax::NegDomain>(rel(k, JBuiltinKind::NegInt))));
  case JBuiltinKind::AddNat:
  case JBuiltinKind::AddInt:
  case JBuiltinKind::AddRat:
    return builtin(BuiltinFunction::Add(static_cast<Syntax::AddDomain>(rel(k, JBuiltinKind::AddNat))));
  case JBuiltinKind::SubInt:
  case JBuiltinKind::SubRat:
    return builtin(BuiltinFunction::Sub(static_cast<Syntax::SubDomain>(rel(k, JBuiltinKind::SubInt))));
  case JBuiltinKind::MulNat:
  case JBuiltinKind::MulInt:
  case JBuiltinKind::MulRat:
    return builtin(BuiltinFunction::Mul(static_cast<Syntax::MulDomain>(rel(k, JBuiltinKind::MulNat))));
  case JBuiltinKind::DivRat: return builtin(BuiltinFunction::Div(Syntax::DivDomain::DivRat));
  case JBuiltinKind::PowRat: return builtin(BuiltinFunction::PowRat());
  case JBuiltinKind::MinRat: return builtin(BuiltinFunction::MinRat());
  case JBuiltinKind::MaxRat: return builtin(BuiltinFunction::MaxRat());
  case JBuiltinKind::AtVector: return builtin(BuiltinFunction::At());
  case JBuiltinKind::FoldList: return builtin(BuiltinFunction::Fold(Syntax::FoldDomain::FoldList));
  case JBuiltinKind::FoldVector: return builtin(BuiltinFunction::Fold(Syntax::FoldDomain::FoldVector));
  case JBuiltinKind::MapList: return builtin(BuiltinFunction::MapList());
  case JBuiltinKind::MapVector: return builtin(BuiltinFunction::MapVector());
  case JBuiltinKind::ZipWithVector: return builtin(BuiltinFunction::ZipWithVector());
  case JBuiltinKind::Indices: return builtin(BuiltinFunction::Indices());
  case JBuiltinKind::Optimise: {
    // The standard Optimise has no place for the names in scope, so they are rendered into one
    // text and attached as an explicit argument. For x and y the result is an application of
    // Optimise to a variable called [x, y].
    std::vector<Prelude::Doc> names;
    for (const std::string& n : b.names()) names.push_back(Prelude::pretty(n));
    const std::string rendered = names.empty() ? std::string() : Prelude::layoutAsText(Prelude::list(names));
    E fun = builtin(BuiltinFunction::Optimise(b.flag()));
    // This identifier only carries the rendered text to the printer; it does not refer to a
    // declaration in the User module.
    E arg = E::FreeVar(p, Syntax::Identifier{Syntax::Module::User, rendered});
    return E::App(p, std::move(fun), {Syntax::explicitArg(std::move(arg), p)});
  }
  default: break;
  }
  const int r = static_cast<int>(k);
  // The types are tested first because they lie after the comparisons. Optimise lies higher still,
  // but has already returned from its own case. What remains below UnitType at this point is
  // exactly the range from EqIndex to GtRat.
  if (r >= static_cast<int>(JBuiltinKind::UnitType))
    return builtin(static_cast<Syntax::BuiltinType>(r - static_cast<int>(JBuiltinKind::UnitType)));
  // The comparisons: four operations (Eq, Neq, then Le, Lt, Ge, Gt) of four
  // domains each.
  const int cmp = r - static_cast<int>(JBuiltinKind::EqIndex);
  // LtInt lies 14 past EqIndex, so op is 3 and domain is 2. Subtracting the two equality blocks
  // leaves order operator 1, which is Lt, on the domain Int.
  const int op = cmp / 4;
  const int domain = cmp % 4;
  if (op < 2)
    return builtin(BuiltinFunction::Equals(static_cast<Syntax::EqualityDomain>(domain),
                                           op == 0 ? Syntax::EqualityOp::Eq : Syntax::EqualityOp::Neq));
  // Unlike the conversion to JSON builtins, this cast needs OrderOp to be declared in the order
  // Le, Lt, Ge, Gt, the same as the blocks of JBuiltinKind.
  return builtin(BuiltinFunction::Order(static_cast<Syntax::OrderDomain>(domain), static_cast<Syntax::OrderOp>(op - 2)));
}

// The template's body is visible only in this .cpp, so other translation units can link just the
// variable types instantiated here: names, and the de Bruijn indices below. A further variable
// type needs its own line.
template Expr<Syntax::Name, Builtin> BuiltinInterface<Backend::JSON::JBuiltin>::convertBuiltin<Syntax::Name>(
    const Provenance&, const Backend::JSON::JBuiltin&);
template Expr<Ix, Builtin> BuiltinInterface<Backend::JSON::JBuiltin>::convertBuiltin<Ix>(const Provenance&,
                                                                                       const Backend::JSON::JBuiltin&);

// Stops the build here, with a clear cause, if the specialisation no longer meets what the printer
// requires of a builtin set.
static_assert(PrintableBuiltin<Backend::JSON::JBuiltin>);

} // namespace Torvane::Expr::BuiltinInterface

// Named descoping of the relevant-only program over the JSON builtins: the
// one member of the family these builtins use, compiled here (every other
// translation unit calls it through the inline forwarder).
namespace Torvane::Compile::Descope {
template Expr::Relevant::RelProg<Name, Backend::JSON::JBuiltin> DescopeFamily<Backend::JSON::JBuiltin>::descopeNamedImpl(
    const Expr::Relevant::RelProg<Ix, Backend::JSON::JBuiltin>&);
} // namespace Torvane::Compile::Descope

// Compiles the pass for the standard builtins, whose conversion is specialised above. The macro
// stands outside all namespaces, hence the fully qualified name.
TORVANE_INSTANTIATE_BACKEND_JSON(Torvane::Syntax::Builtin)
