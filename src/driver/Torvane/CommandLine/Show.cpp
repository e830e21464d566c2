// The derived text forms of parsed command lines (`showOptions` and its
// parts), apart from the parser (CommandLine.cpp), which alone needs the
// command-line library.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Torvane/CommandLine.hpp"
#include "Torvane/Prelude/Show.hpp"

namespace Torvane::CommandLine {

namespace {

using namespace Torvane::Backend::Prelude;
using Torvane::Compile::CompileOptions;
using Torvane::Export::ExportOptions;
using Torvane::TypeCheck::TypeCheckOptions;
using Torvane::Validate::ValidateOptions;
using Torvane::Verify::VerifyOptions;

using Torvane::Prelude::Shown;

// Also used for names, map keys and values, and module names: whatever is held as a plain string
// is shown by the same rule.
Shown showPath(const std::string& path) { return Torvane::Prelude::showString(path); }

// Keeps an absent option distinct from one given as an empty string, since the optional itself is
// shown and not just its text.
Shown showOptionalPath(const std::optional<std::string>& path) {
  return Torvane::Prelude::showMaybeOf(path, showPath);
}

Shown showNames(const std::vector<std::string>& names) { return Torvane::Prelude::showListOf(names, showPath); }

// std::map iterates in ascending key order, so the text does not depend on the order of the
// options: networks given as b:2 then a:1 are listed with a first. An empty map still shows the
// constructor, applied to an empty list.
Shown showMap(const std::map<std::string, std::string>& entries) {
  std::vector<Shown> pairs;
  for (const auto& [name, value] : entries) pairs.push_back(Torvane::Prelude::showTuple({showPath(name), showPath(value)}));
  return Torvane::Prelude::showCon("fromList", {Torvane::Prelude::showList(pairs)});
}

// Enum values go through showCon without arguments, so they appear as constructors and not as
// strings the way showPath would give them.
Shown showName(std::string_view name) { return Torvane::Prelude::showCon(name); }

// The showRecordOf overloads are chosen by the record's type inside showMode. A new alternative of
// ModeOptions needs an overload here, or the visit there does not compile.
Shown showRecordOf(const TypeCheckOptions& o) {
  return Torvane::Prelude::showRecord("TypeCheckOptions", {{"specification", showPath(o.specification)},
                                                           {"typingSystem", showName(showEnum(o.typingSystem))}});
}

// Field names are written out as text and follow the order of the struct's members. The compiler
// does not notice a member added to CompileOptions but not listed here: two records could then
// differ under == and still show the same text.
Shown showRecordOf(const CompileOptions& o) {
  return Torvane::Prelude::showRecord("CompileOptions",
                                      {{"target", showName(showTarget(o.target))},
                                       {"specification", showPath(o.specification)},
                                       {"declarationsToCompile", showNames(o.declarationsToCompile)},
                                       {"networkLocations", showMap(o.networkLocations)},
                                       {"datasetLocations", showMap(o.datasetLocations)},
                                       {"parameterValues", showMap(o.parameterValues)},
                                       {"output", showOptionalPath(o.output)},
                                       {"moduleName", showOptionalPath(o.moduleName)},
                                       {"verificationCache", showOptionalPath(o.verificationCache)},
                                       {"outputAsJSON", Torvane::Prelude::showBool(o.outputAsJSON)}});
}

// The three resource maps are shown as in CompileOptions, while the verifier is shown by its own
// naming function, not by showEnum.
Shown showRecordOf(const VerifyOptions& o) {
  return Torvane::Prelude::showRecord(
      "VerifyOptions", {{"specification", showPath(o.specification)},
                        {"properties", showNames(o.properties)},
                        {"networkLocations", showMap(o.networkLocations)},
                        {"datasetLocations", showMap(o.datasetLocations)},
                        {"parameterValues", showMap(o.parameterValues)},
                        {"verificationCache", showOptionalPath(o.verificationCache)},
                        {"verifierID", showName(Torvane::Verify::Verifier::Core::showVerifierID(o.verifierID))},
                        {"verifierLocation", showOptionalPath(o.verifierLocation)}});
}

// The cache is a plain path here and in ExportOptions, where compile and verify hold an optional
// one, hence showPath and not showOptionalPath.
Shown showRecordOf(const ValidateOptions& o) {
  return Torvane::Prelude::showRecord("ValidateOptions", {{"verificationCache", showPath(o.verificationCache)}});
}

Shown showRecordOf(const ExportOptions& o) {
  return Torvane::Prelude::showRecord("ExportOptions", {{"target", showName(showEnum(o.target))},
                                                        {"verificationCache", showPath(o.verificationCache)},
                                                        {"output", showOptionalPath(o.output)},
                                                        {"moduleName", showOptionalPath(o.moduleName)}});
}

// Takes the whole record even when no global option was given; the defaults are then shown, with
// absent redirections and the NoDetail level.
Shown showGlobal(const GlobalOptions& o) {
  return Torvane::Prelude::showRecord(
      "GlobalOptions", {{"version", Torvane::Prelude::showBool(o.version)},
                        {"outFile", showOptionalPath(o.outFile)},
                        {"errFile", showOptionalPath(o.errFile)},
                        {"logFile", showOptionalPath(o.logFile)},
                        {"loggingLevel", showName(Torvane::Prelude::showLoggingLevel(o.loggingLevel))}});
}

Shown showMode(const ModeOptions& options) {
  // Indexed by the variant's position, so the names must stand in the order of the alternatives in
  // ModeOptions: VerifyOptions has index 2 and gets "Verify". Reordering one list without the
  // other would label records wrongly without a compile error, and a new alternative needs a name
  // here as well as its overload.
  static constexpr std::string_view constructors[] = {"Check", "Compile", "Verify", "Validate", "Export"};
  return std::visit(
      [&](const auto& record) { return Torvane::Prelude::showCon(constructors[options.index()], {showRecordOf(record)}); },
      options);
}

} // namespace

// The helpers above pass Shown values to each other; they become plain text only in the three
// public functions, at the outermost call.
std::string showGlobalOptions(const GlobalOptions& options) { return showGlobal(options).str(); }

std::string showModeOptions(const ModeOptions& options) { return showMode(options).str(); }

// With no command on the line modeOptions is empty, and showMaybeOf shows that absence without
// calling showMode.
std::string showOptions(const Options& options) {
  return Torvane::Prelude::showRecord("Options",
                                      {{"globalOptions", showGlobal(options.globalOptions)},
                                       {"modeOptions", Torvane::Prelude::showMaybeOf(options.modeOptions, showMode)}})
      .str();
}

} // namespace Torvane::CommandLine
