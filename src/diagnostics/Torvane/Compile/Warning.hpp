#pragma once
// Compile warnings: conditions that deserve the user's attention but never
// stop a compilation. A pass that meets one builds the warning and logs it
// at once (`logCompileWarning`); the logger writes "Warning: " before the
// text, in yellow, whatever the logging level.
//
// Each phase declares its warnings next to its code, as structs of this
// namespace with a `explainWarning(const W&)` giving the text (found by
// argument-dependent lookup); any such struct converts to a
// `CompileWarning`.
#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace Torvane::Compile::Warning {

class CompileWarning {
public:
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, CompileWarning>) && requires(const std::remove_cvref_t<T>& w) {
      { explainWarning(w) } -> std::convertible_to<Torvane::Prelude::Doc>;
    }
  CompileWarning(T&& warning) : model_(std::make_shared<const Model<std::remove_cvref_t<T>>>(std::forward<T>(warning))) {}

  // The warning's text.
  Torvane::Prelude::Doc explain() const { return model_->explain(); }

private:
  struct Concept {
    virtual ~Concept() = default;
    virtual Torvane::Prelude::Doc explain() const = 0;
  };
  template <class T>
  struct Model final : Concept {
    explicit Model(T w) : warning(std::move(w)) {}
    Torvane::Prelude::Doc explain() const override { return explainWarning(warning); }
    T warning;
  };
  std::shared_ptr<const Concept> model_;
};

// The text of a warning.
Torvane::Prelude::Doc prettyCompileWarning(const CompileWarning& warning);
// A list of warnings in the document library's list form.
Torvane::Prelude::Doc prettyCompileWarnings(const std::vector<CompileWarning>& warnings);

// Logs the warning's text as a warning record.
void logCompileWarning(Torvane::Prelude::Logger& logger, const CompileWarning& warning);

} // namespace Torvane::Compile::Warning
