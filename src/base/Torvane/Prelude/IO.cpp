#include "Torvane/Prelude/IO.hpp"
#include "Torvane/Prelude/IO/Batch.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Torvane/Prelude/Show.hpp"

extern char** environ;

namespace Torvane::Prelude {

namespace {

std::optional<std::string> lookupEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::vector<Shown> environmentNames() {
  std::vector<Shown> names;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view e(*entry);
    names.push_back(showString(e.substr(0, e.find('='))));
  }
  return names;
}

// The permission bits the replaced regular file keeps, or those a newly
// created file (or one replacing a link) gets: 0666 less the umask.
mode_t permissionsFor(const std::filesystem::path& target) {
  struct stat status {};
  if (::lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return status.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

} // namespace

std::filesystem::path getTorvanePath() {
  std::string path;
  if (auto torvanePath = lookupEnv("TORVANE_PATH")) {
    path = *torvanePath;
  } else if (auto home = lookupEnv("HOME")) {
    path = *home;
    if (!path.empty() && path.back() != '/') path += '/';
    path += ".torvane";
  } else {
    throw FatalError("Could not find home directory via path variable HOME. But could find environment variables: " +
                     showList(environmentNames()).str());
  }
  if (!path.empty() && ::mkdir(path.c_str(), 0777) != 0) {
    int err = errno;
    struct stat st;
    if (!(err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      throw IOFailure(path, "createDirectory", err);
  }
  return path;
}

void fatalError(const Doc& doc) { throw FatalError(layoutAsText(doc)); }

void programOutput(const Doc& doc) {
  std::string text = layoutAsText(doc);
  text += '\n';
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    throw IOFailure("<stdout>", "hPutStr", errno);
}

void withInputFile(const std::filesystem::path& path, const std::function<void(int, std::uintmax_t)>& use) {
  // Non-blocking, so opening a named pipe without a writer cannot hang; the
  // kind of file is checked before anything is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw IOFailure(path.string(), "openBinaryFile", errno);
  // Closed however the reading ends, a callback's exception included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw IOFailure(path.string(), "openBinaryFile", errno);
  // A device, pipe or socket may never end (a link to /dev/zero); only
  // regular files are read.
  if (!S_ISREG(status.st_mode)) throw IOFailure(path.string(), "openBinaryFile", EISDIR, "not a regular file");
  use(fd, static_cast<std::uintmax_t>(status.st_size));
}

void readFileInPieces(const std::filesystem::path& path, std::optional<std::uintmax_t> limit,
                      const std::function<void(std::uintmax_t)>& start,
                      const std::function<void(std::string_view)>& piece) {
  withInputFile(path, [&](int fd, std::uintmax_t size) {
    auto fail = [&](std::string_view operation, int errorNumber, std::optional<std::string> reason) {
      if (reason) throw IOFailure(path.string(), std::string(operation), errorNumber, *reason);
      throw IOFailure(path.string(), std::string(operation), errorNumber);
    };
    const std::string tooLarge = limit ? "larger than the limit of " + std::to_string(*limit) + " bytes" : "";
    if (limit && size > *limit) fail("openBinaryFile", ENOMEM, tooLarge);
    start(size);
    std::uintmax_t total = 0;
    std::vector<char> buffer(std::size_t{1} << 18);
    for (;;) {
      ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("hGetContents", errno, std::nullopt);
      }
      // The file may grow while it is read.
      total += static_cast<std::uintmax_t>(n);
      if (limit && total > *limit) fail("hGetContents", ENOMEM, tooLarge);
      piece(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
  });
}

std::string readFileBytes(const std::filesystem::path& path) {
  std::string content;
  readFileInPieces(
      path, maxInputFileBytes, [&](std::uintmax_t size) { content.reserve(static_cast<std::size_t>(size)); },
      [&](std::string_view bytes) { content.append(bytes); });
  return content;
}

namespace {

// Writes all of `content` to `fd` (at `offset` when given, else at the
// file's position); the error number of a failed write, 0 when none failed.
int writeAll(int fd, std::string_view content, std::optional<off_t> offset) {
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n =
        offset ? ::pwrite(fd, content.data() + written, content.size() - written, *offset + static_cast<off_t>(written))
               : ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

using ContentWriter = std::function<std::string(const std::function<void(std::string_view)>&)>;

// A path that names a device, a pipe or a socket (`/dev/null`, `/dev/stdout`
// of a run whose output is piped, a FIFO), directly or through links.
bool namesSpecialFile(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

// Writes the content into such a file as opening it for writing would:
// there is no file to replace, and a rename would put a regular file in
// the place of the device or pipe. The header, when there is one, is
// written first, so the rest is held until it is known.
void writeIntoSpecialFile(const std::filesystem::path& path, std::size_t headerSize, const ContentWriter& writeContent,
                          const AtomicWriteOperations& operations) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw IOFailure(path.string(), std::string(operations.open), errno);
  int error = 0;
  std::string rest;
  std::string header;
  try {
    header = writeContent([&](std::string_view piece) {
      if (headerSize > 0) rest.append(piece);
      else if (!error) error = writeAll(fd, piece, std::nullopt);
    });
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (header.size() != headerSize) {
    ::close(fd);
    throw DeveloperError("an atomic write's header is not of the size reserved for it");
  }
  if (!error) error = writeAll(fd, header, std::nullopt);
  if (!error) error = writeAll(fd, rest, std::nullopt);
  if (error) {
    ::close(fd);
    throw IOFailure(path.string(), std::string(operations.write), error);
  }
  if (::close(fd) != 0) throw IOFailure(path.string(), std::string(operations.close), errno);
}

// The data reach the disk (fsync) before the file takes its name.
// `writeContent(put)` hands the file's bytes to `put`; with `headerSize`
// above zero, the bytes it hands over start after that many bytes, and it
// returns the header, written at the start last.
void writeAtomically(const std::filesystem::path& path, std::size_t headerSize, const ContentWriter& writeContent,
                     const AtomicWriteOperations& operations, LinkPolicy links) {
  // An output the user named that is a device or a pipe is written into
  // (the system's own files replace whatever stands at their names).
  if (links == LinkPolicy::FollowLink && namesSpecialFile(path)) {
    writeIntoSpecialFile(path, headerSize, writeContent, operations);
    return;
  }
  std::filesystem::path target = path;
  std::error_code error;
  if (links == LinkPolicy::FollowLink &&
      std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) {
    std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
    if (!error) target = resolved;
  }
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // A fresh name for every write (mkostemp creates it exclusively), so two
  // runs writing at once never write into each other's temporary file. The
  // name does not repeat the target's: a target whose name is as long as
  // the file system allows still gets a temporary file.
  std::string temporary = (folder / std::string(temporaryFileTemplate)).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw IOFailure(path.string(), std::string(operations.open), errno);

  bool removed = false;
  auto fail = [&](std::string_view operation, int errorNumber, bool open) {
    if (open) ::close(fd);
    ::unlink(temporary.c_str());
    removed = true;
    throw IOFailure(path.string(), std::string(operation), errorNumber);
  };
  auto writeAt = [&](std::string_view content, std::optional<off_t> offset) {
    if (const int error = writeAll(fd, content, offset)) fail(operations.write, error, true);
  };
  if (::fchmod(fd, permissionsFor(target)) != 0) fail(operations.open, errno, true);
  if (headerSize > 0 && ::lseek(fd, static_cast<off_t>(headerSize), SEEK_SET) < 0) fail(operations.write, errno, true);
  std::string header;
  try {
    header = writeContent([&](std::string_view piece) { writeAt(piece, std::nullopt); });
  } catch (...) {
    if (!removed) {
      ::close(fd);
      ::unlink(temporary.c_str());
    }
    throw;
  }
  if (header.size() != headerSize) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw DeveloperError("an atomic write's header is not of the size reserved for it");
  }
  writeAt(header, off_t{0});
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) fail(operations.flush, errno, true);
  if (::close(fd) != 0) fail(operations.close, errno, false);
  // rename replaces a symbolic link at the target by the new file; the
  // file the link named is left alone.
  if (::rename(temporary.c_str(), target.c_str()) != 0) fail(operations.rename, errno, false);
}

// The whole content at once.
void writeAtomically(const std::filesystem::path& path, std::string_view content, const AtomicWriteOperations& operations,
                     LinkPolicy links) {
  writeAtomically(
      path, 0,
      [&](const std::function<void(std::string_view)>& put) {
        put(content);
        return std::string();
      },
      operations, links);
}

} // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                         const AtomicWriteOperations& operations, LinkPolicy links) {
  writeAtomically(path, content, operations, links);
}

void writeFileAtomically(const std::filesystem::path& path, std::size_t headerSize,
                         const std::function<std::string(const std::function<void(std::string_view)>&)>& writeRest,
                         const AtomicWriteOperations& operations, LinkPolicy links) {
  writeAtomically(path, headerSize, writeRest, operations, links);
}

void writePiecesIntoPrivateFolder(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                                  const AtomicWriteOperations& operations) {
  // Created exclusively and never through a link: whatever stands at the
  // name (what a failed attempt of the same run left) is removed first.
  constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0 && errno == EEXIST) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw IOFailure(path.string(), std::string(operations.open), errno);
    fd = ::open(path.c_str(), flags, 0666);
  }
  if (fd < 0) throw IOFailure(path.string(), std::string(operations.open), errno);
  auto fail = [&](std::string_view operation, int errorNumber) {
    ::unlink(path.c_str());
    throw IOFailure(path.string(), std::string(operation), errorNumber);
  };
  for (std::string_view piece : pieces)
    if (const int error = writeAll(fd, piece, std::nullopt)) {
      ::close(fd);
      fail(operations.write, error);
    }
  // The disk starts on the data now, while the caller writes more; the
  // folder's later sync then waits for little. Advice only: a file system
  // that cannot start it early writes the data at that sync.
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (::close(fd) != 0) fail(operations.close, errno);
}

namespace {

// fsync of one file or folder; the error number of the first step that
// failed, 0 when none did. A symbolic link holds nothing to write.
int syncPath(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ELOOP ? 0 : errno;
  const int error = ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
  ::close(fd);
  return error;
}

} // namespace

void syncFolderFiles(const std::filesystem::path& folder, const std::vector<std::string>& names) {
  std::vector<std::filesystem::path> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(folder / name);
  // Each fsync waits for the disk: several at once let it take the files
  // together, as one sync of the whole file system would. The threads only
  // make system calls on the paths; the first failure (by position) is
  // reported.
  constexpr std::size_t maxThreads = 16;
  std::atomic<std::size_t> next{0};
  std::vector<int> errors(paths.size(), 0);
  auto work = [&]() noexcept {
    for (std::size_t i = next++; i < paths.size(); i = next++) errors[i] = syncPath(paths[i]);
  };
  std::vector<std::thread> running;
  for (std::size_t t = 1; t < std::min(maxThreads, paths.size()); ++t) {
    try {
      running.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads: the ones there (and this one) take the rest
    }
  }
  work();
  for (std::thread& t : running) t.join();
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (errors[i]) throw IOFailure(paths[i].string(), "hFlush", errors[i]);
  // The entries of the folder: the files' names.
  if (const int error = syncPath(folder)) throw IOFailure(folder.string(), "hFlush", error);
}

void removeFileIfExists(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw IOFailure(path.string(), "removeLink", errno);
}

} // namespace Torvane::Prelude
