#include "Torvane/Backend/LossFunction/TypeSystem/InstanceDefaults.hpp"

namespace Torvane::Backend::LossFunction::TypeSystem::InstanceDefaults {

using Expr::Normalised::Value;
using Expr::Normalised::VArg;

std::vector<Candidate<LossBuiltin>> getCandidatesFromArgs(const CandidateInfo& info, const LossBuiltin& typeClass,
                                                          const std::vector<VArg<LossBuiltin>>& args) {
  const Value<LossBuiltin> boolType = Value<LossBuiltin>::VBuiltin(Core::BuiltinTypeL(Syntax::BuiltinType::Bool));
  std::vector<Candidate<LossBuiltin>> out;
  for (const VArg<LossBuiltin>& a : args)
    if (a.expr.asMeta()) out.push_back(Candidate<LossBuiltin>{typeClass, a.expr, info, boolType});
  return out;
}

namespace {

bool isStandardBool(const Value<LossBuiltin>& v) {
  const auto* b = v.asBuiltin();
  return b && b->spine.empty() && b->builtin == Core::BuiltinTypeL(Syntax::BuiltinType::Bool);
}

} // namespace

std::vector<Candidate<LossBuiltin>> getCandidates(const ::Torvane::Compile::Type::Core::ConstraintContext<LossBuiltin>& ctx,
                                                  const ::Torvane::Compile::Type::Core::InstanceConstraint<LossBuiltin>& k) {
  const auto goal = ::Torvane::Compile::Type::Constraint::Core::parseInstanceGoal<LossBuiltin>(k.instanceGoal);
  const Core::LossTypeClass* tc = goal.goalHead.asLossTC();
  if (!tc) return {};
  const auto& spine = goal.goalSpine;
  const auto pick = [&](std::size_t arity, std::size_t operands) {
    if (spine.size() != arity) return std::vector<Candidate<LossBuiltin>>{};
    std::vector<VArg<LossBuiltin>> chosen(spine.begin(), spine.begin() + static_cast<std::ptrdiff_t>(operands));
    return getCandidatesFromArgs(CandidateInfo{ctx, k.instanceOrigin}, goal.goalHead, chosen);
  };
  // Every instance of a connective with an operand of the logic's truth
  // type (known, and not `Bool`: the only other truth type) has its result
  // in that type, so an unknown result takes it, before any other default.
  const auto withForcedResult = [&](std::vector<Candidate<LossBuiltin>> operands) {
    const Value<LossBuiltin>& result = spine.back().expr;
    if (!result.asMeta()) return operands;
    for (std::size_t i = 0; i + 1 < spine.size(); ++i) {
      const Value<LossBuiltin>& operand = spine[i].expr;
      if (!operand.asMeta() && !isStandardBool(operand)) {
        operands.insert(operands.begin(),
                        Candidate<LossBuiltin>{goal.goalHead, result, CandidateInfo{ctx, k.instanceOrigin}, operand});
        break;
      }
    }
    return operands;
  };
  // A connective's goal: its operands, then its result.
  const auto connective = [&](std::size_t arity) {
    if (spine.size() != arity) return std::vector<Candidate<LossBuiltin>>{};
    return withForcedResult(pick(arity, arity - 1));
  };
  using K = Core::LossTypeClass::Kind;
  switch (tc->kind()) {
  case K::HasBoolLiteral: return pick(1, 1);
  case K::HasNot: return connective(2);
  case K::HasAnd:
  case K::HasOr:
  case K::HasImplies: return connective(3);
  default: return {};
  }
}

std::optional<std::partial_ordering> compareCandidate(const Candidate<LossBuiltin>& a, const Candidate<LossBuiltin>& b) {
  const auto rank = [](const Candidate<LossBuiltin>& c) {
    // The greatest is used: a forced result (the only candidate whose
    // solution is not `Bool`), then a literal's type, then an operand.
    if (!isStandardBool(c.candidateSolution)) return 2;
    const Core::LossTypeClass* tc = c.candidateTypeClass.asLossTC();
    return tc && tc->kind() == Core::LossTypeClass::Kind::HasBoolLiteral ? 1 : 0;
  };
  return rank(a) <=> rank(b);
}

} // namespace Torvane::Backend::LossFunction::TypeSystem::InstanceDefaults
