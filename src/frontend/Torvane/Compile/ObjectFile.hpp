#pragma once
// Interface files: the type-checked form of a source file (a specification
// or an installed library) cached beside it, so that a later run with the
// same text skips parsing, scope checking and type checking.
//
// The file is the source path with its extension replaced by ".trvo", a
// version-tagged binary file whose payload is `ObjectFileContents`: a
// checksum (xxHash64, seed 0) of the bytes that follow, then those bytes
// (length first): the 64-bit hash of the source text it was checked from
// (xxHash64, seed 0, of the text's bytes; the same in every run and build),
// the hash of the checked imports it was checked against (`hashImports`),
// then the checked program (the number of declarations, then each
// declaration in the syntax library's binary form over de Bruijn indices
// and the standard builtins).
//
// Reading never fails a run: a missing, unreadable, truncated, corrupt
// (checksum mismatch) or foreign file, one of another program version that
// does not decode in time, or one holding the hash of another text or of
// other imports each give nothing, with a log record at MinDetail saying
// why; the caller then checks the text and writes a fresh file. A file of
// another version whose payload decodes and whose hashes match is used.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/Binary.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Prelude/Version.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Compile::ObjectFile {

using Expr::DeBruijn::Ix;

// The program the type checker produces: declarations over de Bruijn
// indices and the standard builtins.
using CheckedProg = Syntax::Prog<Ix, Syntax::Builtin>;

struct ObjectFileContents {
  std::int64_t fileHash = 0;
  std::int64_t importsHash = 0;
  CheckedProg typeResult;
};

void putObjectFileContents(Torvane::Prelude::Encoder& out, const ObjectFileContents& contents);
// Throws Prelude::DecodeError (or Prelude::DecodingTimedOut under a
// deadline) for bytes that do not hold one.
ObjectFileContents getObjectFileContents(Torvane::Prelude::Decoder& in);

// The source path with the extension of its last component (from its last
// "." on) replaced by ".trvo"; ".trvo" appended when it has none.
std::string objectFilePath(const std::string& sourcePath);

// The hash stored for a source text.
std::int64_t hashSourceText(std::string_view text);

// The hash stored for the checked imports a program was checked against:
// an interface file is reused only with the same imports (an installed
// library that changed makes the files checked against it outdated).
std::int64_t hashImports(const std::vector<CheckedProg>& imports);

// The checked program stored for this text beside the source, or nothing
// (each outcome logged at MinDetail). Never throws for the file's sake.
std::optional<CheckedProg> readObjectFile(Torvane::Prelude::Logger& logger, const std::string& sourcePath,
                                          std::string_view text, std::int64_t importsHash = hashImports({}),
                                          const Torvane::Prelude::VersionedReadOptions& options = {});

// Writes the interface file for the text and its checked program, tagged
// with the running program's version, replacing any existing file in one
// step (a reader never sees a partial file). A symbolic link in place of the
// file is replaced, never written through. Logs nothing; throws
// Prelude::IOFailure when the file cannot be written.
void writeObjectFile(const std::string& sourcePath, std::string_view text, const CheckedProg& program,
                     std::int64_t importsHash = hashImports({}));

} // namespace Torvane::Compile::ObjectFile
