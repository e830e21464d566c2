// torvane-onnx-gen: writes an ONNX model of a dense ReLU network, from a
// description file (see NetworkDescription.hpp) or a named preset.
//
//   torvane-onnx-gen DESCRIPTION-FILE OUTPUT.onnx
//   torvane-onnx-gen --preset NAME OUTPUT.onnx
//   torvane-onnx-gen --list-presets
//   torvane-onnx-gen --print-preset NAME
#include "NetworkDescription.hpp"

#include <google/protobuf/stubs/common.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

// Status 2 marks a wrong command line, apart from the 1 that `main` returns for a failed run.
int usage() {
  std::cerr << "usage: torvane-onnx-gen DESCRIPTION-FILE OUTPUT.onnx\n"
               "       torvane-onnx-gen --preset NAME OUTPUT.onnx\n"
               "       torvane-onnx-gen --list-presets\n"
               "       torvane-onnx-gen --print-preset NAME\n";
  return 2;
}

std::string presetOrFail(const std::string& name) {
  auto text = TorvaneTest::presetDescription(name);
  // An empty text is how `presetDescription` reports an unknown name.
  if (text.empty()) throw std::runtime_error("unknown preset '" + name + "' (see --list-presets)");
  return text;
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--list-presets") {
    for (const auto& n : TorvaneTest::presetNames()) std::cout << n << "\n";
    return 0;
  }
  if (args.size() == 2 && args[0] == "--print-preset") {
    std::cout << presetOrFail(args[1]);
    return 0;
  }
  std::string text, output;
  if (args.size() == 3 && args[0] == "--preset") {
    text = presetOrFail(args[1]);
    output = args[2];
  } else if (args.size() == 2 && !args[0].empty() && args[0][0] != '-') {
    // A first argument that starts with "-" does not get here, so a mistyped option prints the
    // usage instead of being opened as a file.
    std::ifstream in(args[0], std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + args[0]);
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    output = args[1];
  } else {
    return usage();
  }
  // Parsing finishes before writing starts, so a faulty description leaves an existing output file
  // as it was.
  TorvaneTest::writeOnnxModel(TorvaneTest::parseNetworkDescription(text), output);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Stays 1 when `run` throws, since the assignment is then never reached.
  int status = 1;
  try {
    status = run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "torvane-onnx-gen: " << e.what() << "\n";
  }
  // Must come last: it frees the library's global data, and by now the model, local to
  // `writeOnnxModel`, is gone.
  google::protobuf::ShutdownProtobufLibrary();
  return status;
}
