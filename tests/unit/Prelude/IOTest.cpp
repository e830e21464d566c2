/*
 * Exercises the user folder lookup, file removal, program output, fatal errors and the ways of
 * writing files, against the real file system and process environment. The fixture gives each test
 * a fresh temporary folder, and the lookup test redirects TORVANE_PATH and HOME into it. Failures
 * are checked by exception type: IOFailure for the file system, FatalError for a stop with a
 * message, and DeveloperError for a header that breaks its declared size.
 */
#include "Torvane/Prelude/IO.hpp"
#include "Torvane/Prelude/IO/Batch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>

using namespace Torvane::Prelude;
namespace fs = std::filesystem;

namespace {

// Sets or unsets environment variables for one test and restores them.
class Environment {
public:
  // A null value unsets the variable, while "" leaves it set but empty; the folder lookup treats
  // the two differently.
  void set(const char* name, const char* value) {
    remember(name);
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~Environment() {
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

private:
  void remember(const char* name) {
    const char* v = std::getenv(name);
    // The value is copied at once, because the pointer from getenv may no longer be valid after
    // the setenv or unsetenv that follows.
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class IOFolders : public ::testing::Test {
protected:
  // The process id keeps test processes running at the same time apart. Tests within one process
  // reuse the path, so TearDown must empty it between them.
  fs::path dir = fs::temp_directory_path() / ("torvane-io-test-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(IOFolders, UserFolder) {
  Environment env;
  env.set("TORVANE_PATH", (dir / "x").c_str());
  env.set("HOME", "/nonexistent-home");
  // TORVANE_PATH wins over HOME, and the lookup creates the folder it returns.
  EXPECT_EQ(getTorvanePath(), dir / "x");
  EXPECT_TRUE(fs::is_directory(dir / "x"));
  EXPECT_EQ(getTorvanePath(), dir / "x"); // an existing folder is fine

  env.set("TORVANE_PATH", nullptr);
  env.set("HOME", dir.c_str());
  EXPECT_EQ(getTorvanePath(), dir / ".torvane");
  env.set("HOME", (dir.string() + "/").c_str());
  EXPECT_EQ(getTorvanePath(), dir / ".torvane");

  // Only the last folder of the path is created. With its parent absent the lookup fails and
  // leaves nothing behind.
  env.set("TORVANE_PATH", (dir / "missing" / "child").c_str());
  EXPECT_THROW(getTorvanePath(), IOFailure);
  EXPECT_FALSE(fs::exists(dir / "missing"));
  std::ofstream(dir / "file") << "x";
  env.set("TORVANE_PATH", (dir / "file").c_str());
  EXPECT_THROW(getTorvanePath(), IOFailure);

  // An empty TORVANE_PATH still counts as set: the result is the empty path, with no fall back to
  // HOME.
  env.set("TORVANE_PATH", "");
  EXPECT_EQ(getTorvanePath(), fs::path());

  env.set("TORVANE_PATH", nullptr);
  env.set("HOME", nullptr);
  // The failure message lists the names of the variables found, so this one must appear in it
  // while its value must not.
  env.set("TORVANE_SECRET_TEST_VARIABLE", "hidden-value");
  try {
    getTorvanePath();
    ADD_FAILURE();
  } catch (const FatalError& e) {
    std::string message = e.what();
    const std::string prefix =
        "Could not find home directory via path variable HOME. But could find environment variables: [";
    EXPECT_EQ(message.substr(0, prefix.size()), prefix);
    EXPECT_NE(message.find("\"TORVANE_SECRET_TEST_VARIABLE\""), std::string::npos);
    EXPECT_EQ(message.find("hidden-value"), std::string::npos);
    EXPECT_EQ(message.back(), ']');
  }
}

TEST_F(IOFolders, RemoveAndOutput) {
  fs::path file = dir / "f";
  std::ofstream(file) << "x";
  removeFileIfExists(file);
  EXPECT_FALSE(fs::exists(file));
  // Removing a file that is already gone is no error.
  removeFileIfExists(file);
  // The folder is empty, so std::filesystem::remove would delete it; the function under test has
  // to refuse.
  fs::create_directories(dir / "folder");
  EXPECT_THROW(removeFileIfExists(dir / "folder"), IOFailure);

  testing::internal::CaptureStdout();
  programOutput(Doc());
  programOutput(Doc("a\nb"));
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\na\nb\n");

  try {
    fatalError(Doc("stop") + line() + "here");
    ADD_FAILURE();
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "stop\nhere");
  }
}

// A file whose header is known only after the rest: the header comes
// first, and a failure while writing leaves the old file and no temporary.
TEST_F(IOFolders, AWriteWithALateHeader) {
  using Put = std::function<void(std::string_view)>;
  const fs::path file = dir / "f";
  // The 3 is the size reserved for the header. The callback puts the body pieces "de" and "f"
  // first and returns "abc", which lands in front of them.
  writeFileAtomically(file, 3, [](const Put& put) {
    put("de");
    put("f");
    return std::string("abc");
  });
  EXPECT_EQ(readFileBytes(file), "abcdef");

  EXPECT_THROW(writeFileAtomically(file, 3,
                                   [](const Put& put) -> std::string {
                                     put("xyz");
                                     throw std::runtime_error("stop");
                                   }),
               std::runtime_error);
  // A header of 2 bytes where 3 were reserved is refused, and the old contents stay.
  EXPECT_THROW(writeFileAtomically(file, 3,
                                   [](const Put& put) {
                                     put("xyz");
                                     return std::string("ab");
                                   }),
               DeveloperError);
  EXPECT_EQ(readFileBytes(file), "abcdef");
  // Counts the folder's entries: only "f" may be left after the two failed writes.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// Files written without their own sync are whole and in place at once; one
// sync of the folder's files then names the first file it could not write.
// A name already taken (a file, a link) is replaced, never written through.
TEST_F(IOFolders, FilesSyncedTogether) {
  std::vector<std::string> names;
  // The link points at a file that does not exist, so a write that followed it would create
  // "outside".
  fs::create_symlink(dir / "outside", dir / "q3");
  for (int k = 0; k < 40; ++k) {
    names.push_back("q" + std::to_string(k));
    writePiecesIntoPrivateFolder(dir / names.back(), {"head ", std::to_string(k)});
  }
  writePiecesIntoPrivateFolder(dir / "q5", {"again"});
  EXPECT_EQ(readFileBytes(dir / "q7"), "head 7");
  EXPECT_EQ(readFileBytes(dir / "q5"), "again");
  EXPECT_FALSE(fs::is_symlink(dir / "q3"));
  EXPECT_FALSE(fs::exists(dir / "outside"));
  EXPECT_THROW(writePiecesIntoPrivateFolder(dir / "missing-folder" / "q", {"x"}), IOFailure);
  // A link to an existing file among the names does not make the sync fail.
  fs::create_symlink(dir / "q0", dir / "link");
  names.push_back("link");
  EXPECT_NO_THROW(syncFolderFiles(dir, names));
  // The absent name sits between good ones, so the sync has to report it by its full path although
  // its neighbours are fine.
  names.insert(names.begin() + 5, "missing");
  try {
    syncFolderFiles(dir, names);
    ADD_FAILURE();
  } catch (const IOFailure& e) {
    EXPECT_NE(std::string(e.what()).find((dir / "missing").string()), std::string::npos) << e.what();
  }
}

} // namespace
