#pragma once
// Shared fixture of the resource tests: specifications are written to a
// scratch folder, checked for real (standard library first, installed once
// per test program into a scratch user folder) and handed to the resource
// passes; IDX files are written with the test writer, network files with the
// test networks' generator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <onnx/onnx_pb.h>
#include <unistd.h>

#include "IdxWriter.hpp"
#include "NetworkDescription.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/ExpandResources.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Resource.hpp"
#include "Torvane/Load.hpp"

namespace Torvane::Test::Resources {

namespace fs = std::filesystem;
using Compile::ExpandResources::CheckedProg;
using Compile::ExpandResources::ResourceExpansionResult;
using Torvane::Resource::Resources;

// The compile error a failing action raised: its constructor's name and its
// message as the driver prints it.
struct Failure {
  std::string constructor;
  std::string message;
  std::optional<Compile::Error::CompileError> error;
};

template <class F>
Failure failureOf(F&& action) {
  try {
    action();
  } catch (const Compile::Error::CompileErrorException& e) {
    return Failure{std::string(Compile::Error::constructorName(e.error())),
                   Torvane::Prelude::layoutAsText(Compile::Error::Message::prettyCompileError(e.error())), e.error()};
  }
  ADD_FAILURE() << "no compile error was raised";
  return {};
}

class ResourceTest : public ::testing::Test {
protected:
  static fs::path& root() {
    static fs::path r;
    return r;
  }
  static void SetUpTestSuite() {
    if (!root().empty()) return;
    root() = fs::temp_directory_path() / ("torvane-resources-" + std::to_string(::getpid()));
    fs::remove_all(root());
    fs::create_directories(root());
    ::setenv("TORVANE_PATH", (root() / ".torvane").c_str(), 1);
    std::atexit([] { fs::remove_all(root()); });
  }

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    work_ = root() / name;
    fs::remove_all(work_);
    fs::create_directories(work_);
  }

  std::string path(const std::string& name) const { return (work_ / name).string(); }
  std::string writeIdx(const std::string& name, const std::string& bytes) const {
    writeBytes(work_ / name, bytes);
    return path(name);
  }

  // A network file: an ONNX model of one dense layer from the input shape to
  // the output shape, changed by `edit` (when given) before it is written.
  std::string net(const std::string& name, const std::vector<std::int64_t>& input,
                  const std::vector<std::int64_t>& output,
                  const std::function<void(onnx::ModelProto&)>& edit = {}) const {
    auto product = [](const std::vector<std::int64_t>& dims) {
      std::int64_t p = 1;
      for (std::int64_t d : dims) p *= d;
      return p;
    };
    std::string text = "input";
    for (std::int64_t d : input) text += " " + std::to_string(d);
    text += "\nflatten 0\ndense " + std::to_string(product(input)) + " " + std::to_string(product(output)) +
            " random 1 : random 2\nreshape";
    for (std::int64_t d : output) text += " " + std::to_string(d);
    onnx::ModelProto model;
    TorvaneTest::buildOnnxModel(TorvaneTest::parseNetworkDescription(text + "\n"), model);
    if (edit) edit(model);
    std::string bytes;
    model.SerializeToString(&bytes);
    writeBytes(work_ / name, bytes);
    return path(name);
  }

  // The checked standard library followed by the checked specification.
  CheckedProg load(const std::string& text) {
    const std::string spec = path("spec.trv");
    writeBytes(spec, text);
    Torvane::Prelude::SilentBackend silent;
    Torvane::Prelude::Logger quiet(silent, Torvane::Prelude::NoDetail);
    auto [imports, prog] = Load::typeCheckUserProg(quiet, spec);
    return Compile::Prelude::mergeImports(imports, prog);
  }

  ResourceExpansionResult expand(const std::string& text, Resources resources = {}) {
    CheckedProg prog = load(text);
    resources.specification = path("spec.trv");
    return Compile::ExpandResources::expandResources(logger_, resources, prog);
  }
  Failure expandFailure(const std::string& text, Resources resources = {}) {
    CheckedProg prog = load(text);
    resources.specification = path("spec.trv");
    return failureOf([&] { Compile::ExpandResources::expandResources(logger_, resources, prog); });
  }

  // The texts of the log records so far.
  std::vector<std::string> logTexts() const {
    std::vector<std::string> out;
    for (const auto& m : backend_.records()) out.push_back(m.textOf);
    return out;
  }
  bool logged(const std::string& text) const {
    for (const auto& t : logTexts())
      if (t.find(text) != std::string::npos) return true;
    return false;
  }

  fs::path work_;
  Torvane::Prelude::DelayedBackend backend_;
  Torvane::Prelude::Logger logger_{backend_, Torvane::Prelude::MaxDetail};
};

} // namespace Torvane::Test::Resources
