#pragma once
// The differentiable logics (module Torvane.Backend.LossFunction.Logics):
// for each logic one constant translation record whose entries are
// expression recipes over the loss builtins. The instance table of the loss
// type classes is built from a record, so after checking and instance
// resolution every boolean literal, connective, comparison of rationals and
// quantifier of a property stands for its translation.
//
// Each logic's value says "true" exactly when the property holds (for
// properties in negation normal form, which the compilation produces):
// TorvaneLoss at or below 0, DL2Loss at 0 (never negative), and the fuzzy
// logics (Gödel, Łukasiewicz, product, Yager) at 1, their values being truth
// degrees in [0, 1]. docs/logics.md has the table of the translations.
//
// A new logic is a new record and a case of `implementationOf`.
#include <variant>

#include "Torvane/Backend/LossFunction/TypeSystem/Core.hpp"
#include "Torvane/Backend/Prelude.hpp"

namespace Torvane::Backend::LossFunction::Logics {

using Backend::Prelude::DifferentiableLogicID;
using TypeSystem::Core::LossDSL;

// How a logic treats negation: pushed inwards and removed before checking
// (`TryToEliminate`), or translated by a function of one truth value.
struct TryToEliminate {};
struct UnaryNot {
  LossDSL translation;
};
using NotTranslation = std::variant<TryToEliminate, UnaryNot>;

struct DifferentialLogicImplementation {
  DifferentiableLogicID logicID;
  LossDSL compileBool;
  LossDSL compileTrue;
  LossDSL compileFalse;
  LossDSL compileAnd;
  LossDSL compileOr;
  NotTranslation compileNot;
  LossDSL compileImplies;
  LossDSL compileForall;
  LossDSL compileExists;
  LossDSL compileLe;
  LossDSL compileLt;
  LossDSL compileGe;
  LossDSL compileGt;
  LossDSL compileEq;
  LossDSL compileNeq;
};

const DifferentialLogicImplementation& torvaneTranslation();
const DifferentialLogicImplementation& dl2Translation();
const DifferentialLogicImplementation& godelTranslation();
const DifferentialLogicImplementation& lukasiewiczTranslation();
const DifferentialLogicImplementation& productTranslation();
const DifferentialLogicImplementation& yagerTranslation();
// No record exists: raises the developer error "STL logic not yet
// implemented".
[[noreturn]] const DifferentialLogicImplementation& stlTranslation();

const DifferentialLogicImplementation& implementationOf(DifferentiableLogicID logic);

} // namespace Torvane::Backend::LossFunction::Logics
