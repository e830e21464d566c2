#pragma once
// The types of the builtins under the standard typing system.
//
// Every type is a closed recipe of the expression-building toolkit: built at
// any binding level it gives the same tree, and every node, binder and
// argument carries the provenance the caller gives. Named binders show their
// name (display flag set), unnamed ones only their type (flag clear); no
// implicit or instance binder is marked as inserted.
//
// The builders for builtin types, constructors, functions, the domain
// constraint and the annotation are generic over any builtin set with the
// standard types and data, so another typing system can reuse them for the
// standard builtins it contains. Type classes and their operations exist
// only in the two standard sets and are typed by the dispatch in Type.cpp.
#include <cstdint>

#include "Torvane/Compile/Type/Subsystem/Standard/Core.hpp"
#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/BuiltinInterface/Builders.hpp"
#include "Torvane/Expr/DSL.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Compile::Type::Subsystem::Standard::Type {

using Expr::BuiltinInterface::HasStandardData;
using Expr::BuiltinInterface::HasStandardTypes;
using Expr::DSL::DSLExpr;
using Syntax::BuiltinConstructor;
using Syntax::BuiltinFunction;
using Syntax::BuiltinType;
using Syntax::Relevance;
using Syntax::Visibility;

namespace detail {

namespace DSL = Expr::DSL;
namespace BI = Expr::BuiltinInterface;

template <class B>
DSLExpr<B> type0() {
  return DSL::type0<B>();
}
// {name : t} -> body
template <class B, class Body>
DSLExpr<B> implPi(Syntax::Name name, DSLExpr<B> t, Body body) {
  return DSL::pi<B>(std::move(name), Visibility::Implicit(), Relevance::Relevant, std::move(t), std::move(body));
}
// .{name : t} -> body
template <class B, class Body>
DSLExpr<B> implPiIrrel(Syntax::Name name, DSLExpr<B> t, Body body) {
  return DSL::pi<B>(std::move(name), Visibility::Implicit(), Relevance::Irrelevant, std::move(t), std::move(body));
}
// (#x : t) -> body: explicit, relevant, shown by its type only.
template <class B, class Body>
DSLExpr<B> explPi(DSLExpr<B> t, Body body) {
  return DSL::pi<B>(std::nullopt, Visibility::Explicit(), Relevance::Relevant, std::move(t), std::move(body));
}
template <class B>
DSLExpr<B> arr(DSLExpr<B> a, DSLExpr<B> b) {
  return DSL::arrow<B>(std::move(a), std::move(b));
}
template <class B>
DSLExpr<B> arr(DSLExpr<B> a, DSLExpr<B> b, DSLExpr<B> c) {
  return arr<B>(std::move(a), arr<B>(std::move(b), std::move(c)));
}
template <class B>
DSLExpr<B> arr(DSLExpr<B> a, DSLExpr<B> b, DSLExpr<B> c, DSLExpr<B> d) {
  return arr<B>(std::move(a), arr<B>(std::move(b), std::move(c), std::move(d)));
}
// f a (explicit, relevant).
template <class B>
DSLExpr<B> ap(DSLExpr<B> f, DSLExpr<B> a) {
  return DSL::explApp<B>(std::move(f), {std::move(a)});
}
template <class B>
DSLExpr<B> typeToType() {
  return arr<B>(type0<B>(), type0<B>());
}
template <HasStandardTypes B>
DSLExpr<B> ty(BuiltinType t) {
  return BI::builtinType<B>(t);
}
// T -> T -> Bool
template <HasStandardTypes B>
DSLExpr<B> relation(BuiltinType t) {
  return arr<B>(ty<B>(t), ty<B>(t), ty<B>(BuiltinType::Bool));
}
// T -> T -> T
template <HasStandardTypes B>
DSLExpr<B> binaryOp(BuiltinType t) {
  return arr<B>(ty<B>(t), ty<B>(t), ty<B>(t));
}
// (#x : Nat) -> .{{NatInDomainConstraint #x t}} -> t
template <HasStandardTypes B>
DSLExpr<B> fromNatTo(DSLExpr<B> t) {
  return explPi<B>(ty<B>(BuiltinType::Nat), [t](DSLExpr<B> x) {
    return DSL::instArrowIrrel<B>(BI::natInDomainConstraint<B>(x, t), t);
  });
}

} // namespace detail

// The kind of a builtin type.
template <HasStandardTypes B>
DSLExpr<B> typeOfBuiltinType(BuiltinType t) {
  using namespace detail;
  switch (t) {
  case BuiltinType::Index: return DSL::arrowIrrel<B>(ty<B>(BuiltinType::Nat), type0<B>());
  case BuiltinType::List: return arr<B>(type0<B>(), type0<B>());
  case BuiltinType::Vector: return arr<B>(type0<B>(), DSL::arrowIrrel<B>(ty<B>(BuiltinType::Nat), type0<B>()));
  default: return type0<B>();
  }
}

