// The generator writes models that ONNX's own checker and strict shape
// inference accept, in every variant the verifier must read.
#include "NetworkDescription.hpp"

#include <onnx/checker.h>
#include <onnx/onnx_pb.h>
#include <onnx/shape_inference/implementation.h>

#include <gtest/gtest.h>

using namespace TorvaneTest;

// Each text, preset or hand-written, takes the same path: it is parsed, built into a model, and
// passed to the checker and then to shape inference. The trace prints the whole text, which tells
// a maintainer which variant failed.
TEST(TestVerifierGenerator, ModelsPassTheOnnxCheckerAndShapeInference) {
  std::vector<std::string> texts;
  for (const auto& name : presetNames()) texts.push_back(presetDescription(name));
  for (const char* t : {
           "dtype float64\ninitializers-as-inputs\ninput 1 1 2\nsub 0.5 0.5\ndense 2 2 random 1 : random 2\nrelu\n"
           "flatten\nreshape 0 -1\ngemm 2 3 random 3 : random 4\n",
           "input 2 1\ndense-left 2 3 random 1 : random 2\nrelu\ndense-left 3 1 random 3 : 0\n",
           "input 2\ndense-left 2 3 random 1 : random 2\nadd 1 2 3\nrelu\nreshape 3 1\nflatten -1\n",
       })
    texts.push_back(t);
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    onnx::ModelProto model;
    buildOnnxModel(parseNetworkDescription(text), model);
    // Taken before inference because InferShapes writes its results into the same model; the bytes
    // are compared again afterwards.
    const auto declared = model.graph().output(0).type().tensor_type().shape().SerializeAsString();
    try {
      onnx::checker::check_model(model);
      // The options turn on type checking and strict mode, so an inference error throws instead of
      // being passed over; data propagation stays off.
      onnx::shape_inference::InferShapes(model, onnx::OpSchemaRegistry::Instance(),
                                         onnx::ShapeInferenceOptions(true, 1, false));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    // Inference merged with the declared output shape and kept it.
    EXPECT_EQ(model.graph().output(0).type().tensor_type().shape().SerializeAsString(), declared);
  }
}

TEST(TestVerifierGenerator, BadDescriptionsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (const auto& c : std::vector<Case>{
           {"relu\n", "line 1: 'relu' before 'input'"},
           {"input 2\ndense 2 2 1 2 3 : 0 0\n", "line 2: expected 4 weights, found 3"},
           {"input 2\ndense 2 2 1 2 3 4 0 0\n", "line 2: dense IN OUT WEIGHTS : BIASES (missing ':')"},
           {"input 2\nadd 1 x\n", "line 2: expected a number, found 'x'"},
           {"input 0\nrelu\n", "line 1: input dimensions are between 1 and 1000000"},
           {"input 2\n", "the description has no layers"},
           {"# nothing\n", "the description has no 'input' line"},
       }) {
    // ADD_FAILURE is reached only when the parser accepts the text. An exception of another type
    // is not caught here and fails the whole test.
    try {
      parseNetworkDescription(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Shapes that do not fit are found when the model is built.
  onnx::ModelProto m;
  // The dense line is consistent in itself, with two weights and one bias for 2 inputs and 1
  // output; only the input of 3 values contradicts it.
  EXPECT_THROW(buildOnnxModel(parseNetworkDescription("input 3\ndense 2 1 1 1 : 0\n"), m), std::runtime_error);
}
