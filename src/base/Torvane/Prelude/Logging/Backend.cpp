/*
 * Writes one record and its line feed to whichever stream the handle holds, and turns a failed
 * write into an IOFailure.
 */
#include "Torvane/Prelude/Logging/Backend.hpp"

#include <cerrno>
#include <ostream>

namespace Torvane::Prelude {

void LogHandle::writeLine(std::string_view text) const {
  if (file_) {
    // Cleared first so that the errno put in the exception cannot be left from an earlier call.
    errno = 0;
    bool ok = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fputc('\n', file_) != EOF;
    if (!ok) throw IOFailure(file_ == stderr ? "<stderr>" : file_ == stdout ? "<stdout>" : "<log>", "hPutStr",
                             errno);
    return;
  }
  stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
  stream_->put('\n');
  if (!*stream_) throw IOFailure("<log>", "hPutStr", EIO);
}

} // namespace Torvane::Prelude
