#include "Torvane/Compile/ExpandResources/Dataset/IDX.hpp"

#include <cerrno>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <unordered_map>
#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <gmpxx.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Torvane/Compile/ExpandResources/Errors.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Expr/BuiltinInterface/Builders.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"
#include "Torvane/Prelude/Exception.hpp"

namespace Torvane::Compile::ExpandResources::Dataset::IDX {

using namespace Torvane::Expr::BuiltinInterface;
using Syntax::Builtin;
using Syntax::BuiltinType;
using Torvane::Prelude::Doc;
using Torvane::Resource::ExternalResource;
using V = Torvane::Expr::Normalised::Value<Builtin>;
using Glued = Torvane::Expr::Normalised::GluedExpr<Builtin>;

// ---- Decoding -----------------------------------------------------------------------

std::size_t idxElementSize(IdxElementType type) noexcept {
  switch (type) {
  case IdxElementType::UnsignedByte:
  case IdxElementType::SignedByte: return 1;
  case IdxElementType::Short: return 2;
  case IdxElementType::Int:
  case IdxElementType::Float: return 4;
  case IdxElementType::Double: break;
  }
  return 8;
}

bool idxIsIntegral(IdxElementType type) noexcept {
  return type != IdxElementType::Float && type != IdxElementType::Double;
}

namespace {

std::uint64_t bigEndian(const unsigned char* p, std::size_t n) noexcept {
  std::uint64_t v = 0;
  for (std::size_t k = 0; k < n; ++k) v = (v << 8) | p[k];
  return v;
}

std::optional<IdxElementType> elementTypeOf(unsigned char byte) {
  switch (byte) {
  case 0x08: return IdxElementType::UnsignedByte;
  case 0x09: return IdxElementType::SignedByte;
  case 0x0B: return IdxElementType::Short;
  case 0x0C: return IdxElementType::Int;
  case 0x0D: return IdxElementType::Float;
  case 0x0E: return IdxElementType::Double;
  default: return std::nullopt;
  }
}

} // namespace

std::int64_t IdxData::integerAt(std::size_t i) const noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + payload_ + i * idxElementSize(type_);
  switch (type_) {
  case IdxElementType::UnsignedByte: return p[0];
  case IdxElementType::SignedByte: return static_cast<std::int8_t>(p[0]);
  case IdxElementType::Short: return static_cast<std::int16_t>(static_cast<std::uint16_t>(bigEndian(p, 2)));
  default: return static_cast<std::int32_t>(static_cast<std::uint32_t>(bigEndian(p, 4)));
  }
}

double IdxData::doubleAt(std::size_t i) const noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + payload_ + i * idxElementSize(type_);
  if (type_ == IdxElementType::Float) {
    const auto bits = static_cast<std::uint32_t>(bigEndian(p, 4));
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  const std::uint64_t bits = bigEndian(p, 8);
  double d = 0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

namespace {

// What a header declares: the element type, the dimensions, the number of
// elements and the length of the whole file. None when the bytes do not
// start with a complete, valid header or the declared length leaves 64 bits.
struct IdxHeader {
  IdxElementType type;
  std::vector<std::int64_t> dimensions;
  std::uint64_t count;
  std::size_t headerLength;
  std::uint64_t fileLength;
};

std::optional<IdxHeader> readHeader(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 4 || p[0] != 0 || p[1] != 0) return std::nullopt;
  const std::optional<IdxElementType> type = elementTypeOf(p[2]);
  if (!type) return std::nullopt;
  const std::size_t rank = p[3];
  const std::size_t headerLength = 4 + 4 * rank;
  if (bytes.size() < headerLength) return std::nullopt;
  IdxHeader header{*type, {}, 1, headerLength, 0};
  for (std::size_t k = 0; k < rank; ++k) {
    const std::uint64_t d = bigEndian(p + 4 + 4 * k, 4);
    header.dimensions.push_back(static_cast<std::int64_t>(d));
    // An overflowing product cannot match any real payload length.
    if (d != 0 && header.count > std::numeric_limits<std::uint64_t>::max() / d) return std::nullopt;
    header.count *= d;
  }
  const std::uint64_t elementSize = idxElementSize(*type);
  if (header.count > (std::numeric_limits<std::uint64_t>::max() - headerLength - 1) / elementSize) return std::nullopt;
  header.fileLength = headerLength + header.count * elementSize;
  return header;
}

} // namespace