// {A : Type 0} -> Nat -> A -> Type 0: the number and the domain it must lie
// in (a type, or the size of an index).
template <HasStandardTypes B>
DSLExpr<B> typeOfNatInDomainConstraint() {
  using namespace detail;
  return implPi<B>("A", type0<B>(), [](DSLExpr<B> a) { return arr<B>(ty<B>(BuiltinType::Nat), a, type0<B>()); });
}

// (#A : Type 0) -> #A -> #A
template <class B>
DSLExpr<B> typeOfAnn() {
  using namespace detail;
  return explPi<B>(type0<B>(), [](DSLExpr<B> a) { return arr<B>(a, a); });
}

template <class B>
  requires HasStandardTypes<B> && HasStandardData<B>
DSLExpr<B> typeOfBuiltinConstructor(const BuiltinConstructor& c) {
  using namespace detail;
  using K = BuiltinConstructor::Kind;
  switch (c.kind()) {
  case K::Nil: return implPi<B>("A", type0<B>(), [](DSLExpr<B> a) { return BI::tList<B>(a); });
  case K::Cons:
    return implPi<B>("A", type0<B>(), [](DSLExpr<B> a) { return arr<B>(a, BI::tList<B>(a), BI::tList<B>(a)); });
  case K::LUnit: return ty<B>(BuiltinType::Unit);
  case K::LBool: return ty<B>(BuiltinType::Bool);
  case K::LIndex: {
    const std::int64_t k = c.intValue();
    return implPiIrrel<B>("n", ty<B>(BuiltinType::Nat), [k](DSLExpr<B> n) {
      return DSL::instArrowIrrel<B>(BI::natInDomainConstraint<B>(BI::natLit<B>(k), n), BI::tIndex<B>(n));
    });
  }
  case K::LNat: return ty<B>(BuiltinType::Nat);
  case K::LInt: return ty<B>(BuiltinType::Int);
  case K::LRat: return ty<B>(BuiltinType::Rat);
  case K::LVec: {
    const std::int64_t n = c.intValue();
    return implPi<B>("A", type0<B>(),
                     [n](DSLExpr<B> a) { return DSL::naryFunc<B>(n, a, BI::tVector<B>(a, BI::natLit<B>(n))); });
  }
  }
  return ty<B>(BuiltinType::Unit);
}

template <class B>
  requires HasStandardTypes<B> && HasStandardData<B>
