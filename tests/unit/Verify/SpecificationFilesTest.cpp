// The specification cache index: its JSON text, its reader's checks, and the
// files of a verification folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/IO.hpp"
#include "Torvane/Prelude/IO/FolderLock.hpp"
#include "Torvane/Resource.hpp"
#include "Torvane/Verify/Specification/Core.hpp"
#include "Torvane/Verify/Specification/IO.hpp"

namespace {

namespace fs = std::filesystem;
using namespace Torvane::Verify::Specification;
using Torvane::Prelude::Json;
using Torvane::Verify::Core::PropertyAddress;

// Checks the cache index and the folder that holds it, from JSON text up to installing a new
// compilation over an old one. The index built here, with a single property p and a property q
// split into two indexed parts, is the common input: it is encoded and decoded, it decides which
// file names belong to a compilation, and it plays the earlier compilation when a new one is
// installed. Tests that touch the disk work in a temporary folder made afresh for each of them and
// judge the outcome by what is left there. The query file hasher is tested apart from the folder,
// against a plain hash of the same bytes.
Core::SpecificationCacheIndex exampleIndex() {
  Core::SpecificationCacheIndex index;
  index.resourcesIntegrityInfo.specificationSummary = {"specification", "spec.trv", 42};
  index.resourcesIntegrityInfo.networkSummaries = {{"f", "f.onnx", 7}};
  index.properties.push_back({"p", Core::MultiProperty<Core::Unit>::single({"p", {}}, {})});
  index.properties.push_back(
      {"q", Core::MultiProperty<Core::Unit>::multi({Core::MultiProperty<Core::Unit>::single({"q", {0}}, {}),
                                                    Core::MultiProperty<Core::Unit>::single({"q", {1}}, {})})});
  return index;
}

TEST(SpecificationCacheIndex, WrittenLayout) {
  const std::string text = Torvane::Prelude::encodePrettyJson(Core::specificationCacheIndexToJson(exampleIndex()));
  // The whole text is compared, so member order, indentation and the form of empty values are all
  // fixed. The parameter summaries, left unset, appear as an empty object, while the unset dataset
  // summaries appear as an empty array; the empty array closing each single property is its Unit
  // payload.
  const std::string expected = R"({
  "resourcesIntegrityInfo": {
    "specificationSummary": {
      "name": "specification",
      "filePath": "spec.trv",
      "fileHash": 42
    },
    "parameterSummaries": {},
    "networkSummaries": [
      {
        "name": "f",
        "filePath": "f.onnx",
        "fileHash": 7
      }
    ],
    "datasetSummaries": []
  },
  "properties": [
    [
      "p",
      {
        "tag": "SingleProperty",
        "contents": [
          {
            "propertyName": "p",
            "propertyIndices": []
          },
          []
        ]
      }
    ],
    [
      "q",
      {
        "tag": "MultiProperty",
        "contents": [
          {
            "tag": "SingleProperty",
            "contents": [
              {
                "propertyName": "q",
                "propertyIndices": [
                  0
                ]
              },
              []
            ]
          },
          {
            "tag": "SingleProperty",
            "contents": [
              {
                "propertyName": "q",
                "propertyIndices": [
                  1
                ]
              },
              []
            ]
          }
        ]
      }
    ]
  ]
})";
  EXPECT_EQ(text, expected);
  // Reading it back gives the same text again.
  const auto again = Core::specificationCacheIndexFromJson(Torvane::Prelude::parseJson(text));
  EXPECT_EQ(Torvane::Prelude::encodePrettyJson(Core::specificationCacheIndexToJson(again)), text);
  ASSERT_EQ(again.properties.size(), 2u);
  // The addresses of a split property come out in the order of its parts, so the second one is q
  // with index 1.
  const auto addresses = Core::multiPropertyAddresses(again.properties[1].second);
  ASSERT_EQ(addresses.size(), 2u);
  EXPECT_EQ(addresses[1].propertyIndices, std::vector<std::int64_t>{1});
}

