#pragma once
// The kinds of external resources (networks, datasets, parameters) and their
// accepted file formats.
//
// Only the vocabulary that messages and warnings need is here so far; the
// resources record and the integrity records join this module with the
// resources subsystem.
#include <cstdint>
#include <string>
#include <vector>

#include "Torvane/Prelude/Doc.hpp"

namespace Torvane::Resource {

enum class ExternalResource : std::uint8_t { Network, Dataset, Parameter };

// "network", "dataset", "parameter".
inline Prelude::Doc prettyExternalResource(ExternalResource r) {
  switch (r) {
  case ExternalResource::Network: return "network";
  case ExternalResource::Dataset: return "dataset";
  case ExternalResource::Parameter: break;
  }
  return "parameter";
}

// The debug text form: the constructor's name.
inline std::string showExternalResource(ExternalResource r) {
  switch (r) {
  case ExternalResource::Network: return "Network";
  case ExternalResource::Dataset: return "Dataset";
  case ExternalResource::Parameter: break;
  }
  return "Parameter";
}

// The file extensions (with their leading dot) accepted for a kind.
inline std::vector<std::string> supportedFileFormats(ExternalResource r) {
  switch (r) {
  case ExternalResource::Network: return {".onnx"};
  case ExternalResource::Dataset: return {".idx"};
  case ExternalResource::Parameter: break;
  }
  return {};
}

} // namespace Torvane::Resource
