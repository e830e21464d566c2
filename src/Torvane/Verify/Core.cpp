#include "Torvane/Verify/Core.hpp"

namespace Torvane::Verify::Core {

namespace LE = Backend::Queries::LinearExpr;
namespace Var = Backend::Queries::Variable;
using Prelude::Doc;
using Prelude::Json;
using Prelude::JsonDecodeError;
using Prelude::Shown;

namespace {
constexpr std::string_view stepType = "Torvane.Verify.Core.VariableNormalisationStep";
constexpr std::string_view gaussianType = "Torvane.Verify.Core.GaussianVariableSolution(GaussianVariableSolution)";
constexpr std::string_view fmType = "Torvane.Verify.Core.FourierMotzkinVariableSolution(FMSolution)";
constexpr const char* stepTags[] = {"EliminateViaGaussian", "EliminateViaFourierMotzkin", "Reduce", "Introduce"};
} // namespace

Doc prettyGaussianVariableSolution(const GaussianVariableSolution& s) { return LE::prettySparseLinearExpr(s.solutionEquality); }

Doc prettyGaussianVariableSolutions(const std::vector<GaussianVariableSolution>& ss) {
  std::vector<Doc> docs;
  for (const auto& s : ss) docs.push_back(prettyGaussianVariableSolution(s));
  return Prelude::prettyList(docs);
}

Doc prettyVariableNormalisationStep(const VariableNormalisationStep& step) {
  return std::visit(
      [](const auto& s) -> Doc {
        using T = std::decay_t<decltype(s)>;
        Doc var = Var::prettyMixedVariable(s.variable);
        if constexpr (std::is_same_v<T, EliminateViaGaussian>)
          return Prelude::hsep({Doc("EliminateGaussian["), var, Doc("="), prettyGaussianVariableSolution(s.solution), Doc("]")});
        else if constexpr (std::is_same_v<T, EliminateViaFourierMotzkin>)
          return Prelude::hsep({Doc("EliminateFourierMotzkin["), var, Doc("]")});
        else if constexpr (std::is_same_v<T, Reduce>) return Prelude::hsep({Doc("Reduce["), var, Doc("]")});
        else return Prelude::hsep({Doc("Introduce["), var, Doc("]")});
      },
      step);
}

Doc prettyVariableNormalisationSteps(const std::vector<VariableNormalisationStep>& steps) {
  std::vector<Doc> docs;
  for (const auto& s : steps) docs.push_back(prettyVariableNormalisationStep(s));
  return Prelude::prettyList(docs);
}

Shown showGaussianVariableSolution(const GaussianVariableSolution& s) {
  return Prelude::showRecord("GaussianVariableSolution", {{"solutionEquality", LE::showSparseLinearExpr(s.solutionEquality)}});
}

Shown showFourierMotzkinVariableSolution(const FourierMotzkinVariableSolution& s) {
  auto bounds = [](const auto& as) { return Prelude::showListOf(as, [](const auto& a) { return LE::showAssertion(a); }); };
  return Prelude::showRecord("FMSolution", {{"lowerBounds", bounds(s.lowerBounds)}, {"upperBounds", bounds(s.upperBounds)}});
}

Shown showVariableNormalisationStep(const VariableNormalisationStep& step) {
  return std::visit(
      [&](const auto& s) -> Shown {
        using T = std::decay_t<decltype(s)>;
        const char* tag = stepTags[step.index()];
        Shown var = Var::showMixedVariable(s.variable);
        if constexpr (std::is_same_v<T, EliminateViaGaussian>)
          return Prelude::showCon(tag, {var, showGaussianVariableSolution(s.solution)});
        else if constexpr (std::is_same_v<T, EliminateViaFourierMotzkin>)
          return Prelude::showCon(tag, {var, showFourierMotzkinVariableSolution(s.solution)});
        else return Prelude::showCon(tag, {var});
      },
      step);
}

Json gaussianVariableSolutionToJson(const GaussianVariableSolution& s) {
  return Json::object({{"solutionEquality", LE::sparseLinearExprToJson(s.solutionEquality)}});
}

Json fourierMotzkinVariableSolutionToJson(const FourierMotzkinVariableSolution& s) {
  return Json::object({{"lowerBounds", LE::assertionsToJson(s.lowerBounds)}, {"upperBounds", LE::assertionsToJson(s.upperBounds)}});
}

Json variableNormalisationStepToJson(const VariableNormalisationStep& step) {
  Json contents = std::visit(
      [](const auto& s) -> Json {
        using T = std::decay_t<decltype(s)>;
        Json var = Var::mixedVariableToJson(s.variable);
        if constexpr (std::is_same_v<T, EliminateViaGaussian>) return Json::array({var, gaussianVariableSolutionToJson(s.solution)});
        else if constexpr (std::is_same_v<T, EliminateViaFourierMotzkin>)
          return Json::array({var, fourierMotzkinVariableSolutionToJson(s.solution)});
        else return var;
      },
      step);
  return Json::object({{"tag", Json::string(stepTags[step.index()])}, {"contents", contents}});
}

Json variableNormalisationStepsToJson(const std::vector<VariableNormalisationStep>& steps) {
  return Var::listToJson(steps, [](const VariableNormalisationStep& s) { return variableNormalisationStepToJson(s); });
}

GaussianVariableSolution gaussianVariableSolutionFromJson(const Json& value) {
  Var::requireObject(value, gaussianType);
  return GaussianVariableSolution{Var::readMember(value, "solutionEquality", gaussianType, [](const Json& j) {
    return LE::sparseLinearExprFromJson<Var::MixedVariable>(j);
  })};
}

FourierMotzkinVariableSolution fourierMotzkinVariableSolutionFromJson(const Json& value) {
  Var::requireObject(value, fmType);
  FourierMotzkinVariableSolution s;
  s.lowerBounds = Var::readMember(value, "lowerBounds", fmType, [](const Json& j) { return LE::assertionsFromJson<Var::MixedVariable>(j); });
  s.upperBounds = Var::readMember(value, "upperBounds", fmType, [](const Json& j) { return LE::assertionsFromJson<Var::MixedVariable>(j); });
  return s;
}

VariableNormalisationStep variableNormalisationStepFromJson(const Json& value) {
  Var::requireObject(value, stepType);
  const Json* tag = value.member("tag");
  if (!tag || tag->isNull())
    throw JsonDecodeError("parsing " + std::string(stepType) + " failed, key \"tag\" not found");
  if (tag->kind() != Json::Kind::String)
    throw Var::JsonPathError({".tag"}, Prelude::jsonTypeMismatch(stepType, "String", *tag));
  const std::string& t = tag->asString();
  std::size_t which = 4;
  for (std::size_t k = 0; k < 4; ++k)
    if (t == stepTags[k]) which = k;
  if (which == 4)
    throw Var::JsonPathError(
        {".tag"}, "parsing " + std::string(stepType) +
                      " failed, expected tag field to be one of [\"EliminateViaGaussian\",\"EliminateViaFourierMotzkin\","
                      "\"Reduce\",\"Introduce\"], but found tag \"" + t + "\"");
  const std::string context = std::string(stepType) + "(" + t + ")";
  const Json& contents = Var::requireMember(value, "contents", context);
  return Var::inJsonKey("contents", [&]() -> VariableNormalisationStep {
    if (which >= 2) {
      Var::MixedVariable v = Var::mixedVariableFromJson(contents);
      if (which == 2) return Reduce{std::move(v)};
      return Introduce{std::move(v)};
    }
    if (contents.kind() != Json::Kind::Array) throw JsonDecodeError(Prelude::jsonTypeMismatch(context, "Array", contents));
    const auto& items = contents.asArray();
    if (items.size() != 2)
      throw JsonDecodeError("parsing " + context + " failed, expected Array of length 2, but encountered an Array of length " +
                            std::to_string(items.size()));
    Var::MixedVariable v = Var::inJsonIndex(0, [&] { return Var::mixedVariableFromJson(items[0]); });
    if (which == 0)
      return EliminateViaGaussian{std::move(v), Var::inJsonIndex(1, [&] { return gaussianVariableSolutionFromJson(items[1]); })};
    return EliminateViaFourierMotzkin{std::move(v),
                                      Var::inJsonIndex(1, [&] { return fourierMotzkinVariableSolutionFromJson(items[1]); })};
  });
}

std::vector<VariableNormalisationStep> variableNormalisationStepsFromJson(const Json& value) {
  return Var::listFromJson(value, [](const Json& j) { return variableNormalisationStepFromJson(j); });
}

} // namespace Torvane::Verify::Core
