/*
 * Checks the binary encoding and the versioned files built on it. A file holds the text of its
 * version and then the payload as a block of bytes with its length. `header` builds such files by
 * hand so that they can be cut or given wrong lengths, and `encodeAndWriteVersioned` is compared
 * with it. Reading gives one of four outcomes, and a payload that does not decode is judged by the
 * stored version. The file tests use a temporary directory, while the `Binary` test works in
 * memory.
 */
#include "Torvane/Prelude/Version.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace Torvane::Prelude;
namespace fs = std::filesystem;

namespace {

using Payload = std::vector<std::int64_t>;

void putPayload(Encoder& e, const Payload& p) {
  e.putList(p, [](Encoder& enc, std::int64_t x) { enc.putI64(x); });
}
// Has to mirror `putPayload`: a list of signed 64-bit integers.
Payload getPayload(Decoder& d) {
  return d.getList([](Decoder& dec) { return dec.getI64(); }, 8);
}

// Builds a whole file, payload included. The version is an eight-byte character count and the
// text, so "0.11.0" takes 8 + 6 = 14 bytes. Tests cut there to put in a payload length of their
// own.
std::string header(std::string_view version, std::string_view payload) {
  Encoder e;
  e.putText(version);
  e.putBytes(payload);
  return e.take();
}

std::string encodedPayload(const Payload& p) {
  Encoder e;
  putPayload(e, p);
  return e.take();
}

// Gives eight bytes, most significant first, for writing counts that need not match the bytes
// after them.
std::string u64(std::uint64_t v) {
  Encoder e;
  e.putU64(v);
  return e.take();
}

// The process id in the directory's name keeps test processes running at the same time apart. The
// directory and its contents are removed after each test.
class VersionedFiles : public ::testing::Test {
protected:
  fs::path dir = fs::temp_directory_path() / ("torvane-version-test-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  // Opening truncates, so a name can be reused for the next case. The stream is a temporary and
  // closes at the end of its statement, before the path is returned for reading.
  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  DecodeResult<Payload> read(const fs::path& p, const VersionedReadOptions& options = {}) {
    return readAndDecodeVersioned<Payload>(p, getPayload, options);
  }
};

// A clock that jumps two seconds after its first `steady` readings.
DecodeDeadline::Clock jumpingClock(int steady) {
  // The count is shared so that copies of the clock go on counting together. With `steady` 3, the
  // first three readings give the start time and each later one gives two seconds more.
  auto calls = std::make_shared<int>(0);
  return [calls, steady] {
    auto t0 = std::chrono::steady_clock::time_point{};
    return (*calls)++ < steady ? t0 : t0 + std::chrono::seconds(2);
  };
}

TEST_F(VersionedFiles, WriteAndReadBack) {
  // The old content is longer than the new file, so leftovers would show if the writer did not
  // truncate.
  fs::path p = write("a.trvo", std::string(1000, 'z'));
  const Payload value = {1, -2, INT64_MAX};
  encodeAndWriteVersioned(p, [&](Encoder& e) { putPayload(e, value); });
  std::ifstream in(p, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The length 14 is given because the literal begins with zero bytes. The literal is split after
  // "\x06" because the "0" of the version would otherwise be read as part of the hex escape.
  EXPECT_EQ(bytes.substr(0, 14), std::string("\0\0\0\0\0\0\0\x06" "0.11.0", 14));
  EXPECT_EQ(bytes, header("0.11.0", encodedPayload(value))); // the longer old content is gone
  auto result = read(p);
  ASSERT_TRUE(std::holds_alternative<SuccessfulDecoding<Payload>>(result));
  EXPECT_EQ(std::get<SuccessfulDecoding<Payload>>(result).value, value);
  // The parent directory does not exist, and the writer reports that instead of creating it.
  EXPECT_THROW(encodeAndWriteVersioned(dir / "missing" / "x", [](Encoder&) {}), IOFailure);
}

TEST_F(VersionedFiles, Outcomes) {
  const std::string good = encodedPayload({7, 8});
  // Without its last byte the list is one byte short of its second integer. `header` still records
  // the true length of the shortened payload, so the damage lies in the payload alone.
  const std::string bad = good.substr(0, good.size() - 1);
  // The order must match the alternatives of `DecodeResult`, since the values are compared with
  // `index()`.
  enum Outcome { Io, Inexplicable, Mismatch, Success };
  struct Case {
    const char* name;
    std::string bytes;
    Outcome outcome;
  };
  // The same cut payload is `Inexplicable` under this version and `Mismatch` under another, yet
  // another version's payload that decodes is a `Success`. Damage before the payload is
  // `Inexplicable`, and bytes left over are ignored. Versions are compared as text, so "0.11" is
  // not "0.11.0". Cutting at 20 bytes ends the file inside the payload length, which takes bytes
  // 14 to 21.
  const std::vector<Case> cases = {
      {"empty file", "", Inexplicable},
      {"this version, payload cut short", header("0.11.0", bad), Inexplicable},
      {"this version, trailing bytes", header("0.11.0", good) + "junk", Success},
      {"this version, bytes left inside the payload", header("0.11.0", good + "xx"), Success},
      {"truncated header", header("0.11.0", good).substr(0, 20), Inexplicable},
      {"huge character count", u64(1ull << 62) + "0.11.0", Inexplicable},
      {"huge payload length", header("0.11.0", "").substr(0, 14) + u64(1ull << 62) + good, Inexplicable},
      {"negative payload length", header("0.11.0", "").substr(0, 14) + u64(~0ull) + good, Inexplicable},
      {"invalid UTF-8 in the version", u64(2) + "\xc3\x28" + u64(0), Inexplicable},
      {"surrogate in the version", u64(1) + "\xed\xa0\x80" + u64(0), Inexplicable},
      {"other version that decodes", header("0.10.0", good), Success},
      {"other version that does not decode", header("0.10.0", bad), Mismatch},
      {"0.11 is another version", header("0.11", bad), Mismatch},
      {"0.11.0 and a blank is another version", header("0.11.0 ", bad), Mismatch},
      {"huge list length in the payload", header("0.10.0", u64(1ull << 60)), Mismatch},
  };
  for (const Case& c : cases) {
    auto result = read(write("f", c.bytes));
    EXPECT_EQ(result.index(), static_cast<std::size_t>(c.outcome)) << c.name;
  }
  auto mismatch = std::get<VersionMismatchError>(read(write("g", header("0.10.0", bad))));
  EXPECT_EQ(mismatch.currentVersion, "0.11.0");
  EXPECT_EQ(mismatch.storedVersion, "0.10.0");
  // A timeout gives the same kind of result, so the message is what tells the two apart.
  EXPECT_NE(mismatch.message, "Decoding timed out");

  auto missing = read(dir / "missing.trvo");
  ASSERT_TRUE(std::holds_alternative<IOError>(missing));
  EXPECT_EQ(std::string(std::get<IOError>(missing).failure.what()),
            (dir / "missing.trvo").string() + ": openBinaryFile: does not exist (No such file or directory)");
  // A path that exists but is a directory is an `IOError` as well.
  EXPECT_TRUE(std::holds_alternative<IOError>(read(dir)));
}

TEST_F(VersionedFiles, DecodingLimit) {
  Payload big(5000, 1);
  fs::path other = write("other", header("0.10.0", encodedPayload(big)));
  fs::path same = write("same", header("0.11.0", encodedPayload(big)));
  // The deadline passes while the payload is being decoded.
  auto timedOut = read(other, {std::chrono::microseconds(1'000'000), jumpingClock(3)});
  ASSERT_TRUE(std::holds_alternative<VersionMismatchError>(timedOut));
  EXPECT_EQ(std::get<VersionMismatchError>(timedOut),
            (VersionMismatchError{"0.11.0", "0.10.0", "Decoding timed out"}));
  // A file of this version is never timed out.
  EXPECT_TRUE(std::holds_alternative<SuccessfulDecoding<Payload>>(
      read(same, {std::chrono::microseconds(1'000'000), jumpingClock(1)})));
  // Finished in time: success.
  EXPECT_TRUE(std::holds_alternative<SuccessfulDecoding<Payload>>(read(other)));
}

TEST(Binary, RoundTripAndRejection) {
  Encoder e;
  mpz_class big("-123456789012345678901234567890");
  e.putInteger(big);
  e.putInteger(0);
  e.putRational(mpq_class(-3, 4));
  e.putText("𝓲x");
  e.putMaybe(std::optional<bool>(true), [](Encoder& enc, bool b) { enc.putBool(b); });
  // Values have to be read in the order in which they were written.
  Decoder d(e.bytes());
  EXPECT_EQ(d.getInteger(), big);
  EXPECT_EQ(d.getInteger(), 0);
  EXPECT_EQ(d.getRational(), mpq_class(-3, 4));
  EXPECT_EQ(d.getText(), "𝓲x");
  EXPECT_EQ(d.getMaybe([](Decoder& dec) { return dec.getBool(); }), std::optional<bool>(true));
  EXPECT_TRUE(d.atEnd());
  EXPECT_THROW(d.getU8(), DecodeError);
  // Text that is not UTF-8 is refused on writing, with `DeveloperError`, whereas bad input on
  // reading gives `DecodeError`.
  EXPECT_THROW(Encoder().putText("\xff"), DeveloperError);

  // An integer is its sign (0, 1 positive, 2 negative), then the length
  // and bytes of its magnitude, most significant first, without leading
  // zeros: on either side of a byte and of a 64-bit word.
  const std::vector<std::pair<mpz_class, std::string>> integers = {
      {mpz_class(1), std::string("\x01", 1) + u64(1) + "\x01"},
      {mpz_class(255), std::string("\x01", 1) + u64(1) + "\xff"},
      {mpz_class(-256), std::string("\x02", 1) + u64(2) + std::string("\x01\x00", 2)},
      {mpz_class("9223372036854775808"), std::string("\x01", 1) + u64(8) + "\x80" + std::string(7, '\0')},
      {mpz_class("-18446744073709551615"), std::string("\x02", 1) + u64(8) + std::string(8, '\xff')},
      {mpz_class("18446744073709551616"), std::string("\x01", 1) + u64(9) + "\x01" + std::string(8, '\0')},
  };
  // The bytes are compared as well as the round trip, since matching mistakes in writer and reader
  // would cancel out. For -256 they are the sign 2, the length 2, then 01 00.
  for (const auto& [n, bytes] : integers) {
    Encoder ints;
    ints.putInteger(n);
    EXPECT_EQ(ints.bytes(), bytes) << n.get_str();
    Decoder back(ints.bytes());
    EXPECT_EQ(back.getInteger(), n);
  }

  struct Rejected {
    const char* name;
    std::string bytes;
    std::function<void(Decoder&)> read;
  };
  // The zero denominator is the numerator 1 written in full, followed by the sign byte 0. The
  // non-canonical integer is 1 spread over two bytes, 00 01. The last two rows announce more than
  // the input holds, such as five characters where three follow.
  const std::vector<Rejected> rejected = {
      {"bad Boolean", "\x02", [](Decoder& r) { r.getBool(); }},
      {"bad tag", "\x05", [](Decoder& r) { r.getTag(3); }},
      {"zero denominator", std::string("\x01", 1) + u64(1) + "\x01" + std::string("\x00", 1),
       [](Decoder& r) { r.getRational(); }},
      {"non-canonical integer", std::string("\x01", 1) + u64(2) + std::string("\x00\x01", 2),
       [](Decoder& r) { r.getInteger(); }},
      {"text longer than the input", u64(5) + "abc", [](Decoder& r) { r.getText(); }},
      {"list longer than the input", u64(1000), [](Decoder& r) { r.getList([](Decoder& x) { return x.getU8(); }); }},
  };
  for (const Rejected& c : rejected) {
    Decoder r(c.bytes);
    EXPECT_THROW(c.read(r), DecodeError) << c.name;
  }
}

} // namespace
