#pragma once
// Writes IDX array files for tests and benchmarks: every element type, any
// shape, and deliberately broken variants. No binary fixture is checked in;
// every IDX file a test reads is made here.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Torvane::Test {

enum class IdxType : std::uint8_t {
  UnsignedByte = 0x08,
  SignedByte = 0x09,
  Short = 0x0B,
  Int = 0x0C,
  Float = 0x0D,
  Double = 0x0E
};

// The bytes of a valid file: the header, the dimensions and the values in
// row-major order, each value converted to the element type (integers are
// truncated to the type's width; the caller passes values that fit).
std::string idxBytes(IdxType type, const std::vector<std::uint32_t>& dimensions, const std::vector<double>& values);

enum class IdxBreak : std::uint8_t {
  BadMagic,           // the first two bytes are not zero
  UnknownType,        // element type byte 0x0A
  Truncated,          // the last value lacks a byte
  TrailingBytes,      // one byte after the last value
  OverflowingProduct  // dimensions whose product is 2^64 (0 when wrapped), no values
};

// A broken file: the valid file of a 2x2 unsigned-byte array [1, 2, 3, 4],
// broken as named.
std::string brokenIdxBytes(IdxBreak kind);

// Writes the bytes to the file (replacing it).
void writeBytes(const std::filesystem::path& path, const std::string& bytes);

} // namespace Torvane::Test
