/*
 * Formats versions and handles files that start with the version text of the program that wrote
 * them. versionedFileContent encodes that text followed by a byte payload, and readVersionedHeader
 * decodes the two in the same order, so both must change together. The reader returns the version
 * without comparing it, and reports failures as variant alternatives instead of throwing them.
 */
#include "Torvane/Prelude/Version.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace Torvane::Prelude {

// Branch numbers 1, 2 with the tag "rc" give "1.2-rc"; an empty branch leaves only the tags, each
// after its '-'.
std::string showVersion(const Version& version) {
  std::string out;
  for (std::size_t i = 0; i < version.branch.size(); ++i) {
    if (i > 0) out += '.';
    out += std::to_string(version.branch[i]);
  }
  for (const std::string& tag : version.tags) out += "-" + tag;
  return out;
}

namespace detail {

std::string versionedFileContent(std::string_view payload) {
  Encoder e;
  e.putText(impreciseTorvaneVersion);
  e.putBytes(payload);
  return e.take();
}

void writeWholeFile(const std::filesystem::path& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw IOFailure(path.string(), "openBinaryFile", errno);
  std::size_t written = 0;
  while (written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw IOFailure(path.string(), "hPutBuf", err);
    }
    // Advances by what was really written, as a single write may be partial.
    written += static_cast<std::size_t>(n);
  }
  // close can report a write error that was delayed until now, so its result counts as part of the
  // write.
  if (::close(fd) != 0) throw IOFailure(path.string(), "hClose", errno);
}

namespace {

// The whole file, or the failure that prevented reading it.
std::variant<IOError, std::string> readWholeFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return IOError{IOFailure(path.string(), "openBinaryFile", errno)};
  std::string content;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Keeps the read's error number, which close might replace.
      int err = errno;
      ::close(fd);
      return IOError{IOFailure(path.string(), "hGetContents", err)};
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

} // namespace

std::variant<IOError, InexplicableDecodingError, VersionedHeader> readVersionedHeader(const std::filesystem::path& path) {
  auto content = readWholeFile(path);
  // An unreadable file stays distinct from one that was read but does not decode, so callers can
  // treat the two differently.
  if (auto* e = std::get_if<IOError>(&content)) return *e;
  const std::string& bytes = std::get<std::string>(content);
  try {
    Decoder decoder(bytes);
    VersionedHeader header;
    // The version precedes the payload in the encoding; swapping these calls would misread the
    // file.
    header.version = decoder.getText();
    header.payload = decoder.getBytes();
    return header;
  } catch (const DecodeError& e) {
    return InexplicableDecodingError{e.what()};
  }
}

} // namespace detail

} // namespace Torvane::Prelude
