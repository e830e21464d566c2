// The diagnoses of non-linear and alternating-quantifier properties on
// checked specifications: the rendered messages (for causes compilation
// cannot reach, such as a power), the developer errors for unexpected
// types, and a property that is not in the program.
#include <gtest/gtest.h>

#include <string>

#include "../Recheck/Fixtures.hpp"
#include "Torvane/Backend/Queries/Error.hpp"
#include "Torvane/Backend/Queries/Errors.hpp"
#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"

namespace {

using namespace Torvane;
namespace Err = Compile::Error;
using Format = Compile::Error::QueryFormatID;

// The property named `name` of the specification, with the standard library.
struct Checked {
  // The specification after merging with the library, which is what the diagnoses receive.
  RecheckTest::IxProg program;
  // The User identifier asked for, with the place of its declaration. The provenance stays empty
  // if the specification has no declaration of that name.
  Err::DeclProvenance property;
};
Checked check(const std::string& text, const std::string& name) {
  const RecheckTest::IxProg prog = RecheckTest::checkSpec(text);
  Checked out{Compile::Prelude::mergeImports({RecheckTest::Workspace::get().library()}, prog), {}};
  out.property = {Syntax::Identifier{Syntax::Module::User, name}, {}};
  // The search covers the specification before the merge, so a library declaration of the same
  // name cannot supply the provenance.
  for (const auto& d : prog.decls)
    if (Syntax::identifierOf(d).name == name) out.property.provenance = Syntax::provenanceOf(d);
  return out;
}

// The errors the query compiler raises with what the diagnoses found.
void raiseNonLinearity(Prelude::Logger& logger, Format format, const Checked& c) {
  // The diagnosis runs while the error is being built. When it finds no cause it returns a
  // developer error, which ends up in the cause field, so the outer error is still the one thrown.
  Err::throwCompileError(Err::UnsupportedNonLinearConstraint{
      format, c.property, Backend::Queries::Error::diagnoseNonLinearity(logger, c.program, c.property)});
}
void raiseAlternation(Prelude::Logger& logger, Format format, const Checked& c) {
  // Here a failed diagnosis throws by itself before the outer error exists, so the caller gets a
  // bare developer error instead.
  Err::throwCompileError(Err::UnsupportedAlternatingQuantifiers{
      format, c.property, Backend::Queries::Error::diagnoseAlternatingQuantifiers(logger, c.program, c.property)});
}

template <class A>
Err::CompileError raised(A&& action) {
  // Only compile errors are caught; anything else escapes and fails the test.
  try {
    action();
  } catch (const Err::CompileErrorException& e) {
    return e.error();
  }
  ADD_FAILURE() << "nothing raised";
  return Err::DevError{Prelude::Doc("nothing raised")};
}

std::string message(const Err::CompileError& e) { return Prelude::layoutAsText(Err::Message::prettyCompileError(e)); }
std::string devText(const Err::CompileError& e) {
  const auto* d = e.get_if<Err::DevError>();
  return d ? Prelude::layoutAsText(d->message) : "not a developer error";
}

const char* const power = R"(@property
p : Bool
p = exists (x : Rat) . x ^ 2 >= 0
)";

TEST(Diagnosis, PowerWithALinearBase) {
  const Checked c = check(power, "p");
  Prelude::SilentBackend backend;
  Prelude::Logger logger(backend, Prelude::NoDetail);
  const Err::CompileError e = raised([&] {
    raiseNonLinearity(logger, Format::VNNLibQueries, c);
  });
  EXPECT_EQ(message(e),
            "Error at Line 2, Column 1: The property 'p' contains a non-linear constraint which is not supported by "
            "the VNNLib query format.\n"
            "In particular the power at Line 3, Column 26 involves\n"
            "  1. the quantified variable 'x' introduced at Line 3, Columns 12-20\n"
            "  2. which is used in the base of the power\n"
            "\n"
            "Fix: try rewriting the specification to avoid the non-linearity.");
  // The call depth is left at 0.
  EXPECT_EQ(logger.getCallDepth(), 0);
}

TEST(Diagnosis, UnexpectedTypes) {
  const Checked c = check("@property\np : Bool\np = forall (x : Rat) . x >= 0\n", "p");
  Prelude::SilentBackend backend;
  Prelude::Logger logger(backend, Prelude::NoDetail);
  // A linear property: the cause is the developer error, inside the error.
  const Err::CompileError linear = raised([&] {
    raiseNonLinearity(logger, Format::MarabouQueries, c);
  });
  const auto* nonLinear = linear.get_if<Err::UnsupportedNonLinearConstraint>();
  ASSERT_TRUE(nonLinear);
  EXPECT_EQ(nonLinear->format, Format::MarabouQueries);
  EXPECT_EQ(nonLinear->property.identifier, c.property.identifier);
  // The cause holds either a found source or a pointer to another compile error, so it is tested
  // before it is dereferenced twice below.
  const auto* inner = std::get_if<Err::CompileErrorPtr>(&nonLinear->cause);
  ASSERT_TRUE(inner);
  EXPECT_EQ(devText(**inner), "Unexpected linearity type for property 'p'");
  // A property with one kind of quantifier: a developer error of its own.
  const Err::CompileError polarity = raised([&] {
    raiseAlternation(logger, Format::MarabouQueries, c);
  });
  EXPECT_EQ(devText(polarity), "Unexpected polarity type for property 'p'");
}

TEST(Diagnosis, PropertyMissingFromTheProgram) {
  Checked c = check("@property\np : Bool\np = forall (x : Rat) . x >= 0\n", "p");
  // Only the request is renamed; the program still declares p, so looking up q must fail.
  c.property.identifier.name = "q";
  Prelude::SilentBackend backend;
  Prelude::Logger logger(backend, Prelude::NoDetail);
  const Err::CompileError linear = raised([&] {
    raiseNonLinearity(logger, Format::MarabouQueries, c);
  });
  const auto* nonLinear = linear.get_if<Err::UnsupportedNonLinearConstraint>();
  ASSERT_TRUE(nonLinear);
  const auto* inner = std::get_if<Err::CompileErrorPtr>(&nonLinear->cause);
  ASSERT_TRUE(inner);
  // The same split as for unexpected types: the linearity diagnosis hands its developer error back
  // inside the outer error, while the polarity one below throws it directly.
  EXPECT_EQ(devText(**inner), "No declaration found for property 'q' after re-checking it");
  const Err::CompileError polarity = raised([&] {
    raiseAlternation(logger, Format::MarabouQueries, c);
  });
  EXPECT_EQ(devText(polarity), "No declaration found for property 'q' after re-checking it");
}

TEST(Diagnosis, LogLineStartsUnindentedAtMinDetail) {
  const Checked c = check("@property\np : Bool\np = forall (x : Rat) . exists (y : Rat) . x <= y\n", "p");
  auto [result, records] = Prelude::runDelayedLogger(Prelude::MinDetail, [&](Prelude::Logger& logger) {
    // A depth of 3 would indent the line if the diagnosis logged at the caller's depth, so the
    // expected text without leading blanks shows that it does not.
    logger.setCallDepth(3);
    const Err::CompileError e = raised([&] {
      raiseAlternation(logger, Format::MarabouQueries, c);
    });
    // Returning this keeps the check on the error kind next to the records: the log line must come
    // from a diagnosis that succeeded.
    return e.get_if<Err::UnsupportedAlternatingQuantifiers>() != nullptr;
  });
  EXPECT_TRUE(result);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front().textOf,
            "ERROR: found property with alterating quantifiers. Switching to polarity type-checking mode for 'p'\n");
}

} // namespace
