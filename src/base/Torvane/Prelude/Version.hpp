#pragma once
// Version texts and version-tagged binary files.
//
// A version-tagged file holds the writer's version text and the payload
// (all integers big-endian):
//   u64 N, the N characters of the version text in UTF-8,
//   i64 P, the P bytes of the payload (the serialised value).
// Bytes after the payload, and bytes of the payload left over by the value's
// decoder, are ignored.
//
// Reading never throws for the file's sake; it gives one of four outcomes:
//   IOError                    the file cannot be opened or read;
//   InexplicableDecodingError  the header does not decode, or the file is of
//                              this version and the payload does not decode;
//   VersionMismatchError       the file is of another version and its
//                              payload does not decode, or does not finish
//                              decoding within the limit (one second):
//                              message "Decoding timed out";
//   SuccessfulDecoding         the value (also from another version when
//                              its payload decodes in time).
// The limit is a deadline checked by the decoder on the caller's thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Prelude/Binary.hpp"
#include "Torvane/Prelude/Exception.hpp"

namespace Torvane::Prelude {

inline constexpr std::string_view impreciseTorvaneVersion = "0.11.0";
inline constexpr std::string_view preciseTorvaneVersion = "0.11.0";

// A version: numbers and tags ("0.11.0", "1.2-beta").
struct Version {
  std::vector<std::int64_t> branch;
  std::vector<std::string> tags;

  friend bool operator==(const Version&, const Version&) = default;
};
// The numbers joined by ".", each tag preceded by "-".
std::string showVersion(const Version& version);

template <class T>
struct Versioned {
  std::string version;
  T payload;
};

struct IOError {
  IOFailure failure;
};
struct InexplicableDecodingError {
  std::string message;
  friend bool operator==(const InexplicableDecodingError&, const InexplicableDecodingError&) = default;
};
struct VersionMismatchError {
  std::string currentVersion;
  std::string storedVersion;
  std::string message;
  friend bool operator==(const VersionMismatchError&, const VersionMismatchError&) = default;
};
template <class T>
struct SuccessfulDecoding {
  T value;
};

template <class T>
using DecodeResult = std::variant<IOError, InexplicableDecodingError, VersionMismatchError, SuccessfulDecoding<T>>;

struct VersionedReadOptions {
  // The limit for decoding the payload of a file of another version.
  std::chrono::microseconds decodingLimit{1'000'000};
  DecodeDeadline::Clock clock = [] { return std::chrono::steady_clock::now(); };
};

// Serialises the payload with `encodePayload(Encoder&)`, tags it with
// impreciseTorvaneVersion and writes the file in one piece (created, or
// truncated and overwritten; its folder must exist). Throws IOFailure.
template <class F>
void encodeAndWriteVersioned(const std::filesystem::path& path, F&& encodePayload);

// Reads the file and decodes its payload with `decodePayload(Decoder&)`,
// which signals a bad payload by throwing DecodeError.
template <class T, class F>
DecodeResult<T> readAndDecodeVersioned(const std::filesystem::path& path, F&& decodePayload,
                                       const VersionedReadOptions& options = {});

namespace detail {

// The whole content of a version-tagged file.
std::string versionedFileContent(std::string_view payload);
// What comes before a payload of `payloadSize` bytes in a version-tagged
// file: written, then the payload, it is the file `versionedFileContent`
// gives, without copying the payload.
std::string versionedFileHeader(std::size_t payloadSize);
// Replaces the file atomically (see writeFileAtomically in IO.hpp).
void writeWholeFile(const std::filesystem::path& path, std::string_view content);

// The header of a file: its version text and payload bytes.
struct VersionedHeader {
  std::string version;
  std::string payload;
};
// IOError, InexplicableDecodingError or the header.
std::variant<IOError, InexplicableDecodingError, VersionedHeader> readVersionedHeader(const std::filesystem::path& path);

} // namespace detail

template <class F>
void encodeAndWriteVersioned(const std::filesystem::path& path, F&& encodePayload) {
  Encoder payload;
  encodePayload(payload);
  detail::writeWholeFile(path, detail::versionedFileContent(payload.bytes()));
}

template <class T, class F>
DecodeResult<T> readAndDecodeVersioned(const std::filesystem::path& path, F&& decodePayload,
                                       const VersionedReadOptions& options) {
  auto header = detail::readVersionedHeader(path);
  if (auto* e = std::get_if<IOError>(&header)) return *e;
  if (auto* e = std::get_if<InexplicableDecodingError>(&header)) return *e;
  // Plain references, not a structured binding: the lambda below captures
  // the version, and compilers before clang 16 reject capturing a binding.
  const detail::VersionedHeader& versioned = std::get<detail::VersionedHeader>(header);
  const std::string& version = versioned.version;
  const std::string& payload = versioned.payload;

  if (version == impreciseTorvaneVersion) {
    try {
      Decoder decoder(payload);
      return SuccessfulDecoding<T>{decodePayload(decoder)};
    } catch (const DecodeError& e) {
      return InexplicableDecodingError{e.what()};
    }
  }

  // Another version: decode against the deadline. Whichever comes first,
  // the end of decoding or the deadline, decides.
  DecodeDeadline deadline(options.decodingLimit, options.clock);
  auto mismatch = [&](std::string message) {
    return VersionMismatchError{std::string(impreciseTorvaneVersion), version, std::move(message)};
  };
  try {
    Decoder decoder(payload, &deadline);
    T value = decodePayload(decoder);
    if (deadline.passed()) return mismatch(DecodingTimedOut().what());
    return SuccessfulDecoding<T>{std::move(value)};
  } catch (const DecodeError& e) {
    if (deadline.passed()) return mismatch(DecodingTimedOut().what());
    return mismatch(e.what());
  } catch (const DecodingTimedOut& e) {
    return mismatch(e.what());
  }
}

} // namespace Torvane::Prelude
