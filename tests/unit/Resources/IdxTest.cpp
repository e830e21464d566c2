// The IDX decoder on generated files: every element type, shapes, and the
// broken variants.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <unistd.h>

#include "IdxWriter.hpp"
#include "Torvane/Compile/ExpandResources/Dataset/IDX.hpp"

namespace Torvane::Test::Resources {
namespace {

using namespace Torvane::Compile::ExpandResources::Dataset::IDX;

// Each type goes through the test writer and back through the decoder, so the two must agree on
// type code, byte order and width.
TEST(Idx, DecodesEveryElementType) {
  struct Case {
    IdxType type;
    std::vector<double> values;
  };
  // The integer rows hold both ends of each range, where a wrong sign extension or width would
  // show. The double row ends in 5e-324, the smallest subnormal.
  const std::vector<Case> cases = {
      {IdxType::UnsignedByte, {0, 128, 255}}, {IdxType::SignedByte, {-128, 0, 127}},
      {IdxType::Short, {-32768, 1, 32767}},   {IdxType::Int, {-2147483648.0, 0, 2147483647}},
      {IdxType::Float, {0.5, -1.25, 3e38}},   {IdxType::Double, {0.1, -1e300, 5e-324}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    const auto data = decodeIdx(idxBytes(c.type, {3}, c.values));
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(static_cast<int>(data->elementType()), static_cast<int>(c.type));
    // A fatal check, since the loop below indexes three elements.
    ASSERT_EQ(data->size(), 3U);
    // Integers are compared exactly as 64-bit values. A Float expectation is first rounded to
    // float, because 3e38 has no exact float form and the plain double would differ; doubles must
    // come back bit for bit.
    for (std::size_t i = 0; i < 3; ++i) {
      if (data->integral())
        EXPECT_EQ(data->integerAt(i), static_cast<std::int64_t>(c.values[i]));
      else if (c.type == IdxType::Float)
        EXPECT_EQ(data->doubleAt(i), static_cast<double>(static_cast<float>(c.values[i])));
      else
        EXPECT_EQ(data->doubleAt(i), c.values[i]);
    }
  }
}

TEST(Idx, Shapes) {
  // No dimensions means an empty product of 1, so a scalar still carries one element.
  const auto scalar = decodeIdx(idxBytes(IdxType::UnsignedByte, {}, {9}));
  ASSERT_TRUE(scalar);
  EXPECT_TRUE(scalar->dimensions().empty());
  EXPECT_EQ(scalar->integerAt(0), 9);
  // One zero dimension makes the size 0, yet all three dimensions must be kept.
  const auto empty = decodeIdx(idxBytes(IdxType::Double, {4, 0, 3}, {}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->dimensions(), (std::vector<std::int64_t>{4, 0, 3}));
  EXPECT_EQ(empty->size(), 0U);
  // 70000 does not fit in 16 bits, so a dimension cut to two bytes would come back as 4464.
  const auto large = decodeIdx(idxBytes(IdxType::UnsignedByte, {70000, 1}, std::vector<double>(70000, 1)));
  ASSERT_TRUE(large);
  EXPECT_EQ(large->dimensions()[0], 70000);
}

TEST(Idx, RefusesBrokenFiles) {
  for (IdxBreak kind : {IdxBreak::BadMagic, IdxBreak::UnknownType, IdxBreak::Truncated, IdxBreak::TrailingBytes,
                        IdxBreak::OverflowingProduct})
    EXPECT_FALSE(decodeIdx(brokenIdxBytes(kind)).has_value()) << static_cast<int>(kind);
  EXPECT_FALSE(decodeIdx("").has_value());
  // The explicit length is needed because the literal starts with a zero byte; the header stops
  // before its dimension count.
  EXPECT_FALSE(decodeIdx(std::string("\0\0\x08", 3)).has_value());
  // A header promising more dimensions than it holds.
  EXPECT_FALSE(decodeIdx(std::string("\0\0\x08\x02\0\0\0\x01", 8)).has_value());
  // Three dimensions of 2^32 - 1: the product leaves 64 bits.
  EXPECT_FALSE(decodeIdx(idxBytes(IdxType::Double, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {})).has_value());
  // Non-finite elements are refused wherever they stand: NaN comes last here, minus infinity first
  // below.
  EXPECT_FALSE(decodeIdx(idxBytes(IdxType::Double, {2}, {1, NAN})).has_value());
  EXPECT_FALSE(decodeIdx(idxBytes(IdxType::Float, {2}, {-INFINITY, 1})).has_value());
}

TEST(Idx, ReadsNoMoreThanTheHeaderDeclares) {
  // An endless device is refused before anything is read.
  EXPECT_THROW(readIdxFile("/dev/zero"), Torvane::Prelude::IOFailure);
  const auto folder = std::filesystem::temp_directory_path() / ("torvane-idxread-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // A header declaring 2^40 doubles over a few bytes: refused, nothing
  // of the declared size is allocated.
  writeBytes(folder / "lying.idx", idxBytes(IdxType::Double, {1 << 20, 1 << 20}, {1, 2}));
  // Reading does not throw here; the decoder refuses the short content.
  EXPECT_FALSE(decodeIdx(readIdxFile((folder / "lying.idx").string())).has_value());
  // Trailing bytes are seen without reading them all.
  std::string longer = idxBytes(IdxType::UnsignedByte, {2}, {1, 2}) + std::string(1 << 20, 'x');
  writeBytes(folder / "longer.idx", longer);
  // Magic, one dimension, two elements and a single extra byte make 11, enough for the decoder to
  // notice trailing data.
  EXPECT_EQ(readIdxFile((folder / "longer.idx").string()).size(), 4U + 4U + 2U + 1U);
  std::filesystem::remove_all(folder);
}

} // namespace
} // namespace Torvane::Test::Resources
