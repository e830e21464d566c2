#pragma once
// Turning a compile error into what the user reads.
//
// `details` explains a `CompileError` as a `TorvaneError`:
//  - `UError`: a user error (provenance, problem, optional fix), printed as
//        Error at <provenance>: <problem>
//        Fix: <fix>
//    where the problem's further lines start at column 0 and the "Fix:" line
//    is present only when there is a fix;
//  - `EError`: the text of an outside component (the parser's raw message),
//    printed as it is;
//  - `DError`: a developer error, printed as its document alone.
// `details` is a pure function of the error's fields: it reads no state and
// performs no input or output. Building a message can raise a developer
// error only where an earlier step broke its promise (quoting a value back
// fails, an auxiliary constraint is reported unsolved, ...).
//
// The shared fragments below are the pieces several messages reuse.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace Torvane::Compile::Error::Message {

// The address of the project's issue tracker, ending in "/" so that an
// issue number can follow it directly.
std::string_view issueTrackerURL() noexcept;

// The number of the tracker's issue about strict inequalities.
inline constexpr std::int64_t strictInequalityIssue = 74;

// The explanation of one compile error.
TorvaneError details(const CompileError& error);

// The document of an explained error, without annotations.
Doc prettyTorvaneError(const TorvaneError& error);
// A list of them in the document library's list form.
Doc prettyTorvaneErrors(const std::vector<TorvaneError>& errors);
// `prettyTorvaneError` of `details`.
Doc prettyCompileError(const CompileError& error);

// Runs `action()`; when it raises a compile error, logs the error's
// document as a debug record at MinDetail and raises the same error again.
// A result is returned unchanged and not logged.
template <class F>
decltype(auto) logCompileError(Torvane::Prelude::Logger& logger, F&& action) {
  try {
    return std::forward<F>(action)();
  } catch (const CompileErrorException& e) {
    Torvane::Prelude::logDebug(logger, Torvane::Prelude::MinDetail, [&] { return prettyCompileError(e.error()); });
    throw;
  }
}

// ---- Shared fragments -----------------------------------------------------------------

// The name part of the identifier, in single quotes.
Doc quotedIdentifierName(const Identifier& identifier);

// "Only networks of the following types are allowed:", the allowed form
// indented by 2 on its own line, and "where 'a_i' and 'b_i' are all constants.".
Doc allowedNetworkTypesNote();

// "This is a limitation of the current implementation rather than a
// fundamental problem."
Doc limitationNote();
// The limitation note and "If you would like this to be fixed, please open
// an issue at '<tracker>'".
Doc openIssuePointer();
// The limitation note and "If you would like this to be fixed, please
// comment at '<tracker><issue>'.".
Doc commentOnIssuePointer(std::int64_t issue);
// ", or open an issue on Github (<tracker>) to discuss adding support.",
// appended directly to a fix sentence.
Doc discussSupportPointer();

// The last component of a path (the text after the last '/').
std::string fileNameOf(const std::string& filePath);

} // namespace Torvane::Compile::Error::Message
