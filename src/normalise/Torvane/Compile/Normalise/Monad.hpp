#pragma once
// The normaliser's interface: what evaluation needs besides the expression
// and its environment.
//
//  - `MonadNorm<B>`: the capability evaluation runs against. It gives the
//    evaluation options, the declaration substitution (the checked
//    declarations a free variable may be unfolded to) and the logger of
//    the compilation context; failures are exceptions, as everywhere. The
//    type checker's state object implements it (finite quantifiers
//    unfolded, its declaration context as the substitution); `NormT` is the
//    stand-alone implementation.
//  - `NormT<B>`: a fixed record of options and substitution over a logger,
//    immutable for its lifetime. `runNormT` builds one and runs an action
//    with it; `runEmptyNormT` uses the default options (finite quantifiers
//    unfolded) and an empty substitution.
//
// The record keeps references: the logger and the substitution must
// outlive the run, and are never modified by it. A third
// component of the record (a meta substitution that nothing reads and every
// caller passes empty) is not carried.
//
// Layering: a pass that adds state, output or a read-only value on top of a
// normalising context simply keeps its `MonadNorm<B>&` and passes it on;
// its options and substitution are the inner ones.
#include <utility>

#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace Torvane::Compile::Normalise::Monad {

using Prelude::Contexts::NormDeclCtx;
using Prelude::Contexts::TypingDeclCtxEntry;

struct EvalOptions {
  // Whether the standard library's finite quantifiers `forallIndex` and
  // `existsIndex` are unfolded when evaluation meets them; when false they
  // stay neutral free variables.
  bool evalFiniteQuantifiers = true;

  friend bool operator==(const EvalOptions&, const EvalOptions&) = default;
};

// Finite quantifiers unfolded.
inline constexpr EvalOptions defaultEvalOptions{true};

template <class B>
class MonadNorm {
public:
  MonadNorm() = default;
  MonadNorm(const MonadNorm&) = delete;
  MonadNorm& operator=(const MonadNorm&) = delete;

  // The logger of the compilation context.
  virtual Torvane::Prelude::Logger& logger() = 0;
  // The options in force.
  virtual EvalOptions getEvalOptions() const = 0;
  // The declaration substitution.
  virtual const NormDeclCtx<B>& getDeclSubstitution() const = 0;

protected:
  ~MonadNorm() = default;
};

template <class B>
class NormT final : public MonadNorm<B> {
public:
  NormT(Torvane::Prelude::Logger& logger, EvalOptions options, const NormDeclCtx<B>& declSubstitution) noexcept
      : logger_(logger), options_(options), declSubstitution_(declSubstitution) {}

  Torvane::Prelude::Logger& logger() override { return logger_; }
  EvalOptions getEvalOptions() const override { return options_; }
  const NormDeclCtx<B>& getDeclSubstitution() const override { return declSubstitution_; }

private:
  Torvane::Prelude::Logger& logger_;
  const EvalOptions options_;
  const NormDeclCtx<B>& declSubstitution_;
};

// Runs `action(NormT<B>&)` with the given options and substitution and
// returns its result; its exceptions pass through.
template <class B, class F>
decltype(auto) runNormT(Torvane::Prelude::Logger& logger, EvalOptions options, const NormDeclCtx<B>& declSubstitution,
                        F&& action) {
  NormT<B> norm(logger, options, declSubstitution);
  return std::forward<F>(action)(norm);
}

// `runNormT` with `defaultEvalOptions` and an empty substitution.
template <class B, class F>
decltype(auto) runEmptyNormT(Torvane::Prelude::Logger& logger, F&& action) {
  const NormDeclCtx<B> empty;
  NormT<B> norm(logger, defaultEvalOptions, empty);
  return std::forward<F>(action)(norm);
}

} // namespace Torvane::Compile::Normalise::Monad
