/*
 * Renders versions as text, and builds and parses the header that frames a versioned payload, with
 * read and decode failures returned as variant alternatives.
 */
#include "Torvane/Prelude/Version.hpp"

#include "Torvane/Prelude/IO.hpp"

namespace Torvane::Prelude {

std::string showVersion(const Version& version) {
  std::string out;
  for (std::size_t i = 0; i < version.branch.size(); ++i) {
    if (i > 0) out += '.';
    out += std::to_string(version.branch[i]);
  }
  // Without numbers the text starts with the dash: the tag beta alone gives "-beta".
  for (const std::string& tag : version.tags) out += "-" + tag;
  return out;
}

namespace detail {

std::string versionedFileHeader(std::size_t payloadSize) {
  Encoder e;
  e.putText(impreciseTorvaneVersion);
  // Only the length is encoded here, so exactly payloadSize raw bytes must follow for getBytes to
  // read the payload back.
  e.putLength(payloadSize);
  return e.take();
}

std::string versionedFileContent(std::string_view payload) {
  std::string content = versionedFileHeader(payload.size());
  content.append(payload);
  return content;
}

void writeWholeFile(const std::filesystem::path& path, std::string_view content) {
  writeFileAtomically(path, content);
}

std::variant<IOError, InexplicableDecodingError, VersionedHeader> readVersionedHeader(const std::filesystem::path& path) {
  std::string bytes;
  try {
    bytes = readFileBytes(path);
  } catch (const IOFailure& e) {
    return IOError{e};
  }
  try {
    Decoder decoder(bytes);
    VersionedHeader header;
    // The fields must be read in the order versionedFileHeader puts them.
    header.version = decoder.getText();
    header.payload = decoder.getBytes();
    return header;
  } catch (const DecodeError& e) {
    return InexplicableDecodingError{e.what()};
  }
}

} // namespace detail

} // namespace Torvane::Prelude
