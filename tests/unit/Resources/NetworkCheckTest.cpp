// Network types that type checking should have refused reach network
// checking only through a broken invariant: developer errors, built here
// from hand-made values.
#include "Fixtures.hpp"

#include "Torvane/Compile/ExpandResources/Errors.hpp"
#include "Torvane/Compile/ExpandResources/Network.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"

namespace Torvane::Test::Resources {
namespace {

using namespace Torvane::Expr::BuiltinInterface;
using Syntax::Builtin;
using V = Torvane::Expr::Normalised::Value<Builtin>;
using E = Syntax::Expr<Torvane::Expr::DeBruijn::Ix, Builtin>;

// Builds the vector type applied to its element type and its length. The length is an irrelevant
// argument, the element type a relevant one, and nesting calls gives more dimensions.
V vectorOf(V element, std::int64_t size) {
  return VBuiltinType::build<Builtin>(
      Syntax::BuiltinType::Vector,
      {{{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(element)},
       {{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Irrelevant, VNatLiteral::build<Builtin>(size)}});
}
// Builds a plain arrow: the binder shows its type and no name. The visibility is left to the
// caller so that a test can make an arrow that is not an ordinary explicit function.
V function(Syntax::Visibility visibility, V input, V output) {
  return V::VPi(
      {{}, {Syntax::BinderNamingForm::OnlyType(), false}, visibility, Syntax::Relevance::Relevant, std::move(input)},
      std::move(output));
}

// Runs checkNetwork on a network "f" declared with the given type and returns the failure it
// raises. No f.onnx is created, because the failures expected here concern the type alone.
Failure check(const V& type) {
  Torvane::Prelude::SilentBackend backend;
  Torvane::Prelude::Logger logger(backend, Torvane::Prelude::NoDetail);
  const Torvane::Resource::Resources resources;
  Compile::ExpandResources::Core::ExpansionContext ctx(logger, resources);
  // The name has to agree with the key of the location map passed below, which ties "f" to its
  // file.
  const Compile::Error::DeclProvenance decl{{Syntax::Module::User, "f"}, {}};
  return failureOf([&] {
    // The type is passed as a pair: a hole in the place of the written expression, and the
    // evaluated value that the tests vary.
    Compile::ExpandResources::Network::checkNetwork(ctx, {{"f", "f.onnx"}}, decl, {E::Hole({}, "t"), type});
  });
}

TEST(NetworkCheck, ShapesTypeCheckingRefusesAreDeveloperErrors) {
  const V rat = VRatType::build<Builtin>();
  const V nat = VNatType::build<Builtin>();
  // A bare vector has no arrow at all, so it gets a message of its own, different from that of the
  // arrows below.
  EXPECT_NE(
      check(vectorOf(rat, 2))
          .message.find("Should have caught the fact that the network type is not a function during type-checking"),
      std::string::npos);
  // Each arrow breaks one rule: the argument is implicit, the input is a bare rational instead of
  // a tensor, or the output has natural numbers as elements.
  for (const V& type : {function(Syntax::Visibility::Implicit(), vectorOf(rat, 2), vectorOf(rat, 1)),
                        function(Syntax::Visibility::Explicit(), rat, vectorOf(rat, 1)),
                        function(Syntax::Visibility::Explicit(), vectorOf(rat, 2), vectorOf(nat, 1))}) {
    const Failure f = check(type);
    EXPECT_EQ(f.constructor, "DevError");
    // The message is matched on both sides of the printed type, which leaves the way the type is
    // printed unpinned.
    EXPECT_NE(f.message.find("Invalid network type '"), std::string::npos) << f.message;
    EXPECT_NE(f.message.find("' should have been caught during type-checking"), std::string::npos) << f.message;
  }
}

// A tensor whose dimension list did not reduce to vectors (the checker
// refuses it in a specification, so it is built by hand here).
TEST(NetworkCheck, TensorWithAVariableDimensionList) {
  // A free variable standing for the whole list of dimensions: there is no length to read from it,
  // not even the number of dimensions.
  const V dims = V::VFreeVar({Syntax::Module::User, "ds"});
  // Here the tensor stays an application of its identifier to the element type and the dimensions,
  // instead of the nested vectors that vectorOf builds.
  const V tensor =
      V::VFreeVar(tensorIdentifier(),
                  {{{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, VRatType::build<Builtin>()},
                   {{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, dims}});
  // The output is a well-formed vector of one rational, so the failure can come from the input
  // alone.
  const Failure f = check(function(Syntax::Visibility::Explicit(), tensor, vectorOf(VRatType::build<Builtin>(), 1)));
  // Stops the test on another error, since the pointer from get_if below is dereferenced without a
  // check.
  ASSERT_EQ(f.constructor, "NetworkTypeHasVariableSizeTensor");
  const auto& e = *f.error->get_if<Compile::Error::NetworkTypeHasVariableSizeTensor>();
  // The error carries the dimension value itself and the side of the arrow on which it was found.
  EXPECT_EQ(e.size, dims);
  EXPECT_EQ(e.io, Torvane::Prelude::InputOrOutput::Input);
}

} // namespace
} // namespace Torvane::Test::Resources