std::optional<IdxData> decodeIdx(std::string bytes) {
  std::optional<IdxHeader> header = readHeader(bytes);
  if (!header || bytes.size() != header->fileLength) return std::nullopt;
  IdxData data;
  data.type_ = header->type;
  data.dimensions_ = std::move(header->dimensions);
  data.count_ = static_cast<std::size_t>(header->count);
  data.payload_ = header->headerLength;
  data.bytes_ = std::move(bytes);
  if (!data.integral())
    for (std::size_t i = 0; i < data.count_; ++i)
      if (!std::isfinite(data.doubleAt(i))) return std::nullopt;
  return data;
}

// The header is read first; then exactly the length it declares plus one
// byte (so a longer file shows as longer without being read whole). Bytes
// that are no IDX header end the read at once, so a huge unrelated file is
// not read. A pipe, socket or device is refused before anything is read:
// its content may never end (a link to /dev/zero) or never come (a named
// pipe without a writer, which the non-blocking open does not wait for),
// and the integrity record hashes only regular files. A folder fails at
// its first read, as before. A regular file's buffer is sized from the
// file once, never regrown. Failures name the path like every whole-file
// read of the system.
std::string readIdxFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw Torvane::Prelude::IOFailure(path, "openBinaryFile", errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw Torvane::Prelude::IOFailure(path, "openBinaryFile", errno);
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    throw Torvane::Prelude::IOFailure(path, "openBinaryFile", EISDIR, "not a regular file");
  std::string content;
  // Appends up to `want` bytes; false when the file ended first.
  auto readMore = [&](std::size_t want) {
    const std::size_t start = content.size();
    content.resize(start + want);
    std::size_t got = 0;
    while (got < want) {
      const ssize_t n = ::read(fd, content.data() + start + got, want - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw Torvane::Prelude::IOFailure(path, "hGetContents", errno);
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    content.resize(start + got);
    return got == want;
  };
  if (!readMore(4)) return content;
  const auto* p = reinterpret_cast<const unsigned char*>(content.data());
  if (p[0] != 0 || p[1] != 0 || !elementTypeOf(p[2])) return content;
  if (!readMore(4 * static_cast<std::size_t>(p[3]))) return content;
  const std::optional<IdxHeader> header = readHeader(content);
  if (!header) return content;
  const std::uint64_t wanted = header->fileLength + 1;
  content.reserve(
      static_cast<std::size_t>(std::min<std::uint64_t>(wanted, static_cast<std::uint64_t>(info.st_size) + 1)));
  constexpr std::size_t chunk = std::size_t(1) << 20;
  while (content.size() < wanted)
    if (!readMore(static_cast<std::size_t>(std::min<std::uint64_t>(chunk, wanted - content.size())))) break;
  return content;
}

// ---- Conversion along the declared type -------------------------------------------------

namespace {

class Reader {
public:
  Reader(Core::ExpansionContext& ctx, const std::string& path, const Core::DeclProvenance& decl, const Glued& type,
         const IdxData& data)
      : ctx_(ctx), path_(path), decl_(decl), type_(type), data_(data) {
    const auto& dims = data.dimensions();
    // strides_[k]: the number of elements of one slice at level k.
    strides_.assign(dims.size(), 1);
    for (std::size_t k = dims.size(); k-- > 1;) strides_[k - 1] = strides_[k] * static_cast<std::size_t>(dims[k]);
  }

  V convert(const V& t, std::size_t level, std::size_t offset, std::size_t length, bool first) {
    const auto& dims = data_.dimensions();
    if (auto element = VListType::match(t)) {
      if (level == dims.size()) dimensionsMismatch();
      return mkVList<Builtin>(slices(*element, level, offset));
    }
    if (auto vector = VVectorType::match(t)) {
      if (level == dims.size()) dimensionsMismatch();
      checkSize(vector->second, level);
      return mkVLVec<Builtin>(slices(vector->first, level, offset));
    }
    if (first)
      Error::compilerDeveloperError(Doc("Invalid parameter type") + " " +
                                    Torvane::Prelude::squotes(Print::prettyVerbose(type_.unnormalised)) + " " +
                                    "should have been caught during type-checking");
    if (level != dims.size()) dimensionsMismatch();
    if (length != 1) Error::compilerDeveloperError("Malformed IDX file: mismatch between dimensions and acutal data");
    return element(t, offset);
  }

private:
  [[noreturn]] void dimensionsMismatch() const {
    Error::throwCompileError(Error::DatasetDimensionsMismatch{decl_, path_, type_, data_.dimensions()});
  }

  // The elements of one level, converted slice by slice in file order.
  std::vector<V> slices(const V& elementType, std::size_t level, std::size_t offset) {
    const auto count = static_cast<std::size_t>(data_.dimensions()[level]);
    const std::size_t stride = strides_[level];
    std::vector<V> out;
    if (stride == 0 && count > 0) {
      // No element below this level (a later dimension is 0): every slice
      // is the same empty value, converted once and shared, so a file
      // declaring millions of empty rows costs a reference per row; their
      // number is bounded.
      if (count > static_cast<std::size_t>(maxEmptyDatasetRows))
        Error::throwCompileError(Error::DatasetTooManyEmptyRows{
            decl_, path_, data_.dimensions(), static_cast<std::int64_t>(count), maxEmptyDatasetRows});
      out.assign(count, convert(elementType, level + 1, offset, 0, false));
      return out;
    }
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      out.push_back(convert(elementType, level + 1, offset + i * stride, stride, false));
    return out;
  }

  void checkSize(const V& size, std::size_t level) {
    const auto& dims = data_.dimensions();
    const std::int64_t d = dims[level];
    if (auto n = VNatLiteral::match(size)) {
      if (*n != d)
        Error::throwCompileError(Error::DatasetDimensionSizeMismatch{
            decl_, path_, *n, d, dims,
            std::vector<std::int64_t>(dims.begin() + static_cast<std::ptrdiff_t>(level), dims.end())});
      return;
    }
    if (auto x = size.asFreeVar()) {
      const auto& params = ctx_.getInferableParameterContext();
      auto it = params.find(x->identifier);
      if (it != params.end()) {
        const Core::InferableParameterSolution found{decl_, ExternalResource::Dataset, d};
        if (const auto* recorded = std::get_if<Core::InferableParameterSolution>(&it->second)) {
          if (recorded->value != d)
            Error::throwCompileError(Error::InferableParameterContradictory{x->identifier, *recorded, found});
          return;
        }
        ctx_.addPossibleInferableParameterSolution(x->identifier, found);
        return;
      }
    }
    Error::throwCompileError(Error::DatasetVariableSizeTensor{decl_, type_, size});
  }

  V element(const V& t, std::size_t offset) {
    if (data_.integral()) {
      const std::int64_t v = data_.integerAt(offset);
      if (auto size = VIndexType::match(t)) {
        if (auto n = VNatLiteral::match(*size)) {
          if (v < 0 || v >= *n) Error::throwCompileError(Error::DatasetInvalidIndex{decl_, path_, v, *n});
          return VIndexLiteral::build<Builtin>(v);
        }
      }
      if (VNatType::match(t)) {
        if (v < 0) Error::throwCompileError(Error::DatasetInvalidNat{decl_, path_, v});
        return VNatLiteral::build<Builtin>(v);
      }
      if (VIntType::match(t)) return VIntLiteral::build<Builtin>(v);
      Error::throwCompileError(
          Error::DatasetTypeMismatch{decl_, path_, type_, t, VBuiltinType::build<Builtin>(BuiltinType::Int, {})});
    }
    if (VRatType::match(t)) {
      // Datasets hold few distinct values (an 8-bit image has at most 256),
      // and values are immutable: equal elements share one literal node.
      const double d = data_.doubleAt(offset);
      auto [it, added] = rationals_.try_emplace(std::bit_cast<std::uint64_t>(d));
      if (added) {
        mpq_class r(d); // exact: a double is a dyadic rational
        r.canonicalize();
        it->second = VRatLiteral::build<Builtin>(r);
      }
      return it->second;
    }
    Error::throwCompileError(
        Error::DatasetTypeMismatch{decl_, path_, type_, t, VBuiltinType::build<Builtin>(BuiltinType::Rat, {})});
  }

  Core::ExpansionContext& ctx_;
  const std::string& path_;
  const Core::DeclProvenance& decl_;
  const Glued& type_;
  const IdxData& data_;
  std::vector<std::size_t> strides_;
  // The literal of each distinct element value met so far, by its bits.
  std::unordered_map<std::uint64_t, V> rationals_;
};

} // namespace

V readIDX(Core::ExpansionContext& ctx, const std::string& path, const Core::DeclProvenance& decl, const Glued& type) {
  std::string bytes;
  try {
    bytes = readIdxFile(path);
  } catch (const Torvane::Prelude::IOFailure& e) {
    Error::throwCompileError(Error::ResourceIOError{decl, ExternalResource::Dataset, e.what()});
  }
  std::optional<IdxData> data = decodeIdx(std::move(bytes));
  if (!data) Error::throwCompileError(Error::UnableToParseResource{decl, ExternalResource::Dataset, path});
  Reader reader(ctx, path, decl, type, *data);
  return reader.convert(type.normalised, 0, 0, data->size(), true);
}

} // namespace Torvane::Compile::ExpandResources::Dataset::IDX