DSLExpr<B> typeOfBuiltinFunction(const BuiltinFunction& f) {
  using namespace detail;
  using K = BuiltinFunction::Kind;
  const auto tBool = [] { return ty<B>(BuiltinType::Bool); };
  const auto tNat = [] { return ty<B>(BuiltinType::Nat); };
  const auto tInt = [] { return ty<B>(BuiltinType::Int); };
  const auto tRat = [] { return ty<B>(BuiltinType::Rat); };
  // The three numeric types by domain position Nat, Int, Rat.
  switch (f.kind()) {
  case K::Not: return arr<B>(tBool(), tBool());
  case K::And:
  case K::Or:
  case K::Implies: return binaryOp<B>(BuiltinType::Bool);
  case K::Quantifier:
    return explPi<B>(type0<B>(), [tBool](DSLExpr<B> a) { return arr<B>(arr<B>(a, tBool()), tBool()); });
  case K::If:
    return implPi<B>("A", type0<B>(), [tBool](DSLExpr<B> a) { return arr<B>(tBool(), a, a, a); });
  case K::FromNat:
    switch (f.fromNatDomain()) {
    case Syntax::FromNatDomain::FromNatToIndex:
      return implPiIrrel<B>("n", tNat(), [](DSLExpr<B> n) { return fromNatTo<B>(BI::tIndex<B>(n)); });
    case Syntax::FromNatDomain::FromNatToNat: return fromNatTo<B>(tNat());
    case Syntax::FromNatDomain::FromNatToInt: return fromNatTo<B>(tInt());
    case Syntax::FromNatDomain::FromNatToRat: return fromNatTo<B>(tRat());
    }
    break;
  case K::FromRat: return arr<B>(tRat(), tRat());
  case K::Neg:
    return f.negDomain() == Syntax::NegDomain::NegInt ? arr<B>(tInt(), tInt()) : arr<B>(tRat(), tRat());
  case K::Add:
    switch (f.addDomain()) {
    case Syntax::AddDomain::AddNat: return binaryOp<B>(BuiltinType::Nat);
    case Syntax::AddDomain::AddInt: return binaryOp<B>(BuiltinType::Int);
    case Syntax::AddDomain::AddRat: return binaryOp<B>(BuiltinType::Rat);
    }
    break;
  case K::Sub: return binaryOp<B>(f.subDomain() == Syntax::SubDomain::SubInt ? BuiltinType::Int : BuiltinType::Rat);
  case K::Mul:
    switch (f.mulDomain()) {
    case Syntax::MulDomain::MulNat: return binaryOp<B>(BuiltinType::Nat);
    case Syntax::MulDomain::MulInt: return binaryOp<B>(BuiltinType::Int);
    case Syntax::MulDomain::MulRat: return binaryOp<B>(BuiltinType::Rat);
    }
    break;
  case K::Div: return binaryOp<B>(BuiltinType::Rat);
  case K::PowRat: return arr<B>(tRat(), tInt(), tRat());
  case K::MinRat:
  case K::MaxRat: return binaryOp<B>(BuiltinType::Rat);
  case K::Optimise:
    return implPi<B>("t", type0<B>(), [tRat](DSLExpr<B> t) {
      return arr<B>(arr<B>(tRat(), tRat(), tRat()), arr<B>(t, tRat()), tRat());
    });
  case K::Equals:
  case K::Order: {
    const int domain = f.kind() == K::Equals ? static_cast<int>(f.equalityDomain()) : static_cast<int>(f.orderDomain());
    switch (domain) {
    case 0:  // Index
      return implPiIrrel<B>("n1", tNat(), [tNat, tBool](DSLExpr<B> n1) {
        return implPiIrrel<B>("n2", tNat(), [n1, tBool](DSLExpr<B> n2) {
          return arr<B>(BI::tIndex<B>(n1), BI::tIndex<B>(n2), tBool());
        });
      });
    case 1: return relation<B>(BuiltinType::Nat);
    case 2: return relation<B>(BuiltinType::Int);
    default: return relation<B>(BuiltinType::Rat);
    }
  }
  case K::At:
    return implPi<B>("A", type0<B>(), [tNat](DSLExpr<B> a) {
      return implPiIrrel<B>("n", tNat(), [a](DSLExpr<B> n) { return arr<B>(BI::tVector<B>(a, n), BI::tIndex<B>(n), a); });
    });
  case K::Fold:
    if (f.foldDomain() == Syntax::FoldDomain::FoldList)
      return implPi<B>("A", type0<B>(), [](DSLExpr<B> a) {
        return implPi<B>("B", type0<B>(), [a](DSLExpr<B> b) { return arr<B>(arr<B>(a, b, b), b, BI::tList<B>(a), b); });
      });
    return implPiIrrel<B>("n", tNat(), [](DSLExpr<B> n) {
      return implPi<B>("A", type0<B>(), [n](DSLExpr<B> a) {
        return implPi<B>("B", type0<B>(), [n, a](DSLExpr<B> b) {
          return arr<B>(arr<B>(a, b, b), b, ap<B>(BI::tVectorFunctor<B>(n), a), b);
        });
      });
    });
  case K::MapList:
    return implPi<B>("A", type0<B>(), [](DSLExpr<B> a) {
      return implPi<B>("B", type0<B>(),
                       [a](DSLExpr<B> b) { return arr<B>(arr<B>(a, b), BI::tList<B>(a), BI::tList<B>(b)); });
    });
  case K::MapVector:
    return implPiIrrel<B>("n", tNat(), [](DSLExpr<B> n) {
      return implPi<B>("A", type0<B>(), [n](DSLExpr<B> a) {
        return implPi<B>("B", type0<B>(), [n, a](DSLExpr<B> b) {
          return arr<B>(arr<B>(a, b), ap<B>(BI::tVectorFunctor<B>(n), a), ap<B>(BI::tVectorFunctor<B>(n), b));
        });
      });
    });
  case K::ZipWithVector:
    return implPi<B>("A", type0<B>(), [tNat](DSLExpr<B> a) {
      return implPi<B>("B", type0<B>(), [a, tNat](DSLExpr<B> b) {
        return implPi<B>("C", type0<B>(), [a, b, tNat](DSLExpr<B> c) {
          return implPiIrrel<B>("n", tNat(), [a, b, c](DSLExpr<B> n) {
            return arr<B>(arr<B>(a, b, c), BI::tVector<B>(a, n), BI::tVector<B>(b, n), BI::tVector<B>(c, n));
          });
        });
      });
    });
  case K::Indices:
    return explPi<B>(tNat(), [](DSLExpr<B> n) { return BI::tVector<B>(BI::tIndex<B>(n), n); });
  case K::Ann: return typeOfAnn<B>();
  }
  return typeOfAnn<B>();
}

// The type of a standard builtin (`typeBuiltin` of the syntax library's
// builtins) and of a standard typing builtin (the same tree over the
// standard typing system's builtins).
Syntax::Expr<Expr::DeBruijn::Ix, Syntax::Builtin> typeStandardBuiltin(const Syntax::Provenance& p, const Syntax::Builtin& b);
Syntax::Expr<Expr::DeBruijn::Ix, Core::StandardTypingBuiltin> typeStandardTypingBuiltin(
    const Syntax::Provenance& p, const Core::StandardTypingBuiltin& b);

} // namespace Torvane::Compile::Type::Subsystem::Standard::Type
