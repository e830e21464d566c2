// Integrity records: the file hash, checking files against a record, the
// messages, rebuilding the resources, and the JSON form of the records.
#include "Fixtures.hpp"

#include <fstream>
#include <sstream>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/IO.hpp"

namespace Torvane::Test::Resources {
namespace {

using namespace Torvane::Resource;
using Torvane::Prelude::Json;
using Torvane::Prelude::JsonLocatedError;
using IntegrityTest = ResourceTest;

// Pins exact hash values, because a record stores the hash as a number: a different algorithm or
// seed would make files that never changed compare as altered.
TEST(FileHash, PinnedValues) {
  // The hash is handled as a signed 64-bit integer. The value pinned for the empty input,
  // 12638153115695167455, lies above the signed maximum, so the cast wraps it by 2^64 to
  // -5808590958014384161.
  EXPECT_EQ(hashBytes("abc"), 3656933340885104084);
  // The empty file hashes to the seed of length 0.
  EXPECT_EQ(hashBytes(""), static_cast<std::int64_t>(12638153115695167455ULL));
}

// Ties the file path of the hash to the in-memory one: the number expected for a file holding abc
// is the one pinned for hashBytes("abc").
TEST_F(IntegrityTest, HashesFilesAsTheirBytes) {
  writeBytes(work_ / "abc", "abc");
  EXPECT_EQ(hashFileContents(path("abc")), 3656933340885104084);
  // Hashing itself throws when the file is not there. Turning that into a Missing status is the
  // work of checkResourceIntegrity.
  EXPECT_THROW(hashFileContents(path("missing")), Torvane::Prelude::IOFailure);
}

TEST_F(IntegrityTest, HashesLargeFilesInPiecesAsTheirBytes) {
  // Several pieces of the reader, the last one partial: the same hash as
  // the bytes hashed at once.
  std::string bytes(3 * (std::size_t{1} << 18) + 12345, '\0');
  // The pattern repeats after 251 bytes, and 2^18 leaves a remainder of 100 when divided by 251.
  // Neighbouring pieces of that length therefore start at different points of the pattern, so a
  // piece that is repeated, skipped or read out of order changes the bytes being hashed.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) % 251);
  writeBytes(work_ / "pieces", bytes);
  EXPECT_EQ(hashFileContents(path("pieces")), hashBytes(bytes));
  // Past the 256 MiB limit of the files the system parses (a sparse file:
  // no disk space is used): hashed, not refused.
  const fs::path large = work_ / "large";
  // resize_file works on an existing file only, so an empty one is created and closed first.
  std::ofstream(large).close();
  // One byte over maxInputFileBytes is the smallest size that shows the parsing limit does not
  // apply to hashing.
  fs::resize_file(large, Torvane::Prelude::maxInputFileBytes + 1);
  EXPECT_NO_THROW(hashFileContents(large.string()));
}

// Takes one record and then changes the file system around it. The record is never regenerated, so
// each status comes from comparing the file now at the recorded path with the hash taken at the
// start.
TEST_F(IntegrityTest, ChecksFilesAgainstTheirRecords) {
  writeBytes(work_ / "a", "first");
  // The record keeps the name and path as given, together with the hash of the contents at this
  // moment, here those of "first".
  const ResourceIntegrityInfo a = generateResourceIntegrityInfo("a", path("a"));
  EXPECT_EQ(a.name, "a");
  EXPECT_EQ(a.filePath, path("a"));
  EXPECT_EQ(checkResourceIntegrity(a), ResourceIntegrityStatus::Unchanged);
  writeBytes(work_ / "a", "changed");
  EXPECT_EQ(checkResourceIntegrity(a), ResourceIntegrityStatus::Altered);
  // Writing the old bytes back makes the file Unchanged again: the contents decide, not the fact
  // that the file was written in between.
  writeBytes(work_ / "a", "first");
  EXPECT_EQ(checkResourceIntegrity(a), ResourceIntegrityStatus::Unchanged);
  // The same bytes still exist under another name, but the check looks at the recorded path alone,
  // so a moved file counts as Missing.
  fs::rename(work_ / "a", work_ / "b");
  EXPECT_EQ(checkResourceIntegrity(a), ResourceIntegrityStatus::Missing);
  fs::create_directories(work_ / "a"); // a folder cannot be read
  EXPECT_EQ(checkResourceIntegrity(a), ResourceIntegrityStatus::Missing);
}

// When some files are missing and others altered, checkIntegrityOfResources returns just the
// missing ones. The test first produces an altered file, then removes another one while the
// alteration is still in place.
TEST_F(IntegrityTest, MissingFilesAreReportedBeforeAlteredOnes) {
  // Each file contains its own name, so the three have different contents.
  for (const char* f : {"spec.trv", "net.onnx", "d.idx"}) writeBytes(work_ / f, f);
  // The parameter "p" is a plain value with no file behind it, so the files to check are the
  // specification, the network and the dataset.
  const ResourcesIntegrityInfo record = generateResourcesIntegrityInfo(
      Resources{path("spec.trv"), {{"net", path("net.onnx")}}, {{"d", path("d.idx")}}, {{"p", "1"}}});
  // An empty optional means that the recorded files are present and unchanged.
  EXPECT_FALSE(checkIntegrityOfResources(record).has_value());
  writeBytes(work_ / "d.idx", "other");
  auto error = checkIntegrityOfResources(record);
  // ASSERT rather than EXPECT, since a null error must not be dereferenced by the code that
  // follows.
  ASSERT_TRUE(error && std::holds_alternative<AlteredResources>(*error));
  // From here on net.onnx is missing and d.idx is still altered, so the error has to switch from
  // AlteredResources to MissingResources.
  fs::remove(work_ / "net.onnx");
  error = checkIntegrityOfResources(record);
  ASSERT_TRUE(error && std::holds_alternative<MissingResources>(*error));
  ASSERT_EQ(std::get<MissingResources>(*error).resources.size(), 1U);
  EXPECT_EQ(std::get<MissingResources>(*error).resources[0].name, "net");
  // The list form reports both groups side by side instead of choosing one. It is given the
  // dataset records alone, so the removed network does not show up and the altered d.idx does.
  auto [missing, altered] = checkResourcesIntegrity(record.datasetSummaries);
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(altered.size(), 1U);
}

// The messages are built from the records alone. No file of these names is created, and the hashes
// 1 and 2 do not appear in the text.
TEST(IntegrityMessages, ListTheFilesAndTheFix) {
  const ResourceIntegrityInfo a{"specification", "spec.trv", 1};
  const ResourceIntegrityInfo b{"net", "nets/net.onnx", 2};
  // Taking the error type as the parameter lets the calls pass either alternative directly and
  // have it converted.
  auto text = [](const ResourceIntegrityError& e) {
    return Torvane::Prelude::layoutAsText(prettyResourceIntegrityError(e));
  };
  EXPECT_EQ(text(AlteredResources{{a, b}}),
            "The following resources have been altered since verification was last run:\n\n"
            "  specification (spec.trv)\n  net (nets/net.onnx)\n\n"
            "To fix this problem, use Torvane to re-verify the specification.");
  // One missing file gives the singular "location"; the two files in the next check give
  // "locations" in both places of the advice.
  EXPECT_EQ(text(MissingResources{{a}}),
            "The following resources cannot not be found:\n\n  specification (spec.trv)\n\n"
            "To fix this problem, either move the missing files back to the location above or use Torvane to "
            "re-compile the specification with the new location.");
  EXPECT_NE(text(MissingResources{{a, b}})
                .find("back to the locations above or use Torvane to re-compile the "
                      "specification with the new locations."),
            std::string::npos);
}

// Making a record of something unreadable ends the run, whereas checking an existing record
// against a folder merely yields Missing. Without a hash there is nothing to record.
TEST_F(IntegrityTest, AnUnreadableFileEndsTheRunWithARunFailure) {
  fs::create_directories(work_ / "folder.onnx");
  // Starts at a value the failure does not carry, so if nothing is thrown the comparison with 1
  // fails instead of passing by accident.
  int status = -1;
  std::string text;
  try {
    generateResourceIntegrityInfo("n", path("folder.onnx"));
  } catch (const Torvane::Prelude::RunFailure& e) {
    status = e.status();
    text = e.text();
  }
  EXPECT_EQ(status, 1);
  // The path appears twice: once in the heading line and once at the start of the indented reason.
  EXPECT_EQ(text, "Error occured while reading '" + path("folder.onnx") + "':\n  " + path("folder.onnx") +
                      ": openBinaryFile: inappropriate type (not a regular file)");
}

TEST(Reparse, RebuildsTheResourcesFirstRecordOfANameWinning) {
  // Two records share the name "n". With the first one winning, the map holds first.onnx; filling
  // the map by plain assignment would leave second.onnx there instead.
  const ResourcesIntegrityInfo record{{"specification", "s.trv", 0},
                                      {{"n", "first.onnx", 1}, {"n", "second.onnx", 2}, {"m", "m.onnx", 3}},
                                      {{"d", "d.idx", 4}},
                                      {{"p", "0.5"}}};
  // The result holds names and paths without the hashes, and the parameter values pass through
  // unchanged.
  const Resources r = reparseResources(record);
  EXPECT_EQ(r.specification, "s.trv");
  EXPECT_EQ(r.networks, (ResourceMap{{"m", "m.onnx"}, {"n", "first.onnx"}}));
  EXPECT_EQ(r.datasets, (ResourceMap{{"d", "d.idx"}}));
  EXPECT_EQ(r.parameters, (ResourceMap{{"p", "0.5"}}));
}

// ---- JSON ---------------------------------------------------------------------------------

TEST(IntegrityJson, WrittenLayout) {
  // The key order is part of the layout: specification, parameters, networks, datasets. Parameters
  // are a map and print as {} when empty, while the two record lists print as []. A negative hash
  // is written as an ordinary signed number.
  EXPECT_EQ(
      Torvane::Prelude::encodePrettyJson(resourcesIntegrityInfoToJson({{"specification", "s.trv", -5}, {}, {}, {}})),
      "{\n  \"specificationSummary\": {\n    \"name\": \"specification\",\n    \"filePath\": \"s.trv\",\n"
      "    \"fileHash\": -5\n  },\n  \"parameterSummaries\": {},\n  \"networkSummaries\": [],\n"
      "  \"datasetSummaries\": []\n}");
}

// The extreme hashes show that the integers go through the JSON text exactly. A detour through
// double, with its 53 bits of precision, would turn the 64-bit maximum into another number.
TEST(IntegrityJson, RoundTripKeepsOrderAndExtremes) {
  // "z" is placed before "a" on purpose, so that sorting by name anywhere on the way would be
  // noticed.
  const ResourcesIntegrityInfo record{{"specification", "s.trv", 0},
                                      {{"z", "z.onnx", std::numeric_limits<std::int64_t>::min()}, {"a", "a.onnx", 7}},
                                      {{"d", "d.idx", std::numeric_limits<std::int64_t>::max()}},
                                      {{"p", "1"}, {"q", "x"}}};
  const auto back = resourcesIntegrityInfoFromJson(
      Torvane::Prelude::parseJson(Torvane::Prelude::encodePrettyJson(resourcesIntegrityInfoToJson(record))));
  EXPECT_EQ(back.specificationSummary.fileHash, 0);
  // Must stop the test on failure, because the next lines index into the list.
  ASSERT_EQ(back.networkSummaries.size(), 2U);
  EXPECT_EQ(back.networkSummaries[0].name, "z"); // file order, not name order
  EXPECT_EQ(back.networkSummaries[0].fileHash, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(back.datasetSummaries[0].fileHash, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(back.parameterSummaries, record.parameterSummaries);
}

// Each failure carries a JSON path to the offending value and a reason that names the types being
// decoded, from the outside in.
TEST(IntegrityJson, DecodingFailures) {
  const std::string outer = "parsing Torvane.Resource.ResourcesIntegrityInfo(ResourcesIntegrityInfo) failed, ";
  // Added after the outer prefix when the fault lies inside a single record, so such reasons name
  // both types.
  const std::string inner = "parsing Torvane.Resource.ResourceIntegrityInfo(ResourceIntegrityInfo) failed, ";
  // A valid specification entry that the other cases reuse, which leaves the fault under test as
  // the one to be reported.
  const std::string spec = R"("specificationSummary": {"name": "specification", "filePath": "s", "fileHash": 1})";
  struct Case {
    std::string json;
    std::string location;
    std::string reason;
  };
  // Where an input has several faults, the table fixes which one is reported. With
  // specificationSummary 3 and networkSummaries 4, the specification is named, although a key is
  // missing as well. An unknown key such as "extra" is not what gets reported. List positions
  // count from 0, so the second network is networkSummaries[1].
  const std::vector<Case> cases = {
      {"[]", "$", outer + "expected Object, but encountered Array"},
      {"{" + spec + R"(, "networkSummaries": [], "datasetSummaries": [], "extra": 1})", "$",
       outer + "key \"parameterSummaries\" not found"},
      {R"({"specificationSummary": 3, "networkSummaries": 4})", "$.specificationSummary",
       outer + inner + "expected Object, but encountered Number"},
      {"{" + spec + R"(, "networkSummaries": {}, "datasetSummaries": [], "parameterSummaries": {}})",
       "$.networkSummaries", outer + "parsing [] failed, expected Array, but encountered Object"},
      {"{" + spec + R"(, "networkSummaries": [{"name": "a", "filePath": "a", "fileHash": 1},
                                              {"name": "b", "filePath": "b", "fileHash": "2"}],
          "datasetSummaries": [], "parameterSummaries": {}})",
       "$.networkSummaries[1].fileHash", outer + inner + "expected Number, but encountered String"},
      {"{" + spec + R"(, "networkSummaries": [], "datasetSummaries": [], "parameterSummaries": {"p": 1}})",
       "$.parameterSummaries.p", outer + "parsing Text failed, expected String, but encountered Number"},
      {"{" + spec + R"(, "networkSummaries": [], "datasetSummaries": [], "parameterSummaries": []})",
       "$.parameterSummaries", outer + "parsing Map failed, expected Object, but encountered Array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      resourcesIntegrityInfoFromJson(Torvane::Prelude::parseJson(c.json));
      // Reached only when decoding did not throw, which would otherwise let the case pass
      // unnoticed.
      ADD_FAILURE() << "decoded";
    } catch (const JsonLocatedError& e) {
      EXPECT_EQ(e.location(), c.location);
      EXPECT_EQ(e.reason(), c.reason);
    }
  }
}

// A hash is accepted by its value, not by its spelling: it must be a whole number within the
// signed 64-bit range.
TEST(IntegrityJson, FileHashMustBeA64BitInteger) {
  // The number is pasted into the JSON as text, so that the parser sees values no C++ integer of
  // this width could hold.
  auto hashOf = [](const std::string& number) {
    return resourceIntegrityInfoFromJson(
               Torvane::Prelude::parseJson(R"({"name": "n", "filePath": "f", "fileHash": )" + number + "}"))
        .fileHash;
  };
  EXPECT_EQ(hashOf("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(hashOf("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  // A point and an exponent are fine as long as the value is whole: 1.0e3 is 1000.
  EXPECT_EQ(hashOf("1.0e3"), 1000);
  // A fraction, one above the maximum, one below the minimum, and an exponent so small that
  // writing the value out exactly would take a denominator of about a billion digits. The reason
  // repeats each number as it was spelled.
  for (const char* bad : {"1.5", "9223372036854775808", "-9223372036854775809", "1e-999999999"}) {
    SCOPED_TRACE(bad);
    try {
      hashOf(bad);
      ADD_FAILURE() << "decoded";
    } catch (const JsonLocatedError& e) {
      EXPECT_EQ(e.location(), "$.fileHash");
      EXPECT_EQ(e.reason(),
                "parsing Torvane.Resource.ResourceIntegrityInfo(ResourceIntegrityInfo) failed, parsing Int64 "
                "failed, value is either floating or will cause over or underflow " +
                    std::string(bad));
    }
  }
}

} // namespace
} // namespace Torvane::Test::Resources
