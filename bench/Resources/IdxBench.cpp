// Reading IDX datasets: a generated file of 10,000 images of 28x28 float32
// (31.4 MB), decoded whole; and the conversion of 1,000 such images into
// the dataset's value (a vector literal of exact rationals).
//
// Besides the time, each benchmark reports
//   peakRSS          the process's peak resident set size so far (bytes);
//   heldPerElement   heap held by the result, per element (bytes);
//   filePerElement   the file's own bytes per element.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "IdxWriter.hpp"
#include "Torvane/Compile/ExpandResources/Dataset/IDX.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace {

namespace fs = std::filesystem;
namespace IDX = Torvane::Compile::ExpandResources::Dataset::IDX;
using namespace Torvane::Expr::BuiltinInterface;
using Torvane::Syntax::Builtin;
using V = Torvane::Expr::Normalised::Value<Builtin>;

std::size_t heapInUse() { return mallinfo2().uordblks; }
double peakRSS() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// images x 28 x 28 float32 values in [0, 1), written once per size.
std::string imagesFile(std::uint32_t images) {
  const fs::path file = fs::temp_directory_path() /
      ("torvane-idxbench-" + std::to_string(::getpid()) + "-" + std::to_string(images) + ".idx");
  if (!fs::exists(file)) {
    static std::vector<fs::path> written;
    if (written.empty())
      std::atexit([] {
        for (const auto& f : written) fs::remove(f);
      });
    written.push_back(file);
    std::vector<double> values(static_cast<std::size_t>(images) * 28 * 28);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i % 256) / 256.0;
    Torvane::Test::writeBytes(file, Torvane::Test::idxBytes(Torvane::Test::IdxType::Float, {images, 28, 28}, values));
  }
  return file.string();
}

void BM_DecodeIdx(benchmark::State& state) {
  const std::string file = imagesFile(10000);
  const double elements = 10000.0 * 28 * 28;
  double held = 0;
  for (auto _ : state) {
    const std::size_t before = heapInUse();
    auto data = IDX::decodeIdx(IDX::readIdxFile(file));
    held = static_cast<double>(heapInUse() - before);
    benchmark::DoNotOptimize(data->doubleAt(data->size() - 1));
  }
  state.counters["heldPerElement"] = held / elements;
  state.counters["filePerElement"] = static_cast<double>(fs::file_size(file)) / elements;
  state.counters["peakRSS"] = peakRSS();
}
BENCHMARK(BM_DecodeIdx)->Unit(benchmark::kMillisecond);

V vectorOf(V element, std::int64_t size) {
  using Torvane::Syntax::Relevance;
  using Torvane::Syntax::Visibility;
  return VBuiltinType::build<Builtin>(
      Torvane::Syntax::BuiltinType::Vector,
      {{{}, Visibility::Explicit(), Relevance::Relevant, std::move(element)},
       {{}, Visibility::Explicit(), Relevance::Irrelevant, VNatLiteral::build<Builtin>(size)}});
}

void BM_ReadIdxDataset(benchmark::State& state) {
  const std::string file = imagesFile(1000);
  const double elements = 1000.0 * 28 * 28;
  const V type = vectorOf(vectorOf(vectorOf(VRatType::build<Builtin>(), 28), 28), 1000);
  const Torvane::Compile::Error::DeclProvenance decl{{Torvane::Syntax::Module::User, "images"}, {}};
  Torvane::Prelude::SilentBackend backend;
  Torvane::Prelude::Logger logger(backend, Torvane::Prelude::NoDetail);
  const Torvane::Resource::Resources resources;
  double held = 0;
  for (auto _ : state) {
    Torvane::Compile::ExpandResources::Core::ExpansionContext ctx(logger, resources);
    const std::size_t before = heapInUse();
    V value = IDX::readIDX(ctx, file, decl, {{}, type});
    held = static_cast<double>(heapInUse() - before);
    benchmark::DoNotOptimize(value.hash());
  }
  state.counters["heldPerElement"] = held / elements;
  state.counters["peakRSS"] = peakRSS();
}
BENCHMARK(BM_ReadIdxDataset)->Unit(benchmark::kMillisecond);

} // namespace
