/*
 * Locates and creates the user folder, ends the run with a laid-out message, prints documents and
 * deletes files. Failed system calls surface as IOFailure with their errno, while a missing home
 * folder is a FatalError.
 */
#include "Torvane/Prelude/IO.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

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
    // "HOME=/x" yields "HOME"; an entry without '=' is kept whole, since find then returns npos.
    names.push_back(showString(e.substr(0, e.find('='))));
  }
  return names;
}

} // namespace

std::filesystem::path getTorvanePath() {
  std::string path;
  if (auto torvanePath = lookupEnv("TORVANE_PATH")) {
    path = *torvanePath;
  } else if (auto home = lookupEnv("HOME")) {
    path = *home;
    // Both "/home/u" and "/home/u/" give "/home/u/.torvane"; an empty HOME gives the relative
    // ".torvane".
    if (!path.empty() && path.back() != '/') path += '/';
    path += ".torvane";
  } else {
    throw FatalError("Could not find home directory via path variable HOME. But could find environment variables: " +
                     showList(environmentNames()).str());
  }
  if (!path.empty() && ::mkdir(path.c_str(), 0777) != 0) {
    int err = errno;
    struct stat st;
    // Creating first and checking afterwards also accepts a folder that another process made
    // meanwhile. EEXIST alone is not enough, as the name may belong to a plain file.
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

void removeFileIfExists(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw IOFailure(path.string(), "removeLink", errno);
}

} // namespace Torvane::Prelude