// The reasons of failures a user can provoke with an edited index.
TEST(SpecificationCacheIndex, DecodeFailures) {
  const std::string info = R"({"specificationSummary": {"name": "s", "filePath": "s.trv", "fileHash": 1},
    "networkSummaries": [], "datasetSummaries": [], "parameterSummaries": {}})";
  // Decodes an index whose properties are the given raw JSON. The result is "decoded" on success,
  // the location and reason joined by a colon when the error carries a location, and the bare
  // message otherwise.
  auto reason = [&](const std::string& properties) -> std::string {
    try {
      Core::specificationCacheIndexFromJson(
          Torvane::Prelude::parseJson(R"({"resourcesIntegrityInfo": )" + info + R"(, "properties": )" + properties + "}"));
    } catch (const Torvane::Prelude::JsonLocatedError& e) {
      return e.location() + ": " + e.reason();
    } catch (const Torvane::Prelude::JsonDecodeError& e) {
      return e.what();
    }
    return "decoded";
  };
  const std::string addr = R"({"propertyName": "p", "propertyIndices": []})";
  // Any payload of a single property is accepted.
  EXPECT_EQ(reason(R"([["p", {"tag": "SingleProperty", "contents": [)" + addr + ", null]}]]"), "decoded");
  EXPECT_EQ(reason(R"([["p", {"tag": "MultiProperty", "contents": []}]])"), "decoded");
  // The contents hold the address but no payload. The location reads as the first property, the
  // second item of its name and tree pair, then that item's contents.
  EXPECT_EQ(reason(R"([["p", {"tag": "SingleProperty", "contents": [)" + addr + "]}]]"),
            "$.properties[0][1].contents: parsing Torvane.Verify.Specification.MultiProperty(SingleProperty) failed, "
            "expected Array of length 2, but encountered Array of length 1");
  // Tags are matched with regard to case.
  EXPECT_EQ(reason(R"([["p", {"tag": "singleProperty", "contents": []}]])").find("but found tag \"singleProperty\"") !=
                std::string::npos,
            true);
  // Searching backwards from position 0 makes this a test of how the message starts. Each
  // contents[0] goes one level down: from the outer tree to the inner one, from there to the
  // single property, and from that to its address, which lacks its indices.
  EXPECT_EQ(reason(R"([["p", {"tag": "MultiProperty", "contents": [{"tag": "MultiProperty", "contents": [{"tag": "SingleProperty", "contents": [{"propertyName": "p"}, []]}]}]}]])")
                .rfind("$.properties[0][1].contents[0].contents[0].contents[0]", 0),
            0u);
  // A name that would leave the folder is refused when read.
  EXPECT_NE(reason(R"([["p", {"tag": "SingleProperty", "contents": [{"propertyName": "../x", "propertyIndices": []}, []]}]])"),
            "decoded");
  // A failure inside the resource record is located from the index's root.
  try {
    Core::specificationCacheIndexFromJson(
        Torvane::Prelude::parseJson(R"({"resourcesIntegrityInfo": {"specificationSummary": 1}, "properties": []})"));
    ADD_FAILURE() << "decoded";
  } catch (const Torvane::Prelude::JsonLocatedError& e) {
    EXPECT_EQ(e.location(), "$.resourcesIntegrityInfo.specificationSummary");
  }
  // Deep nesting is refused, not followed.
  std::string deep;
  // The brackets balance and the innermost list is empty, a form accepted above, so nothing but
  // the depth is left to refuse.
  for (int i = 0; i < 5000; ++i) deep += R"({"tag": "MultiProperty", "contents": [)";
  for (int i = 0; i < 5000; ++i) deep += "]}";
  EXPECT_NE(reason("[[\"p\", " + deep + "]]").find("nested more than"), std::string::npos);
  // A top-level array is not an index.
  try {
    Core::specificationCacheIndexFromJson(Torvane::Prelude::parseJson("[]"));
    FAIL();
  } catch (const Torvane::Prelude::JsonDecodeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "parsing Torvane.Verify.Specification.SpecificationCacheIndex(SpecificationCacheIndex) failed, expected "
              "Object, but encountered Array");
  }
}

// Gives each test an empty folder of its own. The process id in the name keeps test processes
// running at the same time apart, while tests within one process reuse the same path one after
// another. Clearing it before as well as after means that remains of an interrupted run cannot
// affect a test.
class FolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("torvane-verify-test-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  // Creates the file or replaces its content. The stream is a temporary, so it is closed, and the
  // text written out, before the next statement runs. Parent folders are not created.
  void touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }
  fs::path folder;
};

