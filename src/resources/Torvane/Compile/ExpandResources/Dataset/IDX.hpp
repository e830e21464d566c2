#pragma once
// IDX array files and the dataset reader built on them.
//
// File layout (all numbers big-endian): two zero bytes, the element type
// byte (0x08 unsigned byte, 0x09 signed byte, 0x0B 16-bit, 0x0C 32-bit
// integer, 0x0D 32-bit float, 0x0E 64-bit float), the number of dimensions
// (one byte), each dimension as an unsigned 32-bit integer, then the
// elements in row-major order.
//
// `decodeIdx` checks the whole layout before anything is read: the magic
// bytes, a known element type, the product of the dimensions (overflow
// safe), the exact payload length (no missing and no trailing bytes) and,
// for float files, that every element is finite. The decoded data keep the
// file's bytes and decode each element when it is asked for, so holding a
// file costs its own size in memory and nothing per element beyond it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Torvane/Compile/ExpandResources/Core.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Compile::ExpandResources::Dataset::IDX {

enum class IdxElementType : std::uint8_t {
  UnsignedByte = 0x08,
  SignedByte = 0x09,
  Short = 0x0B,
  Int = 0x0C,
  Float = 0x0D,
  Double = 0x0E
};

// The most rows a dataset's level may have that hold no values (a later
// dimension is 0): they cost memory that no bytes of the file pay for, so a
// 12-byte file could otherwise declare 2^32 of them.
inline constexpr std::int64_t maxEmptyDatasetRows = std::int64_t{1} << 24;

// The bytes of one element of the type.
std::size_t idxElementSize(IdxElementType type) noexcept;
// Whether the elements are integers (else floating point).
bool idxIsIntegral(IdxElementType type) noexcept;

class IdxData {
public:
  IdxElementType elementType() const noexcept { return type_; }
  bool integral() const noexcept { return idxIsIntegral(type_); }
  const std::vector<std::int64_t>& dimensions() const noexcept { return dimensions_; }
  // The number of elements: the product of the dimensions.
  std::size_t size() const noexcept { return count_; }
  // Element i (row-major) of an integer file, or of a float file.
  std::int64_t integerAt(std::size_t i) const noexcept;
  double doubleAt(std::size_t i) const noexcept;

private:
  friend std::optional<IdxData> decodeIdx(std::string bytes);
  IdxElementType type_ = IdxElementType::UnsignedByte;
  std::vector<std::int64_t> dimensions_;
  std::size_t count_ = 0;
  std::size_t payload_ = 0; // offset of the first element
  std::string bytes_;
};

// A file's bytes as far as an IDX reader needs them: its header, then the
// length the header declares plus one byte, in one buffer sized once. Bytes
// that are no IDX header stop the read at once (so a device or an endless
// pipe is never read to its end). Throws IOFailure naming the path.
std::string readIdxFile(const std::string& path);

// The data of a file's bytes; none when they are not a valid IDX file.
std::optional<IdxData> decodeIdx(std::string bytes);

// The dataset's value read from an IDX file along its declared type:
// nested list and vector literals whose leaves are `LNat`, `LInt`, `LIndex`
// (integer files) or `LRat` (float files, the exact value of each double)
// literals. Raises `ResourceIOError` (the file cannot be read),
// `UnableToParseResource` (not a valid IDX file), and the dataset errors
// for dimensions, sizes and elements that do not match the type; an
// inferable parameter used as a vector size is fixed (or checked) here.
Expr::Normalised::Value<Syntax::Builtin> readIDX(Core::ExpansionContext& ctx, const std::string& path,
                                                 const Core::DeclProvenance& decl,
                                                 const Expr::Normalised::GluedExpr<Syntax::Builtin>& type);

} // namespace Torvane::Compile::ExpandResources::Dataset::IDX
