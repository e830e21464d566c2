#include "Torvane/Compile/ObjectFile.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <new>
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

// A message laid out on the lines after a line break, two spaces in.
Doc indented(const std::string& text) { return line() + indent(2, pretty(text)); }

Doc restoreFailure(const std::string& sourcePath) {
  return Doc("Unable to restore interface file") + " " + squoted(sourcePath);
}

} // namespace

namespace {

// The bytes the checksum covers: the two hashes and the program.
void putObjectFileBody(Encoder& body, std::int64_t fileHash, std::int64_t importsHash, const CheckedProg& program) {
  body.putI64(fileHash);
  body.putI64(importsHash);
  Syntax::putProg<Ix, Syntax::Builtin>(body, program, &putIxRef, &Syntax::putBuiltin);
}

// What precedes the body in the payload: its checksum and its length.
void putObjectFileBodyHeader(Encoder& out, std::string_view body) {
  out.putI64(hashSourceText(body));
  out.putLength(body.size());
}

} // namespace

void putObjectFileContents(Encoder& out, const ObjectFileContents& contents) {
  Encoder body;
  putObjectFileBody(body, contents.fileHash, contents.importsHash, contents.typeResult);
  putObjectFileBodyHeader(out, body.bytes());
  out.putRaw(body.bytes());
}

ObjectFileContents getObjectFileContents(Decoder& in) {
  const std::int64_t checksum = in.getI64();
  const std::string bytes = in.getBytes();
  // A damaged file may still decode to a well-formed program that breaks
  // the invariants later passes rely on; the checksum refuses it first.
  if (hashSourceText(bytes) != checksum) throw DecodeError("checksum mismatch: the file is damaged");
  Decoder body(bytes, in.deadline());
  ObjectFileContents contents;
  contents.fileHash = body.getI64();
  contents.importsHash = body.getI64();
  try {
    contents.typeResult = Syntax::getProg<Ix, Syntax::Builtin>(body, &getIxValue, &Syntax::getBuiltin);
  } catch (const DecodeError&) {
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

std::string objectFilePath(const std::string& sourcePath) {
  const std::size_t slash = sourcePath.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = sourcePath.rfind('.');
  const std::string stem = dot != std::string::npos && dot >= nameStart ? sourcePath.substr(0, dot) : sourcePath;
  return stem + std::string(torvaneObjectFileExtension);
}

std::int64_t hashSourceText(std::string_view text) {
  return static_cast<std::int64_t>(XXH64(text.data(), text.size(), 0));
}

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
  auto& contents = std::get<SuccessfulDecoding<ObjectFileContents>>(result).value;
  if (contents.fileHash != hashSourceText(text) || contents.importsHash != importsHash) {
    logDebug(logger, MinDetail, [&] { return Doc("Outdated interface file found for") + " " + squoted(sourcePath); });
    return std::nullopt;
  }
  logDebug(logger, MinDetail, [&] { return Doc("Loaded interface file for") + " " + squoted(sourcePath); });
  return std::move(contents.typeResult);
}

void writeObjectFile(const std::string& sourcePath, std::string_view text, const CheckedProg& program,
                     std::int64_t importsHash) {
  // The file is the version header, the body's checksum and length, then
  // the body. The body (tens of megabytes for a long literal) goes to the
  // file in pieces as it is encoded, hashed on the way; the header, known
  // only then, is written in front of it last.
  const std::size_t headerSize = Torvane::Prelude::detail::versionedFileHeader(0).size() + 2 * sizeof(std::uint64_t);
  const auto writeBody = [&](const std::function<void(std::string_view)>& put) {
    XXH64_state_t* state = XXH64_createState();
    if (!state) throw std::bad_alloc();
    std::unique_ptr<XXH64_state_t, XXH_errorcode (*)(XXH64_state_t*)> owned(state, &XXH64_freeState);
    XXH64_reset(state, 0);
    std::size_t bodySize = 0;
    Encoder body(
        [&](std::string_view piece) {
          XXH64_update(state, piece.data(), piece.size());
          bodySize += piece.size();
          put(piece);
        },
        std::size_t{1} << 20);
    putObjectFileBody(body, hashSourceText(text), importsHash, program);
    body.flush();
    Encoder header;
    header.putRaw(Torvane::Prelude::detail::versionedFileHeader(2 * sizeof(std::uint64_t) + bodySize));
    header.putI64(static_cast<std::int64_t>(XXH64_digest(state)));
    header.putLength(bodySize);
    return header.take();
  };
  Torvane::Prelude::writeFileAtomically(objectFilePath(sourcePath), headerSize, writeBody, {},
                                        Torvane::Prelude::LinkPolicy::ReplaceLink);
}

} // namespace Torvane::Compile::ObjectFile
