// libFuzzer target for the back ends: every input that checks is compiled
// to every target that needs no verifier (Marabou and VNN-LIB queries, the
// explicit program, a loss function under one of the logics, Agda), as
// `torvane compile` does, with the queries printed to standard output
// (sent to /dev/null) instead of a folder.
//
// Each network of the specification is given a scratch ONNX file whose input
// and output have the declared shapes (found by asking resource expansion,
// which names the declared shape of a file that disagrees), each
// non-inferable parameter the value "1";
// datasets are not given, so a specification that declares one stops at
// the missing resource. For any input, each target either succeeds or
// raises a compile error or a plain user failure; no other exception may
// escape and the sanitizers must stay quiet. Developer errors are accepted
// here: the back ends refuse forms they do not support (integer arithmetic
// or a postulate in a query, a rational beyond 64 bits in JSON) with one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <onnx/onnx_pb.h>

#include "Common.hpp"
#include "Torvane/Backend/Agda.hpp"
#include "Torvane/Backend/Prelude.hpp"
#include "Torvane/Backend/Queries.hpp"
#include "Torvane/Compile.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/ExpandResources.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Exception.hpp"

namespace {

using namespace Torvane::Fuzz;
using Torvane::Backend::Prelude::DifferentiableLogicID;
using Torvane::Backend::Prelude::QueryFormatID;

// Runs one target; an exception of any other kind is a finding.
template <class F>
void target(const char* name, F&& run) {
  try {
    Torvane::Prelude::runSilentLogger([&](Torvane::Prelude::Logger& logger) { run(logger); });
  } catch (const Torvane::Compile::Error::CompileErrorException& e) {
    // For sorting through a corpus by hand: TORVANE_FUZZ_SHOW_DEV_ERRORS=1
    // prints each developer error's text.
    if (e.error().index() == 0 && std::getenv("TORVANE_FUZZ_SHOW_DEV_ERRORS"))
      std::fprintf(stderr, "%s developer error: %s\n", name,
                   Torvane::Prelude::layoutAsText(Torvane::Compile::Error::Message::prettyCompileError(e.error())).c_str());
  } catch (const Torvane::Prelude::FatalError&) {
  } catch (const Torvane::Prelude::RunFailure&) {
  } catch (const std::exception& e) {
    finding("compile", name, std::string("unexpected exception: ") + e.what());
  }
}

// Queries printed without a folder go to standard output.
void silenceStandardOutput() {
  static const bool done = [] {
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return true;
  }();
  (void)done;
}

// An ONNX model of the given input and output shapes and nothing else: only
// the shapes are read when compiling.
void writeNetwork(const fs::path& p, const std::vector<std::int64_t>& input, const std::vector<std::int64_t>& output) {
  onnx::ModelProto model;
  auto* graph = model.mutable_graph();
  auto shaped = [](onnx::ValueInfoProto* v, const char* name, const std::vector<std::int64_t>& dims) {
    v->set_name(name);
    auto* tensor = v->mutable_type()->mutable_tensor_type();
    tensor->set_elem_type(onnx::TensorProto::FLOAT);
    for (std::int64_t d : dims) tensor->mutable_shape()->add_dim()->set_dim_value(d);
  };
  shaped(graph->add_input(), "input", input);
  shaped(graph->add_output(), "output", output);
  std::ofstream(p, std::ios::binary | std::ios::trunc) << model.SerializeAsString();
}

// Gives every network a file of its declared shapes: each disagreement that
// resource expansion reports names one declared shape, so a network needs at
// most two rounds. Other failures leave the files as they are (the targets
// meet them again).
void fitNetworkFiles(const Torvane::Compile::ExpandResources::CheckedProg& program, const Torvane::Resource::Resources& resources) {
  std::map<std::string, std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>>> shapes;
  for (const auto& [name, path] : resources.networks) {
    shapes[name] = {{1}, {1}};
    writeNetwork(path, {1}, {1});
  }
  for (std::size_t round = 0; round <= 2 * resources.networks.size(); ++round) {
    try {
      Torvane::Prelude::runSilentLogger(
          [&](Torvane::Prelude::Logger& logger) { Torvane::Compile::ExpandResources::expandResources(logger, resources, program); });
      return;
    } catch (const Torvane::Compile::Error::CompileErrorException& e) {
      const auto* mismatch = e.error().get_if<Torvane::Compile::Error::NetworkFileShapeMismatch>();
      if (!mismatch) return;
      auto& [input, output] = shapes[mismatch->decl.identifier.name];
      (mismatch->io == Torvane::Prelude::InputOrOutput::Input ? input : output) = mismatch->declaredDimensions;
      writeNetwork(resources.networks.at(mismatch->decl.identifier.name), input, output);
    } catch (...) {
      return;
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > maxInputBytes) return 0;
  const auto& imports = standardLibrary("compile");
  silenceStandardOutput();
  const fs::path spec = writeSpecification(data, size);
  std::optional<Torvane::Load::CheckedProg> checked;
  try {
    Torvane::Prelude::runSilentLogger([&](Torvane::Prelude::Logger& logger) {
      checked = Torvane::Load::typeCheckOrLoadProg(logger, Torvane::Syntax::Module::User, imports, spec.string());
    });
  } catch (...) {
    return 0;  // what does not check is the check fuzzer's concern
  }
  Torvane::Resource::Resources resources{spec.string(), {}, {}, {}};
  for (const auto& decl : checked->decls) {
    const auto* abstract = std::get_if<Torvane::Syntax::DefAbstract<Torvane::Syntax::Expr<Torvane::Expr::DeBruijn::Ix,
                                                                                          Torvane::Syntax::Builtin>>>(&decl);
    if (!abstract) continue;
    using Kind = Torvane::Syntax::DefAbstractSort::Kind;
    if (abstract->sort.kind() == Kind::NetworkDef)
      resources.networks[abstract->identifier.name] =
          (scratch() / ("network-" + std::to_string(resources.networks.size()) + ".onnx")).string();
    if (abstract->sort.kind() == Kind::ParameterDef && !abstract->sort.isInferableParameter())
      resources.parameters[abstract->identifier.name] = "1";
  }
  const auto merged = Torvane::Compile::Prelude::mergeImports(imports, *checked);
  fitNetworkFiles(merged, resources);
  for (QueryFormatID format : Torvane::Verify::QueryFormat::Core::allQueryFormatIDs)
    target("queries", [&](auto& logger) {
      Torvane::Backend::Queries::compileToQueries(logger, format, merged, resources, std::nullopt);
    });
  target("explicit", [&](auto& logger) { Torvane::Compile::explicitProgram(logger, merged, size % 2 == 0); });
  // One logic per input (STL has no translation), and text or JSON, chosen
  // by its size so that every pairing occurs.
  constexpr DifferentiableLogicID logics[] = {DifferentiableLogicID::TorvaneLoss, DifferentiableLogicID::DL2Loss,
                                              DifferentiableLogicID::GodelLoss, DifferentiableLogicID::LukasiewiczLoss,
                                              DifferentiableLogicID::ProductLoss, DifferentiableLogicID::YagerLoss};
  constexpr std::size_t logicCount = std::size(logics);
  target("loss", [&](auto& logger) {
    Torvane::Compile::lossProgram(logger, logics[size % logicCount], merged, (size / logicCount) % 2 == 1);
  });
  target("agda", [&](auto& logger) {
    Torvane::Backend::Agda::compileProgToAgda(logger, *checked, Torvane::Backend::Agda::AgdaOptions{});
  });
  return 0;
}
