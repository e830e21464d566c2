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
  using K = Core::LossTypeClass::Kind;
  switch (tc->kind()) {
  case K::HasBoolLiteral: return pick(1, 1);
  case K::HasNot: return pick(2, 1);
  case K::HasAnd:
  case K::HasOr:
  case K::HasImplies: return pick(3, 2);
  default: return {};
  }
}

std::optional<std::partial_ordering> compareCandidate(const Candidate<LossBuiltin>& a, const Candidate<LossBuiltin>& b) {
  const auto rank = [](const Candidate<LossBuiltin>& c) {
    const Core::LossTypeClass* tc = c.candidateTypeClass.asLossTC();
    return tc && tc->kind() == Core::LossTypeClass::Kind::HasBoolLiteral ? 1 : 0;  // the greatest is used
  };
  return rank(a) <=> rank(b);
}

} // namespace Torvane::Backend::LossFunction::TypeSystem::InstanceDefaults