TEST_F(FolderTest, NamesAndResults) {
  EXPECT_EQ(IO::propertyPlanFileName("out", {"p", {2, 0}}).string(), "out/p!2!0.trv-plan");
  EXPECT_EQ(IO::propertyResultFileName("out", {"p", {2, 0}}).string(), "out/p!2!0.trv-result");
  // A trailing slash on the folder does not end up doubled in the path.
  EXPECT_EQ(IO::specificationCacheIndexFileName("out/").string(), "out/.trv-cache-index");
  // A property name becomes part of a file name, so one that is a path step is refused.
  EXPECT_THROW(IO::propertyPlanFileName("out", {"..", {}}), Torvane::Prelude::RunFailure);

  EXPECT_FALSE(IO::isValidQueryFolder(folder));
  // A folder bearing the index's name does not make the query folder valid; it takes a file. The
  // empty file created further down is enough, so the check does not look at the content.
  fs::create_directory(IO::specificationCacheIndexFileName(folder));
  EXPECT_FALSE(IO::isValidQueryFolder(folder));
  fs::remove(IO::specificationCacheIndexFileName(folder));
  touch(IO::specificationCacheIndexFileName(folder), "");
  EXPECT_TRUE(IO::isValidQueryFolder(folder));

  IO::writePropertyResult(folder, {"p", {}}, true);
  EXPECT_TRUE(IO::readPropertyResult(folder, {"p", {}}));
  // The reader accepts a line break after the word, but it wants the capitalised spelling: the
  // lower-case "true" below raises an error instead of counting as either result.
  touch(IO::propertyResultFileName(folder, {"p", {}}), "False\n");
  EXPECT_FALSE(IO::readPropertyResult(folder, {"p", {}}));
  touch(IO::propertyResultFileName(folder, {"p", {}}), "true");
  EXPECT_THROW(IO::readPropertyResult(folder, {"p", {}}), Torvane::Prelude::RunFailure);
}

TEST_F(FolderTest, AssignmentFilesAreIdxDoubles) {
  IO::writeAssignmentFiles(folder, {"p", {1}}, {{"x", {2, 3}, {1, 2, 3, 4, 5, 6}}, {"y", {}, {0.5}}});
  const std::string x = Torvane::Prelude::readFileBytes(folder / "p!1-assignments" / "x");
  // Four leading bytes, four for each of the two dimensions and eight for each of the six doubles:
  // 4 + 8 + 48 = 60. The check is fatal because the next line needs at least the first four.
  ASSERT_EQ(x.size(), 4u + 8u + 6u * 8u);
  // Two zero bytes, the type code for doubles and the number of dimensions, here 2. The length is
  // passed explicitly because a plain literal would end at the first zero byte.
  EXPECT_EQ(x.substr(0, 4), std::string("\0\0\x0E\x02", 4));
  const std::string y = Torvane::Prelude::readFileBytes(folder / "p!1-assignments" / "y");
  // With no dimensions there are no sizes, so the one value follows the four leading bytes
  // directly. 0.5 is 3F E0 and six zero bytes with the most significant byte first, which makes 12
  // bytes in all.
  EXPECT_EQ(y, std::string("\0\0\x0E\x00\x3F\xE0\0\0\0\0\0\0", 12));
}

// What an earlier index lists, and nothing that merely has a fitting name.
TEST_F(FolderTest, ListedEntries) {
  auto index = exampleIndex();
  for (const char* name : {"p-query1.txt", "p-query12.txt", "q!1-query3.txt", "p-queryx.txt", "notes.txt"})
    touch(folder / name);
  // Without a record of its files, the query files are those named after
  // its properties.
  const std::set<std::string> legacy = IO::listedEntries(folder, index);
  EXPECT_EQ(legacy, (std::set<std::string>{"p.trv-plan", "p.trv-result", "p-assignments", "p-query1.txt",
                                           "p-query12.txt", "q!0.trv-plan", "q!0.trv-result", "q!0-assignments",
                                           "q!1.trv-plan", "q!1.trv-result", "q!1-assignments", "q!1-query3.txt"}));
  // With the record, exactly the recorded ones.
  index.compiledFileHashes = Core::CompiledFileHashes{{"p.trv-plan", 1}, {"p-query1.txt", 2}, {"notes.txt", 3}};
  const std::set<std::string> recorded = IO::listedEntries(folder, index);
  EXPECT_TRUE(recorded.contains("p-query1.txt"));
  EXPECT_FALSE(recorded.contains("p-query12.txt"));
  EXPECT_FALSE(recorded.contains("notes.txt"));
}

