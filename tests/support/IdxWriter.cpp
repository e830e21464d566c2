/*
 * Builds IDX files in memory as byte strings and writes such strings to disk. `idxBytes` lays out
 * the header and the values through `putBigEndian`, and `brokenIdxBytes` starts from its output
 * and damages it. The number of values is not compared with the dimensions, which one broken
 * variant relies on.
 */
#include "IdxWriter.hpp"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace Torvane::Test {

namespace {

// Most significant byte first: 65536 in four bytes gives 00 01 00 00.
void putBigEndian(std::string& out, std::uint64_t value, std::size_t bytes) {
  for (std::size_t k = bytes; k-- > 0;) out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
}

} // namespace

std::string idxBytes(IdxType type, const std::vector<std::uint32_t>& dimensions, const std::vector<double>& values) {
  std::string out;
  out.push_back(0);
  out.push_back(0);
  out.push_back(static_cast<char>(type));
  out.push_back(static_cast<char>(dimensions.size()));
  for (std::uint32_t d : dimensions) putBigEndian(out, d, 4);
  for (double v : values) {
    switch (type) {
    case IdxType::UnsignedByte:
    // Going through a signed integer keeps negative values defined, and the low byte is then two's
    // complement: -1 becomes 0xFF.
    case IdxType::SignedByte: putBigEndian(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)), 1); break;
    case IdxType::Short: putBigEndian(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)), 2); break;
    case IdxType::Int: putBigEndian(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)), 4); break;
    case IdxType::Float: {
      const auto f = static_cast<float>(v);
      std::uint32_t bits = 0;
      std::memcpy(&bits, &f, sizeof bits);
      putBigEndian(out, bits, 4);
      break;
    }
    case IdxType::Double: {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &v, sizeof bits);
      putBigEndian(out, bits, 8);
      break;
    }
    }
  }
  return out;
}

std::string brokenIdxBytes(IdxBreak kind) {
  std::string bytes = idxBytes(IdxType::UnsignedByte, {2, 2}, {1, 2, 3, 4});
  switch (kind) {
  case IdxBreak::BadMagic: bytes[1] = 1; break;
  case IdxBreak::UnknownType: bytes[2] = 0x0A; break;
  case IdxBreak::Truncated: bytes.pop_back(); break;
  case IdxBreak::TrailingBytes: bytes.push_back(0); break;
  // Built afresh, since only the dimensions matter: 65536 is 2^16, and four of them multiply to
  // 2^64.
  case IdxBreak::OverflowingProduct: bytes = idxBytes(IdxType::UnsignedByte, {65536, 65536, 65536, 65536}, {}); break;
  }
  return bytes;
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

} // namespace Torvane::Test
