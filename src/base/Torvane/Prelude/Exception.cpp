/*
 * Turns an errno value, with the path and operation it struck, into the message of an I/O
 * exception. Both IOFailure constructors build that message through ioFailureText, which takes its
 * general phrase from ioErrorKind. The path, operation and number are also kept as fields.
 */
#include "Torvane/Prelude/Exception.hpp"

#include <cerrno>
#include <cstring>

namespace Torvane::Prelude {

namespace {

// Empty parts vanish with their colon: "a.txt", "open" and ENOENT give "a.txt: open: does not
// exist (...)", while an empty path starts at "open: ".
std::string ioFailureText(const std::string& path, const std::string& operation, int errorNumber,
                          const std::string* reason = nullptr) {
  std::string text;
  if (!path.empty()) text += path + ": ";
  if (!operation.empty()) text += operation + ": ";
  text += ioErrorKind(errorNumber);
  // A given reason replaces the strerror text, even for number 0; without one, 0 adds no
  // parentheses.
  if (reason) {
    text += " (" + *reason + ")";
  } else if (errorNumber != 0) {
    text += " (";
    text += std::strerror(errorNumber);
    text += ")";
  }
  return text;
}

} // namespace

// The views refer to string literals, so they never dangle.
std::string_view ioErrorKind(int errorNumber) noexcept {
  switch (errorNumber) {
  case ENOENT:
  case ENXIO:
  case ESRCH:
    return "does not exist";
  case EACCES:
  case EPERM:
  case EROFS:
  case EFBIG:
  case EDQUOT:
    return "permission denied";
  case EEXIST:
    return "already exists";
  case EISDIR:
  case ENOTDIR:
    return "inappropriate type";
  case EBUSY:
  case ETXTBSY:
    return "resource busy";
  case ENOSPC:
  case EMFILE:
  case ENFILE:
  case ENOMEM:
    return "resource exhausted";
  case EPIPE:
    return "resource vanished";
  case EINVAL:
  case EILSEQ:
  case EBADF:
  case ENAMETOOLONG:
  case ELOOP:
    return "invalid argument";
  case EIO:
    return "hardware fault";
  case EINTR:
    return "interrupted";
  case ENOTEMPTY:
    return "unsatisfied constraints";
  case EXDEV:
    return "unsupported operation";
  default:
    return "failed";
  }
}

// The base is initialized before the members, so the message is built before path and operation
// are moved from.
IOFailure::IOFailure(std::string path, std::string operation, int errorNumber)
    : TorvaneException(ioFailureText(path, operation, errorNumber)), path_(std::move(path)),
      operation_(std::move(operation)), errorNumber_(errorNumber) {}

IOFailure::IOFailure(std::string path, std::string operation, int errorNumber, std::string reason)
    : TorvaneException(ioFailureText(path, operation, errorNumber, &reason)), path_(std::move(path)),
      operation_(std::move(operation)), errorNumber_(errorNumber) {}

} // namespace Torvane::Prelude