// The record of the compiled files: written after the properties, read back,
// absent from an older index, and only names in the folder.
TEST(SpecificationCacheIndex, CompiledFileHashes) {
  auto index = exampleIndex();
  index.compiledFileHashes = Core::CompiledFileHashes{{"p.trv-plan", -5}, {"p-query1.txt", 9}};
  const std::string text = Torvane::Prelude::encodePrettyJson(Core::specificationCacheIndexToJson(index));
  // Hashes are signed, so a negative one must survive. The plan comes before the query file
  // although "-" sorts before "." in byte order, so sorting these names upwards would break the
  // layout.
  EXPECT_NE(text.find("  ],\n  \"compiledFileHashes\": {\n    \"p.trv-plan\": -5,\n    \"p-query1.txt\": 9\n  }\n}"),
            std::string::npos)
      << text;
  const auto again = Core::specificationCacheIndexFromJson(Torvane::Prelude::parseJson(text));
  EXPECT_EQ(again.compiledFileHashes, index.compiledFileHashes);
  EXPECT_FALSE(Core::specificationCacheIndexFromJson(
                   Torvane::Prelude::parseJson(Torvane::Prelude::encodePrettyJson(
                       Core::specificationCacheIndexToJson(exampleIndex()))))
                   .compiledFileHashes);
  // Cuts the text just before the record, which is the last member, and puts the given JSON in its
  // place. The closing brace is added because the cut removed the one that ended the index.
  auto withHashes = [&](const std::string& hashes) {
    std::string edited = text;
    const auto at = edited.find("\"compiledFileHashes\"");
    edited = edited.substr(0, at) + "\"compiledFileHashes\": " + hashes + "}";
    return Core::specificationCacheIndexFromJson(Torvane::Prelude::parseJson(edited));
  };
  EXPECT_THROW(withHashes(R"({"../p.trv-plan": 1})"), Torvane::Prelude::JsonDecodeError);
  EXPECT_THROW(withHashes(R"({"p.trv-plan": 1.5})"), Torvane::Prelude::JsonDecodeError);
  EXPECT_THROW(withHashes("[]"), Torvane::Prelude::JsonDecodeError);
}

// The hasher of a property's query files gives `Resource::hashBytes` of
// every file (header, then text) in a sequence, whatever the previous file
// shared with it: nothing, a beginning ending before, on or after a
// checkpoint, everything, the same bytes through other runs or from another
// pool, everything but the header, or a beginning of a file of another
// length.
TEST(QueryFileHasher, AgreesWithTheHashOfTheBytes) {
  using Torvane::Verify::QueryFormat::Core::QueryText;
  constexpr std::size_t block = IO::QueryFileHasher::checkpointBytes;
  // The extra 100 bytes make the text end partway through a block. The fill uses lower-case
  // letters only, so a '#' put anywhere differs from the byte it replaces.
  std::string base(3 * block + 100, 'a');
  for (std::size_t i = 0; i < base.size(); ++i) base[i] = static_cast<char>('a' + (i * 7) % 26);
  const std::size_t n = base.size();
  // One pool for most texts: the base text, then a '#', then an 'x'.
  const auto pool = std::make_shared<const std::string>(base + "#x");
  const std::size_t hashAt = n, xAt = n + 1;
  auto text = [&](std::vector<QueryText::Run> runs) {
    // Edits at either end produce an empty run: a change at 0 gives the run from 0 to 0, and a
    // change at n - 1 gives the one from n to n. These are dropped before the text is built.
    std::erase_if(runs, [](const QueryText::Run& r) { return r.begin == r.end; });
    return QueryText{pool, std::move(runs)};
  };
  // Replaces one byte with '#' and keeps the length. A change at 5 gives bytes 0 to 4, the '#'
  // from the end of the pool, then everything from byte 6 on.
  auto changedAt = [&](std::size_t at) { return text({{0, at}, {hashAt, hashAt + 1}, {at + 1, n}}); };
  const QueryText whole = text({{0, n}});
  const std::string header = "; header\n";
  // As long as the first header, so the text starts at the same offset and only the header's
  // content tells the two files apart.
  const std::string other = "; other!\n";
  // The order is part of the test, since every file is hashed after the one above it; moving a
  // line changes which beginning is shared. For example, the change at 2 * block + 5 followed by
  // the one at 2 * block leaves exactly 2 * block bytes of text in common, and the next file
  // shares one byte less.
  const std::vector<std::pair<std::string, QueryText>> files = {
      {header, whole},
      {header, changedAt(n - 1)},
      {header, changedAt(2 * block + 5)},
      {header, changedAt(2 * block)},
      {header, changedAt(2 * block - 1)},
      {header, whole},
      {header, text({{0, block + 3}, {block + 3, n}})},
      {header, QueryText::whole(base)},
      {header, whole},
      {other, whole},
      {header, whole},
      {header, changedAt(0)},
      {header, text({{0, 2 * block}})},
      {header, text({{0, block}, {hashAt, hashAt + 1}, {block + 1, 2 * block}})},
      {header, text({{0, n}, {xAt, xAt + 1}})},
      {"", text({{0, n}, {xAt, xAt + 1}})},
      {header, text({{0, 10}})},
      {header, text({})},
      {header, whole}};
  // One hasher serves the whole sequence. A fresh one for each file would have no previous file to
  // share with, and the cases would lose their meaning.
  IO::QueryFileHasher hasher;
  for (std::size_t k = 0; k < files.size(); ++k) {
    const auto& [h, t] = files[k];
    EXPECT_EQ(hasher.hash(h, t), Torvane::Resource::hashBytes(h + t.str())) << "file " << k;
  }
}

