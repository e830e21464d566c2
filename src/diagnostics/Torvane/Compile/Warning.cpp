/*
 * Turns compile warnings into documents and logs them; single, listed and logged warnings all take
 * their text from prettyCompileWarning, so they read alike.
 */
#include "Torvane/Compile/Warning.hpp"

#include "Torvane/Prelude/Prettyprinter.hpp"

namespace Torvane::Compile::Warning {

using namespace Torvane::Prelude;

Doc prettyCompileWarning(const CompileWarning& warning) { return warning.explain(); }

Doc prettyCompileWarnings(const std::vector<CompileWarning>& warnings) {
  // Order and duplicates are kept: three warnings give three entries.
  std::vector<Doc> docs;
  docs.reserve(warnings.size());
  for (const CompileWarning& w : warnings) docs.push_back(prettyCompileWarning(w));
  return prettyList(docs);
}

void logCompileWarning(Logger& logger, const CompileWarning& warning) { logWarning(logger, prettyCompileWarning(warning)); }

} // namespace Torvane::Compile::Warning
