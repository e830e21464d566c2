/*
 * Caches type-checked programs in interface files next to their sources. Writing stores the
 * program with a hash of its source text and a hash of its imports, all under a checksum and a
 * version wrapper. Reading undoes these layers in turn and hands back the program only if both
 * hashes still match; otherwise it logs the cause and returns nothing.
 */
#include "Torvane/Compile/ObjectFile.hpp"

#include <exception>
#include <utility>
#include <variant>

#include <xxhash.h>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/IO.hpp"
#include "Torvane/Syntax/ASTBinary.tpp"

// The binary forms over de Bruijn indices; the syntax library instantiates
// only the named ones.
TORVANE_INSTANTIATE_SYNTAX_BINARY(Torvane::Expr::DeBruijn::Ix, Torvane::Syntax::Builtin)

namespace Torvane::Compile::ObjectFile {

using namespace Torvane::Prelude;

namespace {

void putIxRef(Encoder& out, const Ix& ix) { Expr::DeBruijn::putIx(out, ix); }
Ix getIxValue(Decoder& in) { return Expr::DeBruijn::getIx(in); }

Doc quoted(const std::string& text) { return squotes(pretty(text)); }

// A message laid out on the lines after a line break, two spaces in.
Doc indented(const std::string& text) { return line() + indent(2, pretty(text)); }

Doc restoreFailure(const std::string& sourcePath) {
  return Doc("Unable to restore interface file") + " " + quoted(sourcePath);
}

} // namespace

// The body is encoded separately first, because its checksum is computed over the finished bytes
// and has to precede them. The field order must match getObjectFileContents.
void putObjectFileContents(Encoder& out, const ObjectFileContents& contents) {
  Encoder body;
  body.putI64(contents.fileHash);
  body.putI64(contents.importsHash);
  Syntax::putProg<Ix, Syntax::Builtin>(body, contents.typeResult, &putIxRef, &Syntax::putBuiltin);
  out.putI64(hashSourceText(body.bytes()));
  out.putBytes(body.bytes());
}

ObjectFileContents getObjectFileContents(Decoder& in) {
  const std::int64_t checksum = in.getI64();
  const std::string bytes = in.getBytes();
  // A damaged file may still decode to a well-formed program that breaks
  // the invariants later passes rely on; the checksum refuses it first.
  if (hashSourceText(bytes) != checksum) throw DecodeError("checksum mismatch: the file is damaged");
  // The inner decoder takes over the outer deadline, so the time limit also covers rebuilding the
  // program.
  Decoder body(bytes, in.deadline());
  ObjectFileContents contents;
  contents.fileHash = body.getI64();
  contents.importsHash = body.getI64();
  try {
    contents.typeResult = Syntax::getProg<Ix, Syntax::Builtin>(body, &getIxValue, &Syntax::getBuiltin);
  } catch (const DecodeError&) {
    // These two handlers must stay ahead of the general one, so that a decoding error keeps its
    // message and a timeout is not reported as a malformed program.
    throw;
  } catch (const DecodingTimedOut&) {
    throw;
  } catch (const std::exception& e) {
    // Whatever else malformed bytes provoke while the program is rebuilt
    // (a broken invariant of the syntax, an allocation failure) is a file
    // that does not decode, not a failure of the run.
    throw DecodeError(std::string("malformed program: ") + e.what());
  }
  return contents;
}

// Only a dot within the file name counts as the start of an extension. "dir/x.y" has the stem
// "dir/x", while "a.b/c" has its last dot before the name and keeps its whole path as the stem.
std::string objectFilePath(const std::string& sourcePath) {
  const std::size_t slash = sourcePath.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = sourcePath.rfind('.');
  const std::string stem = dot != std::string::npos && dot >= nameStart ? sourcePath.substr(0, dot) : sourcePath;
  return stem + std::string(torvaneObjectFileExtension);
}

// The cast keeps the 64 bits, so the result may be negative; it is only compared for equality.
// Changing the seed or the hash makes existing files fail their checksum.
std::int64_t hashSourceText(std::string_view text) {
  return static_cast<std::int64_t>(XXH64(text.data(), text.size(), 0));
}

// Covers the full encoding of each import in the given order, so a changed import or a different
// order makes the stored hash stale. Pass the imports in the same order when reading and writing.
std::int64_t hashImports(const std::vector<CheckedProg>& imports) {
  Encoder out;
  out.putLength(imports.size());
  for (const CheckedProg& prog : imports) Syntax::putProg<Ix, Syntax::Builtin>(out, prog, &putIxRef, &Syntax::putBuiltin);
  return hashSourceText(out.bytes());
}

std::optional<CheckedProg> readObjectFile(Logger& logger, const std::string& sourcePath, std::string_view text,
                                          std::int64_t importsHash, const VersionedReadOptions& options) {
  DecodeResult<ObjectFileContents> result = readAndDecodeVersioned<ObjectFileContents>(
      objectFilePath(sourcePath), [](Decoder& in) { return getObjectFileContents(in); }, options);

  if (const auto* e = std::get_if<IOError>(&result)) {
    logDebug(logger, MinDetail, [&] {
      return restoreFailure(sourcePath) + " " + "as the following IO error was thrown:" + indented(e->failure.what());
    });
    return std::nullopt;
  }
  if (const auto* e = std::get_if<InexplicableDecodingError>(&result)) {
    logDebug(logger, MinDetail, [&] {
      return restoreFailure(sourcePath) + " " + "as it was unreadable for the unexpected reason:" + indented(e->message);
    });
    return std::nullopt;
  }
  if (const auto* e = std::get_if<VersionMismatchError>(&result)) {
    logDebug(logger, MinDetail, [&] {
      return hsep({restoreFailure(sourcePath), "as it was written with Torvane version", pretty(e->storedVersion),
                   "which is apparently unreadable with the current Torvane version", pretty(e->currentVersion) + ".",
                   "In particular decoding threw the error:"}) +
             indented(e->message);
    });
    return std::nullopt;
  }
  // Only success is left at this point. If DecodeResult gains another alternative, it needs its
  // own branch above, or std::get throws.
  auto& contents = std::get<SuccessfulDecoding<ObjectFileContents>>(result).value;
  // An intact file can still be stale: editing the source changes the first hash, and a change in
  // an imported program changes the second.
  if (contents.fileHash != hashSourceText(text) || contents.importsHash != importsHash) {
    logDebug(logger, MinDetail, [&] { return Doc("Outdated interface file found for") + " " + quoted(sourcePath); });
    return std::nullopt;
  }
  logDebug(logger, MinDetail, [&] { return Doc("Loaded interface file for") + " " + quoted(sourcePath); });
  // The explicit move is needed because contents is a reference into result, and a plain return
  // would copy the program.
  return std::move(contents.typeResult);
}

// The importsHash must be computed the same way as the one later given to readObjectFile, or the
// file will count as outdated.
void writeObjectFile(const std::string& sourcePath, std::string_view text, const CheckedProg& program,
                     std::int64_t importsHash) {
  Encoder payload;
  putObjectFileContents(payload, ObjectFileContents{hashSourceText(text), importsHash, program});
  Torvane::Prelude::writeFileAtomically(objectFilePath(sourcePath),
                                        Torvane::Prelude::detail::versionedFileContent(payload.bytes()), {},
                                        Torvane::Prelude::LinkPolicy::ReplaceLink);
}

} // namespace Torvane::Compile::ObjectFile