// A new compilation takes the place of what the earlier index listed, and
// of nothing else.
TEST_F(FolderTest, InstallReplacesTheListedCompilation) {
  auto earlier = exampleIndex();
  // Written without a record of compiled files, so the old query files are recognised by name when
  // the new compilation is installed.
  IO::writeSpecificationCache(folder, earlier);
  for (const char* name : {"p.trv-plan", "p.trv-result", "p-query1.txt", "q!0.trv-plan", "q!1.trv-result",
                           "q!1-query3.txt", "notes.txt", "r.trv-plan"})
    touch(folder / name);
  fs::create_directories(folder / "q!0-assignments");
  touch(folder / "q!0-assignments" / "x");
  touch(folder / ".trv-tmp-aB3dE6");
  IO::removeStaleTemporaryFiles(folder);
  {
    IO::CompilationStaging staging(folder);
    touch(staging.path() / "p.trv-plan", "new");
    Core::SpecificationCacheIndex next;
    next.properties.push_back({"p", Core::MultiProperty<Core::Unit>::single({"p", {}}, {})});
    next.compiledFileHashes = Core::CompiledFileHashes{{"p.trv-plan", 0}};
    staging.install(next);
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // The old result, query files and assignment folder are gone although the new index has nothing
  // to put in their place. The plan of r stays, since no index lists r, however much its name
  // looks like a compiled file. The leftover temporary file was removed by the call before
  // staging.
  EXPECT_EQ(left, (std::vector<std::string>{".trv-cache-index", "notes.txt", "p.trv-plan", "r.trv-plan"}));
  EXPECT_EQ(Torvane::Prelude::readFileBytes(folder / "p.trv-plan"), "new");
}

// An entry the new compilation would replace that no earlier index lists
// stops the install before anything changes.
TEST_F(FolderTest, InstallRefusesUnlistedEntries) {
  // No index is written here, so nothing accounts for this result. Only a plan is staged below,
  // yet the result is in the way all the same, because it bears a name belonging to the new
  // index's property p.
  touch(folder / "p.trv-result", "True");
  std::string err;
  {
    IO::CompilationStaging staging(folder);
    touch(staging.path() / "p.trv-plan");
    Core::SpecificationCacheIndex next;
    next.properties.push_back({"p", Core::MultiProperty<Core::Unit>::single({"p", {}}, {})});
    try {
      staging.install(next);
      ADD_FAILURE() << "nothing raised";
    } catch (const Torvane::Prelude::RunFailure& e) {
      err = e.text() + "\n";
    }
  }
  EXPECT_NE(err.find("which this compilation would replace:\n  p.trv-result\n"), std::string::npos) << err;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
  // The staged plan was not moved in, no index was written and the staging folder is gone.
  EXPECT_EQ(left, std::vector<std::string>{"p.trv-result"});
}

// A planted link in place of a file or folder the run writes is replaced;
// what it named is untouched.
TEST_F(FolderTest, LinksAreReplacedNotFollowed) {
  const fs::path outside = folder / "outside";
  fs::create_directories(outside / "folder");
  touch(outside / "victim", "victim");
  const fs::path out = folder / "out";
  fs::create_directories(out);
  fs::create_symlink(outside / "victim", out / "p.trv-result");
  fs::create_symlink(outside / "folder", out / "p-assignments");
  IO::writePropertyResult(out, {"p", {}}, true);
  IO::writeAssignmentFiles(out, {"p", {}}, {{"x", {}, {1}}});
  // This has to be asked of the path itself; the regular-file check below would also follow a link
  // to its target.
  EXPECT_FALSE(fs::is_symlink(out / "p.trv-result"));
  EXPECT_FALSE(fs::is_symlink(out / "p-assignments"));
  EXPECT_TRUE(fs::is_regular_file(out / "p-assignments" / "x"));
  EXPECT_EQ(Torvane::Prelude::readFileBytes(outside / "victim"), "victim");
  // An assignment file written through the link would have landed here.
  EXPECT_TRUE(fs::is_empty(outside / "folder"));
  // A linked assignments folder is removed as a link.
  fs::remove_all(out / "p-assignments");
  fs::create_symlink(outside / "folder", out / "p-assignments");
  touch(outside / "folder" / "kept");
  IO::removeAssignmentFiles(out, {"p", {}});
  // Looks at the link itself. Asking about the plain path would follow it and describe the folder
  // outside.
  EXPECT_FALSE(fs::exists(fs::symlink_status(out / "p-assignments")));
  EXPECT_TRUE(fs::exists(outside / "folder" / "kept"));
}

// A lock asked again by its holder is shared; the last release removes the
// lock file; a planted link in its place is replaced.
TEST_F(FolderTest, FolderLock) {
  using Torvane::Prelude::FolderAccess;
  using Torvane::Prelude::FolderLock;
  const fs::path lockFile = folder / ".trv-lock";
  touch(folder / "victim", "victim");
  fs::create_symlink(folder / "victim", lockFile);
  {
    FolderLock outer(folder, FolderAccess::Exclusive);
    // Without following links, this shows that the planted link was replaced; followed, it would
    // also hold for the victim file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lockFile)));
    {
      // While the outer lock is held exclusively, its holder may take it again in either mode.
      // Releasing these two leaves the lock file in place, because the outer lock still counts.
      FolderLock inner(folder, FolderAccess::Exclusive);
      FolderLock reader(folder, FolderAccess::Shared);
    }
    EXPECT_TRUE(fs::exists(lockFile));
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(lockFile)));
  EXPECT_EQ(Torvane::Prelude::readFileBytes(folder / "victim"), "victim");
  {
    FolderLock a(folder, FolderAccess::Shared);
    // Sharing does not extend to a stronger mode: a holder with shared access that asks for
    // exclusive access gets an error. The failed request leaves no claim behind, since the file is
    // gone once the shared lock is released.
    EXPECT_THROW(FolderLock(folder, FolderAccess::Exclusive), Torvane::Prelude::DeveloperError);
  }
  EXPECT_FALSE(fs::exists(lockFile));
}

