#pragma once
// The errors of type checking: a failure of the checker over the builtin set
// of whichever typing system was checking (`TypingError`, made by
// `mkTypingError`, TypingError.hpp), unsolved meta-variables, unresolved
// holes and irrelevant variables used relevantly.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Torvane/Compile/Error.hpp"

namespace Torvane::Compile::Error {

// A typing failure together with its builtin set's printing and
// standard-data capabilities, erased: the messages print the builtins of
// whichever typing system raised it without knowing which one that was.
// Made by `mkTypingError` (Compile/Type/TypingError.hpp).
class TypingErrorHolder {
public:
  virtual ~TypingErrorHolder() = default;
  // The user-facing explanation of the failure.
  virtual Message::UserError explain() const = 0;
  // The failure's debug text form (the capabilities are not shown).
  virtual std::string show(int prec) const = 0;
};

// A hole whose type could not be resolved.
struct UnresolvedHole {
  Provenance provenance;
  Name name;
};
TORVANE_ERROR_PAYLOAD(UnresolvedHole);
// A failure of the type checker, over the builtin set of the typing
// system that was checking.
struct TypingError {
  std::shared_ptr<const TypingErrorHolder> error;  // never null
};
TORVANE_ERROR_PAYLOAD_EXPLAINED_AS(TypingError, Message::TorvaneError);
// The meta-variables left unsolved when a declaration's checking ends
// (never empty), each with its provenance.
struct UnsolvedMetas {
  std::vector<std::pair<Syntax::MetaID, Provenance>> metas;
};
TORVANE_ERROR_PAYLOAD(UnsolvedMetas);
// An irrelevant variable used in a relevant position.
struct RelevantUseOfIrrelevantVariable {
  Provenance provenance;
  Name name;
};
TORVANE_ERROR_PAYLOAD(RelevantUseOfIrrelevantVariable);

} // namespace Torvane::Compile::Error
