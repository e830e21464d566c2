/*
 * Builds the fixed set of instances that type class goals over the builtin types are matched
 * against. Each row is a pair of DSL terms, the candidate's type and its solution. buildTable
 * collects the rows from the helper functions, has each one split into a key and a candidate, and
 * files it at the front of that key's list, so the order in which rows are pushed decides the
 * order of the result. The two halves of a row are built separately, so a binder added to or
 * removed from one has to be matched in the other. standardBuiltinInstances keeps the finished
 * table for the whole program.
 */
#include "Torvane/Compile/Type/Subsystem/Standard/InstanceBuiltins.hpp"

#include <string>
#include <utility>
#include <vector>

#include "Torvane/Compile/Type/Constraint/Core.hpp"
#include "Torvane/Expr/BuiltinInterface/Builders.hpp"
#include "Torvane/Expr/DSL.hpp"

namespace Torvane::Compile::Type::Subsystem::Standard::InstanceBuiltins {

namespace {

namespace DSL = Expr::DSL;
namespace BI = Expr::BuiltinInterface;
using B = StandardTypingBuiltin;
using E = DSL::DSLExpr<B>;
using Syntax::BuiltinFunction;
using Syntax::BuiltinType;
using Syntax::EqualityOp;
using Syntax::OrderOp;
using Syntax::Quantifier;
using Syntax::Relevance;
using Syntax::TypeClass;
using Syntax::Visibility;

using Definition = std::pair<E, E>;

// The standard-library functions the table refers to, by their declared
// names in the standard library (module StdLib).
E stdLib(const char* name) { return DSL::free<B>(Syntax::Identifier{Syntax::Module::StdLib, name}); }

E fn(const BuiltinFunction& f) { return BI::builtinFunction<B>(f); }
E ty(BuiltinType t) { return BI::builtinType<B>(t); }
E nat() { return ty(BuiltinType::Nat); }
E type0() { return DSL::type0<B>(); }

// Arguments written by the table itself: never marked as inserted.
DSL::DSLArg<B> implicitArg(E e) { return {Visibility::Implicit(), Relevance::Relevant, std::move(e)}; }
// Used for sizes bound by lamIrrelevantN. The index comparisons pass their sizes through
// implicitArg instead, because lamNat binds them as relevant.
DSL::DSLArg<B> implicitIrrelevantArg(E e) { return {Visibility::Implicit(), Relevance::Irrelevant, std::move(e)}; }
// Passes on the evidence bound by an enclosing instLam, so that an operation on vectors receives
// the instance found for their elements.
DSL::DSLArg<B> instanceArg(E e) { return {Visibility::Instance(), Relevance::Relevant, std::move(e)}; }
DSL::DSLArg<B> explicitArg(E e) { return {Visibility::Explicit(), Relevance::Relevant, std::move(e)}; }

// ∀{·n : Nat}. body n   and   λ{·n : Nat}. body n
template <class Body>
E forAllIrrelevantN(Body body) {
  // The body gets the bound variable as an ordinary term, so nested binders can capture it by
  // value and mention it anywhere inside.
  return BI::forAllIrrelevantNat<B>("n", std::move(body));
}
template <class Body>
E lamIrrelevantN(Body body) {
  return BI::irrelImplNatLam<B>("n", std::move(body));
}
// ∀{name : Nat}. body   and   λ{name : Nat}. body (relevant)
template <class Body>
E forAllNat(const char* name, Body body) {
  return DSL::forAll<B>(name, nat(), std::move(body));
}
template <class Body>
E lamNat(const char* name, Body body) {
  return DSL::implLam<B>(name, nat(), std::move(body));
}

// A candidate without parameters.
Definition plain(const TypeClass& tc, std::vector<E> args, E solution) {
  // Without parameters there is nothing to abstract over, so the solution is used bare, with no
  // lambda around it.
  return {BI::typeClass<B>(tc, std::move(args)), std::move(solution)};
}

// Rows 1 to 24.
std::vector<Definition> fixedCandidates() {
  using Syntax::AddDomain;
  using Syntax::FoldDomain;
  using Syntax::FromNatDomain;
  using Syntax::MulDomain;
  using Syntax::NegDomain;
  using Syntax::SubDomain;
  const E tInt = ty(BuiltinType::Int);
  const E tRat = ty(BuiltinType::Rat);
  const E tList = ty(BuiltinType::List);
  std::vector<Definition> out;
  // Literals.
  out.push_back(plain(TypeClass::HasRatLits(), {tRat}, fn(BuiltinFunction::FromRat(Syntax::FromRatDomain::FromRatToRat))));
  // The target size is a parameter of the row, and the conversion needs it as an argument. The row
  // holds for every n and puts no bound on the literal itself.
  out.push_back({forAllIrrelevantN([](E n) { return BI::hasNatLits<B>(BI::tIndex<B>(n)); }),
                 lamIrrelevantN([](E n) {
                   return DSL::app<B>(fn(BuiltinFunction::FromNat(FromNatDomain::FromNatToIndex)), {implicitIrrelevantArg(n)});
                 })});
  out.push_back(plain(TypeClass::HasNatLits(), {nat()}, fn(BuiltinFunction::FromNat(FromNatDomain::FromNatToNat))));
  out.push_back(plain(TypeClass::HasNatLits(), {tInt}, fn(BuiltinFunction::FromNat(FromNatDomain::FromNatToInt))));
  out.push_back(plain(TypeClass::HasNatLits(), {tRat}, fn(BuiltinFunction::FromNat(FromNatDomain::FromNatToRat))));
  // The literal's length and the vector's size are the same variable, so a literal with 3 elements
  // only matches a vector of size 3.
  out.push_back({forAllIrrelevantN([](E n) { return BI::hasVecLits<B>(n, BI::tVectorFunctor<B>(n)); }),
                 lamIrrelevantN([](E n) { return DSL::app<B>(stdLib("vectorToVector"), {implicitIrrelevantArg(n)}); })});
  // A list type does not record its size, so n appears only as the length of the literal, and
  // literals of every length can become lists.
  out.push_back({forAllIrrelevantN([tList](E n) { return BI::hasVecLits<B>(n, tList); }),
                 lamIrrelevantN([](E n) { return DSL::app<B>(stdLib("vectorToList"), {implicitIrrelevantArg(n)}); })});
  // Negation.
  out.push_back(plain(TypeClass::HasNeg(), {tInt, tInt}, fn(BuiltinFunction::Neg(NegDomain::NegInt))));
  out.push_back(plain(TypeClass::HasNeg(), {tRat, tRat}, fn(BuiltinFunction::Neg(NegDomain::NegRat))));
  // Addition and subtraction, with their vector candidates.
  const auto vectorOp2 = [](const TypeClass& tc, const char* instName, const char* function) {
    // The type reads: for all t1 t2 t3 and n, an instance on the elements gives one on the
    // vectors. All operands share n, so vectors of sizes 2 and 3 do not match. Nested vectors use
    // the row repeatedly: size 2 over size 3 over Rat needs the size 3 instance, which in turn
    // needs the one for Rat.
    E type = DSL::forAllTypeTriples<B>([tc](E t1, E t2, E t3) {
      return forAllIrrelevantN([tc, t1, t2, t3](E n) {
        return DSL::instArrow<B>(BI::numOp2TypeClass<B>(tc, t1, t2, t3),
                                 BI::numOp2TypeClass<B>(tc, BI::tVector<B>(t1, n), BI::tVector<B>(t2, n), BI::tVector<B>(t3, n)));
      });
    });
    // The name is copied into a string that the nested lambdas capture by value. `function` stays
    // a raw pointer, so callers must pass text that outlives those lambdas, as string literals do.
    std::string name = instName;
    E solution = DSL::implTypeTripleLam<B>([tc, name, function](E t1, E t2, E t3) {
      return lamIrrelevantN([tc, name, function, t1, t2, t3](E n) {
        return DSL::instLam<B>(name, BI::numOp2TypeClass<B>(tc, t1, t2, t3), [function, t1, t2, t3, n](E inst) {
          // The arguments repeat the order of the lambdas: the element types, the size, then the
          // element instance. The library function has to take its parameters in this order.
          return DSL::app<B>(stdLib(function), {implicitArg(t1), implicitArg(t2), implicitArg(t3),
                                                implicitIrrelevantArg(n), instanceArg(inst)});
        });
      });
    });
    return Definition{std::move(type), std::move(solution)};
  };
  out.push_back(plain(TypeClass::HasAdd(), {nat(), nat(), nat()}, fn(BuiltinFunction::Add(AddDomain::AddNat))));
  out.push_back(plain(TypeClass::HasAdd(), {tInt, tInt, tInt}, fn(BuiltinFunction::Add(AddDomain::AddInt))));
  out.push_back(plain(TypeClass::HasAdd(), {tRat, tRat, tRat}, fn(BuiltinFunction::Add(AddDomain::AddRat))));
  out.push_back(vectorOp2(TypeClass::HasAdd(), "add", "addVector"));
  // There is no row for Nat, as with negation, so a subtraction over Nat finds no candidate that
  // fits. InstanceDefaults.cpp suggests Int for both classes, in line with these rows.
  out.push_back(plain(TypeClass::HasSub(), {tInt, tInt, tInt}, fn(BuiltinFunction::Sub(SubDomain::SubInt))));
  out.push_back(plain(TypeClass::HasSub(), {tRat, tRat, tRat}, fn(BuiltinFunction::Sub(SubDomain::SubRat))));
  out.push_back(vectorOp2(TypeClass::HasSub(), "sub", "subVector"));
  // Multiplication and division.
  out.push_back(plain(TypeClass::HasMul(), {nat(), nat(), nat()}, fn(BuiltinFunction::Mul(MulDomain::MulNat))));
  out.push_back(plain(TypeClass::HasMul(), {tInt, tInt, tInt}, fn(BuiltinFunction::Mul(MulDomain::MulInt))));
  out.push_back(plain(TypeClass::HasMul(), {tRat, tRat, tRat}, fn(BuiltinFunction::Mul(MulDomain::MulRat))));
  // Division exists over Rat alone. Neither it nor multiplication has a vector row, unlike
  // addition and subtraction.
  out.push_back(plain(TypeClass::HasDiv(), {tRat, tRat, tRat}, fn(BuiltinFunction::Div(Syntax::DivDomain::DivRat))));
  // Containers.
  out.push_back(plain(TypeClass::HasMap(), {tList}, fn(BuiltinFunction::MapList())));
  // The class expects a container that still lacks its element type. Fixing the size first gives
  // the vector the same shape as List, and the lambda hands that size on to the builtin.
  out.push_back({forAllIrrelevantN([](E n) { return BI::hasMap<B>(BI::tVectorFunctor<B>(n)); }),
                 lamIrrelevantN([](E n) { return DSL::app<B>(fn(BuiltinFunction::MapVector()), {implicitIrrelevantArg(n)}); })});
  out.push_back(plain(TypeClass::HasFold(), {tList}, fn(BuiltinFunction::Fold(FoldDomain::FoldList))));
  out.push_back({forAllIrrelevantN([](E n) { return BI::hasFold<B>(BI::tVectorFunctor<B>(n)); }),
                 lamIrrelevantN([](E n) {
                   return DSL::app<B>(fn(BuiltinFunction::Fold(FoldDomain::FoldVector)), {implicitIrrelevantArg(n)});
                 })});
  return out;
}

// The candidate comparing two indices of any sizes: for all n1 n2, the class
// holds of `Index n1` and `Index n2` through `f` applied to both sizes.
Definition indexPairCandidate(TypeClass tc, BuiltinFunction f) {
  // The sizes are two separate variables, so an `Index 3` can be compared with an `Index 5`: n1
  // becomes 3, n2 becomes 5, and the solution is `f` applied to 3 and 5 in that order.
  return {forAllNat("n1", [tc](E n1) {
            return forAllNat("n2", [tc, n1](E n2) {
              return BI::typeClass<B>(tc, {BI::tIndex<B>(n1), BI::tIndex<B>(n2)});
            });
          }),
          lamNat("n1", [f](E n1) {
            return lamNat("n2", [f, n1](E n2) {
              return DSL::app<B>(fn(f), {implicitArg(n1), implicitArg(n2)});
            });
          })};
}

// Rows O1 to O4 for one order operation.
std::vector<Definition> orderCandidates(OrderOp op) {
  using Syntax::OrderDomain;
  // The operation goes into both the class and the builtin of every row. If the two differed, one
  // comparison would be answered by another.
  const TypeClass tc = TypeClass::HasOrd(op);
  std::vector<Definition> out;
  out.push_back(indexPairCandidate(tc, BuiltinFunction::Order(OrderDomain::OrderIndex, op)));
  out.push_back(plain(tc, {nat(), nat()}, fn(BuiltinFunction::Order(OrderDomain::OrderNat, op))));
  out.push_back(plain(tc, {ty(BuiltinType::Int), ty(BuiltinType::Int)}, fn(BuiltinFunction::Order(OrderDomain::OrderInt, op))));
  // This is the last row for ordering. No row lifts it to vectors, so they can be tested for
  // equality but not ordered.
  out.push_back(plain(tc, {ty(BuiltinType::Rat), ty(BuiltinType::Rat)}, fn(BuiltinFunction::Order(OrderDomain::OrderRat, op))));
  return out;
}

// Rows E1 to E5 for one equality operation and its vector function.
std::vector<Definition> equalityCandidates(EqualityOp op, const char* vectorFunction) {
  using Syntax::EqualityDomain;
  const TypeClass tc = TypeClass::HasEq(op);
  std::vector<Definition> out;
  out.push_back(indexPairCandidate(tc, BuiltinFunction::Equals(EqualityDomain::EqIndex, op)));
  out.push_back(plain(tc, {nat(), nat()}, fn(BuiltinFunction::Equals(EqualityDomain::EqNat, op))));
  out.push_back(plain(tc, {ty(BuiltinType::Int), ty(BuiltinType::Int)}, fn(BuiltinFunction::Equals(EqualityDomain::EqInt, op))));
  out.push_back(plain(tc, {ty(BuiltinType::Rat), ty(BuiltinType::Rat)}, fn(BuiltinFunction::Equals(EqualityDomain::EqRat, op))));
  // The element types may differ as long as the class holds between them, but the size is shared.
  // Vectors of size 4 over `Index 3` and `Index 5` match with n = 4, and their elements are then
  // settled by the index row with n1 = 3 and n2 = 5.
  out.push_back({DSL::forAllTypePairs<B>([tc](E t1, E t2) {
                   return forAllIrrelevantN([tc, t1, t2](E n) {
                     return DSL::instArrow<B>(BI::typeClass<B>(tc, {t1, t2}),
                                              BI::typeClass<B>(tc, {BI::tVector<B>(t1, n), BI::tVector<B>(t2, n)}));
                   });
                 }),
                 DSL::implLam<B>("t1", type0(), [tc, vectorFunction](E t1) {
                   return DSL::implLam<B>("t2", type0(), [tc, vectorFunction, t1](E t2) {
                     return lamIrrelevantN([tc, vectorFunction, t1, t2](E n) {
                       return DSL::instLam<B>("eq", BI::typeClass<B>(tc, {t1, t2}), [vectorFunction, t1, t2, n](E eq) {
                         // `eq` is an instance of the same operation as the row. For Neq the
                         // library function therefore receives the inequality of the elements, not
                         // their equality.
                         return DSL::app<B>(stdLib(vectorFunction), {implicitArg(t1), implicitArg(t2),
                                                                     implicitIrrelevantArg(n), instanceArg(eq)});
                       });
                     });
                   });
                 })});
  return out;
}

// Rows Q1 to Q3 for one quantifier and its index function.
std::vector<Definition> quantifierCandidates(Quantifier q, const char* indexFunction) {
  const TypeClass tc = TypeClass::HasQuantifier(q);
  std::vector<Definition> out;
  out.push_back(plain(tc, {ty(BuiltinType::Rat)}, fn(BuiltinFunction::Quantifier(q))));
  // The lambda binds the size implicitly, but the library function takes it as an explicit
  // argument.
  out.push_back({forAllNat("n", [tc](E n) { return BI::typeClass<B>(tc, {BI::tIndex<B>(n)}); }),
                 lamNat("n", [indexFunction](E n) { return DSL::app<B>(stdLib(indexFunction), {explicitArg(n)}); })});
  // Quantifying over vectors rests on quantifying over their elements: for a vector of 2 Rats, t
  // is Rat, n is 2, and the premise is met by the first row.
  out.push_back({DSL::forAll<B>("t", type0(), [tc](E t) {
                   return forAllNat("n", [tc, t](E n) {
                     return DSL::instArrow<B>(BI::typeClass<B>(tc, {t}), BI::typeClass<B>(tc, {BI::tVector<B>(t, n)}));
                   });
                 }),
                 DSL::implLam<B>("t1", type0(), [tc, q](E t1) {
                   return lamIrrelevantN([tc, q, t1](E n) {
                     return DSL::instLam<B>("quant", BI::typeClass<B>(tc, {t1}), [q, t1, n](E quant) {
                       return DSL::app<B>(fn(BuiltinFunction::Quantifier(q)), {implicitArg(t1), implicitArg(n), instanceArg(quant)});
                     });
                   });
                 })});
  return out;
}

Monad::Class::InstanceCandidates<B> buildTable() {
  std::vector<Definition> defs = fixedCandidates();
  const auto append = [&](std::vector<Definition> more) {
    for (auto& d : more) defs.push_back(std::move(d));
  };
  for (OrderOp op : {OrderOp::Le, OrderOp::Lt, OrderOp::Ge, OrderOp::Gt}) append(orderCandidates(op));
  // Each library function has to belong to the operation beside it, since nothing in
  // equalityCandidates ties the two together.
  append(equalityCandidates(EqualityOp::Eq, "equalsVector"));
  append(equalityCandidates(EqualityOp::Neq, "notEqualsVector"));
  append(quantifierCandidates(Quantifier::Forall, "forallIndex"));
  append(quantifierCandidates(Quantifier::Exists, "existsIndex"));

  Monad::Class::InstanceCandidates<B> table;
  for (const Definition& d : defs) {
    namespace Frame = Torvane::Compile::Type::Constraint::Core;
    // The key comes from the class at the head of the candidate's type, so a row with parameters
    // lands in the same list as the plain rows of its class.
    auto [key, k] = Frame::extractHeadFromInstanceCandidate<B>(Frame::mkCandidate<B>(d));
    auto& list = table[key];
    // Inserting at the front reverses the order of definition. Addition is pushed as Nat, Int,
    // Rat, vector and ends up as vector, Rat, Int, Nat. A key seen for the first time starts from
    // the empty list that `table[key]` creates.
    list.insert(list.begin(), std::move(k));
  }
  return table;
}

} // namespace

// The first call builds the table, and the language makes concurrent first callers wait until it
// is complete. Later calls only read it, so the returned reference can be shared between threads
// without a lock.
const Monad::Class::InstanceCandidates<StandardTypingBuiltin>& standardBuiltinInstances() {
  // Never destroyed: its terms must not be released after the per-thread
  // release state of Rc is gone at exit. It stays reachable, so it is not
  // a leak.
  static const auto* const table = new Monad::Class::InstanceCandidates<StandardTypingBuiltin>(buildTable());
  return *table;
}

} // namespace Torvane::Compile::Type::Subsystem::Standard::InstanceBuiltins