TEST_F(FolderTest, ReaderMessages) {
  touch(folder / ".trv-cache-index", "{} trailing");
  std::string text;
  try {
    IO::readSpecificationCacheIndex(IO::specificationCacheIndexFileName(folder));
    FAIL();
  } catch (const Torvane::Prelude::RunFailure& e) {
    EXPECT_EQ(e.status(), 1);
    EXPECT_EQ(e.stream(), Torvane::Prelude::RunFailure::Stream::StandardError);
    text = e.text();
  }
  // Compared in full, down to the space after the final full stop, so any change to the wording
  // must be made here too.
  EXPECT_EQ(text, "Unabled to decode the verification cache from file '" + (folder / ".trv-cache-index").string() + "'. ");
  try {
    // The parent folder does not exist, so the index cannot be written. Only the start of the
    // message is compared; the detail after "error: " is left open.
    IO::writeSpecificationCache(folder / "missing", exampleIndex());
    FAIL();
  } catch (const Torvane::Prelude::RunFailure& e) {
    EXPECT_EQ(e.status(), 1);
    text = e.text();
  }
  EXPECT_EQ(text.rfind(
                "Unable to write the verification plan to file '" + (folder / "missing" / ".trv-cache-index").string() +
                    "'\n  error: ",
                0),
            0u);
}

} // namespace
