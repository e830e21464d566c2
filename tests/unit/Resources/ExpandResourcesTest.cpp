// Resource expansion on checked specifications: what each kind of resource
// becomes, the warnings and logs of the pass, the inferable parameters, and
// each resource error as the user sees it.
#include "Fixtures.hpp"

#include <cmath>

#include "Torvane/Compile/ExpandResources/Errors.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Expr/BuiltinInterface/Builders.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"

namespace Torvane::Test::Resources {
namespace {

using namespace Torvane::Expr::BuiltinInterface;
using Syntax::Builtin;
using V = Torvane::Expr::Normalised::Value<Builtin>;

// Throws if the name has no resource definition, or if the definition is not a function, as for a
// network, which stays abstract. The reference points into r, so r must outlive it.
const V& valueOf(const ResourceExpansionResult& r, const std::string& name) {
  const auto& decl = r.resourceDefinitions.at(Syntax::Identifier{Syntax::Module::User, name});
  return std::get<Syntax::DefFunction<Torvane::Expr::Normalised::GluedExpr<Builtin>>>(decl).body.normalised;
}
// mpq_class does not reduce the fraction it is given, so callers must pass lowest terms and a
// positive denominator, as in rat(-5, 2).
V rat(std::int64_t n, std::int64_t d = 1) { return VRatLiteral::build<Builtin>(mpq_class(n, d)); }

// The module is compared as well as the name, so a declaration of the same name in another module
// does not count.
bool hasUserDecl(const CheckedProg& prog, const std::string& name) {
  for (const auto& d : prog.decls)
    if (Syntax::identifierOf(d) == Syntax::Identifier{Syntax::Module::User, name}) return true;
  return false;
}
// Keeps the order of the program, so tests can check both which declarations the pass removed and
// that the others did not move.
std::vector<std::string> userDeclNames(const CheckedProg& prog) {
  std::vector<std::string> out;
  for (const auto& d : prog.decls)
    if (Syntax::identifierOf(d).module == Syntax::Module::User) out.push_back(Syntax::identifierOf(d).name);
  return out;
}

using ExpandResourcesTest = ResourceTest;

// ---- Networks ---------------------------------------------------------------------------

TEST_F(ExpandResourcesTest, NetworkBecomesItsNetworkTypeAndStaysAnAbstractDeclaration) {
  // The file of f has the shapes [1, 784] and [1, 10], while its declaration has no leading 1. The
  // file of g matches its declaration as it stands, including the output [1], whose only dimension
  // must not be lost as a batch dimension.
  const auto r =
      expand("@network\nf : Vector Rat 784 -> Vector Rat 10\n\n@network\ng : Tensor Rat [2, 3] -> Tensor Rat [1]\n",
             Resources{"", {{"f", net("f.onnx", {1, 784}, {1, 10})}, {"g", net("g.onnx", {2, 3}, {1})}}, {}, {}});
  ASSERT_EQ(r.networkContext.size(), 2U);
  const auto& [fPath, fType] = r.networkContext.at("f");
  EXPECT_EQ(fPath, path("f.onnx"));
  // The dimensions are those of the declaration, without the leading 1 of the file.
  EXPECT_EQ(fType.inputTensor.dimensions, (std::vector<std::int64_t>{784}));
  EXPECT_EQ(fType.outputTensor.dimensions, (std::vector<std::int64_t>{10}));
  const auto& [gPath, gType] = r.networkContext.at("g");
  EXPECT_EQ(gPath, path("g.onnx"));
  EXPECT_EQ(gType.inputTensor.dimensions, (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(gType.outputTensor.dimensions, (std::vector<std::int64_t>{1}));
  EXPECT_FALSE(hasUserDecl(r.program, "f"));
  // The network leaves the program but keeps an entry among the resource definitions. It has no
  // body there, so references to f still find a declaration but cannot be unfolded.
  const auto& stand = r.resourceDefinitions.at(Syntax::Identifier{Syntax::Module::User, "f"});
  ASSERT_TRUE(std::holds_alternative<Syntax::DefAbstract<Torvane::Expr::Normalised::GluedExpr<Builtin>>>(stand));
}

TEST_F(ExpandResourcesTest, NetworkErrors) {
  // No file: reported before the type is looked at.
  EXPECT_EQ(expandFailure("@network\nf : Vector Rat 2 -> Vector Rat 1\n").message,
            "Error at Line 2, Column 1: No file was provided for the network 'f'.\n"
            "Fix: provide it via the command line using '--network f:FILEPATH'");
  // m is given the value 3 and the file fits that size, yet the network is refused: a size that
  // comes from a given parameter does not count as a constant.
  const Failure variable = expandFailure("@parameter\nm : Nat\n\n@network\nf : Vector Rat m -> Vector Rat 1\n",
                                         Resources{"", {{"f", net("f.onnx", {3}, {1})}}, {}, {{"m", "3"}}});
  EXPECT_EQ(variable.constructor, "NetworkTypeHasVariableSizeTensor");
  EXPECT_NE(variable.message.find("as the size of the input tensor 'm' is not a constant."), std::string::npos)
      << variable.message;
  // The dataset that would fix n at 3 stands after the network, so n is still unknown when the
  // type of f is read. With the dataset first, the same kind of declaration is accepted, as a
  // later test shows.
  const Failure implicit = expandFailure(
      "@parameter(infer=True)\nn : Nat\n\n@network\nf : Vector Rat 2 -> Vector Rat n\n\n@dataset\nd : Vector Rat n\n",
      Resources{"", {{"f", net("f.onnx", {2}, {3})}}, {{"d", writeIdx("d.idx", idxBytes(IdxType::Double, {3}, {1, 2, 3}))}}, {}});
  EXPECT_EQ(implicit.constructor, "NetworkTypeHasImplicitSizeTensor");
  EXPECT_NE(implicit.message.find("the use of the inferable parameter 'n' in the type of network declarations"),
            std::string::npos)
      << implicit.message;
}

// The file given for a network must hold an ONNX model whose one input and
// one output have the declared shapes; leading dimensions of size 1, and in
// the file leading dimensions given by a name, are batch dimensions.
TEST_F(ExpandResourcesTest, NetworkFileIsCheckedAgainstTheDeclaration) {
  using Model = onnx::ModelProto;
  // The protobuf mutable accessors return pointers into the model, so changes made through the
  // result alter the model itself. The model must already have an input or output at index 0.
  auto shape = [](Model& m, bool input) {
    auto* value = input ? m.mutable_graph()->mutable_input(0) : m.mutable_graph()->mutable_output(0);
    return value->mutable_type()->mutable_tensor_type()->mutable_shape();
  };
  // Returns an edit that gives dimension i a name. In ONNX a dimension holds either a number or a
  // name, so setting the name discards the number. The inner lambda copies its captures because it
  // is run after this call has returned.
  auto named = [&](bool input, int i, const char* name) {
    return [=](Model& m) { shape(m, input)->mutable_dim(i)->set_dim_param(name); };
  };
  struct Case {
    const char* name;
    std::vector<std::int64_t> input, output;
    // Applied to the model before it is saved; empty when the model needs no change.
    std::function<void(Model&)> edit;
    const char* constructor;  // none: accepted
    std::string message;      // the first line, the file's path written $FILE
  };
  const std::string mismatch = "Error at Line 2, Column 1: The ";
  // The declared shapes are [5] and [2, 3]. A file input [1, 1, 1, 5] loses its leading ones and
  // matches [5]; [1, 784] loses one and does not, and the message then shows the full shape from
  // the file. A name is skipped only at the front: "batch" in [batch, 5] is dropped, while "n" in
  // [2, n] is a mismatch. [6] has as many elements as [2, 3] but is still refused, so shapes are
  // compared and not element counts. An input that shares its name with an initializer is a weight
  // and is not counted.
  const std::vector<Case> cases = {
      {"leading ones", {1, 1, 1, 5}, {1, 2, 3}, {}, nullptr, ""},
      {"named batch dimension", {1, 5}, {2, 3}, named(true, 0, "batch"), nullptr, ""},
      {"weights also listed as inputs", {5}, {2, 3},
       [](Model& m) { m.mutable_graph()->add_input()->set_name(m.graph().initializer(0).name()); }, nullptr, ""},
      {"too many inputs", {1, 784}, {2, 3}, {}, "NetworkFileShapeMismatch",
       mismatch + "input of the network 'f' has the shape [1, 784] in the file '$FILE', but the shape [5] in its "
                  "declaration."},
      {"same count, other shape", {5}, {3, 2}, {}, "NetworkFileShapeMismatch",
       mismatch + "output of the network 'f' has the shape [3, 2] in the file '$FILE', but the shape [2, 3] in its "
                  "declaration."},
      {"flat output", {5}, {6}, {}, "NetworkFileShapeMismatch", "has the shape [6] in the file"},
      {"named inner dimension", {5}, {2, 3}, named(false, 1, "n"), "NetworkFileShapeMismatch",
       "has the shape [2, n] in the file"},
      {"unknown dimension", {5}, {2, 3}, [&](Model& m) { shape(m, true)->mutable_dim(0)->clear_dim_value(); },
       "NetworkFileShapeMismatch", "has the shape [?] in the file"},
      {"no shape", {5}, {2, 3}, [](Model& m) { m.mutable_graph()->mutable_input(0)->mutable_type()->mutable_tensor_type()->clear_shape(); },
       "NetworkFileInvalid",
       "Error at Line 2, Column 1: The file '$FILE' provided for the network 'f' holds a model that does not give the "
       "shape of its input 'input'."},
      {"not a tensor", {5}, {2, 3}, [](Model& m) { m.mutable_graph()->mutable_output(0)->mutable_type()->mutable_sequence_type(); },
       "NetworkFileInvalid", "holds a model whose output 'output' is not a tensor."},
      {"two inputs", {5}, {2, 3}, [](Model& m) { m.mutable_graph()->add_input()->set_name("mask"); }, "NetworkFileInvalid",
       "holds a model with 2 inputs ('input', 'mask'), but a network has exactly one."},
      {"two outputs", {5}, {2, 3}, [](Model& m) { *m.mutable_graph()->add_output() = m.graph().output(0); },
       "NetworkFileInvalid", "holds a model with 2 outputs ('output', 'output'), but a network has exactly one."},
      {"many inputs", {5}, {2, 3},
       [](Model& m) {
         // Eleven inputs are added to the one already there, which makes 12. The message lists the
         // first ten names and only counts the other two.
         for (int i = 1; i <= 11; ++i) m.mutable_graph()->add_input()->set_name("i" + std::to_string(i));
       },
       "NetworkFileInvalid",
       "holds a model with 12 inputs ('input', 'i1', 'i2', 'i3', 'i4', 'i5', 'i6', 'i7', 'i8', 'i9' and 2 more), but a "
       "network has exactly one."},
      {"no output", {5}, {2, 3}, [](Model& m) { m.mutable_graph()->clear_output(); }, "NetworkFileInvalid",
       "holds a model without an output."},
  };
  const std::string spec = "@network\nf : Tensor Rat [5] -> Tensor Rat [2, 3]\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one file name, so each model replaces the one before it.
    const std::string file = net("f.onnx", c.input, c.output, c.edit);
    // An accepted case needs only one check: the path given comes back unchanged with the network.
    if (!c.constructor) {
      EXPECT_EQ(expand(spec, Resources{"", {{"f", file}}, {}, {}}).networkContext.at("f").first, file);
      continue;
    }
    const Failure f = expandFailure(spec, Resources{"", {{"f", file}}, {}, {}});
    EXPECT_EQ(f.constructor, c.constructor);
    std::string expected = c.message;
    // One replacement is enough, because no message in the table holds the placeholder twice. The
    // 5 is the length of "$FILE".
    if (auto at = expected.find("$FILE"); at != std::string::npos) expected.replace(at, 5, file);
    // A substring search, since some cases give only the telling part of the message and leave out
    // the position and the hint.
    EXPECT_NE(f.message.find(expected), std::string::npos) << f.message;
  }

  // Files that are no ONNX model, or that cannot be read.
  writeBytes(work_ / "text.onnx", "not a real network, only hashed\n");
  // Zero bytes are a valid protobuf encoding of an empty message, so a successful parse alone does
  // not prove that the file holds a model. It still has to be reported as not being one.
  writeBytes(work_ / "empty.onnx", "");
  // A folder exists under its path but cannot be read as a file, which sets it apart from the
  // missing file in the last loop.
  fs::create_directories(work_ / "folder.onnx");
  for (const char* name : {"text.onnx", "empty.onnx"}) {
    const Failure f = expandFailure(spec, Resources{"", {{"f", path(name)}}, {}, {}});
    EXPECT_EQ(f.constructor, "NetworkFileInvalid");
    EXPECT_NE(f.message.find("The file '" + path(name) + "' provided for the network 'f' is not an ONNX model.\n"
                             "Fix: provide an ONNX model with one input and one output, whose shapes match the "
                             "declaration of 'f'."),
              std::string::npos)
        << f.message;
  }
  // Reading fails before there is any content to judge, so the error is about input and output and
  // not about an invalid model.
  for (const char* name : {"folder.onnx", "missing.onnx"})
    EXPECT_EQ(expandFailure(spec, Resources{"", {{"f", path(name)}}, {}, {}}).constructor, "ResourceIOError") << name;
}

TEST_F(ExpandResourcesTest, NetworkSizeFromAnInferableParameterFixedByAnEarlierDataset) {
  // Declarations are handled in the order of the specification: d has ten elements and fixes n at
  // 10, so the output size of f is known when f is reached, and it agrees with the file.
  const auto r = expand(
      "@parameter(infer=True)\nn : Nat\n\n@dataset\nd : Vector Rat n\n\n@network\nf : Vector Rat 2 -> Vector Rat n\n",
      Resources{"",
                {{"f", net("f.onnx", {2}, {10})}},
                {{"d", writeIdx("d.idx", idxBytes(IdxType::Double, {10}, std::vector<double>(10, 0.5)))}},
                {}});
  EXPECT_EQ(r.networkContext.at("f").second.outputTensor.dimensions, (std::vector<std::int64_t>{10}));
}

// ---- Parameters -------------------------------------------------------------------------

TEST_F(ExpandResourcesTest, ParameterValuesOfEveryType) {
  // The values also show which spellings are accepted: brackets and spaces around False,
  // hexadecimal 0x10 for 16, a space after the minus sign in "- 3", and an exponent, where -2.5e-1
  // is the exact fraction -1/4. For Index 10 the value 9 is the largest allowed.
  const auto r = expand(
      "@parameter\nb : Bool\n\n@parameter\nk : Nat\n\n@parameter\ni : Int\n\n@parameter\nq : Rat\n\n"
      "@parameter\nx : Index 10\n",
      Resources{"", {}, {}, {{"b", " ( False ) "}, {"k", "0x10"}, {"i", "- 3"}, {"q", "-2.5e-1"}, {"x", "9"}}});
  EXPECT_EQ(valueOf(r, "b"), VBoolLiteral::build<Builtin>(false));
  EXPECT_EQ(valueOf(r, "k"), VNatLiteral::build<Builtin>(16));
  EXPECT_EQ(valueOf(r, "i"), VIntLiteral::build<Builtin>(-3));
  EXPECT_EQ(valueOf(r, "q"), rat(-1, 4));
  EXPECT_EQ(valueOf(r, "x"), VIndexLiteral::build<Builtin>(9));
  // The specification declares nothing but parameters, so no user declaration may be left in the
  // program.
  EXPECT_TRUE(userDeclNames(r.program).empty());
}

TEST_F(ExpandResourcesTest, ParameterErrors) {
  struct Case {
    const char* spec;
    std::map<std::string, std::string> values;
    const char* message;
  };
  // The errors fall into two groups. Text that cannot be read as the type at all fails to parse:
  // "true" is no Bool because case matters, and 18446744073709551625 is 2^64 + 9. Text that reads
  // as a number but breaks a rule of the type is a mismatch: -3 for a Nat, and 10 for an Index 10,
  // the first value past the range. 1e999999999 is refused as unparsable, since written out it
  // would have a billion digits.
  const std::vector<Case> cases = {
      {"@parameter\nk : Nat\n",
       {},
       "Error at Line 2, Column 1: No value was provided for the parameter 'k'.\n"
       "Fix: provide it via the command line using '--parameter k:VALUE'"},
      // Beyond the signed 64-bit range: refused, never wrapped to 9.
      {"@parameter\nx : Index 10\n",
       {{"x", "18446744073709551625"}},
       "Error at Line 2, Column 1: The value '18446744073709551625' provided for parameter 'x' could not be parsed "
       "as an 'Index'.\nFix: either change the type of 'x' in the specification or change the value provided."},
      {"@parameter\nq : Rat\n",
       {{"q", "1e999999999"}},
       "Error at Line 2, Column 1: The value '1e999999999' provided for parameter 'q' could not be parsed as a "
       "'Rat'.\nFix: either change the type of 'q' in the specification or change the value provided."},
      {"@parameter\nk : Nat\n",
       {{"k", "-3"}},
       "Error at Line 2, Column 1: Mismatch in the type of parameter 'k'.\nExpected something of type 'Nat' but was "
       "provided the value '-3'.\nFix: either change the type of 'k' or ensure the value provided is non-negative."},
      {"@parameter\nx : Index 10\n",
       {{"x", "10"}},
       "Error at Line 2, Column 1: Mismatch in the type of parameter 'x'.\nExpected something of type 'Index 10' but "
       "was provided the value '10'.\nFix: either change the size of the index or ensure the value provided is in the "
       "range '0...9' (inclusive)."},
      {"@parameter\nb : Bool\n",
       {{"b", "true"}},
       "Error at Line 2, Column 1: The value 'true' provided for parameter 'b' could not be parsed as a 'Bool'.\n"
       "Fix: either change the type of 'b' in the specification or change the value provided."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    // The whole message is compared, so the position, the wording and the suggested fix are all
    // fixed here.
    EXPECT_EQ(expandFailure(c.spec, Resources{"", {}, {}, c.values}).message, c.message);
  }
}

// A size that is still to be inferred and a size that comes from a given parameter are both
// refused, but with different errors.
TEST_F(ExpandResourcesTest, IndexParameterWithAVariableSize) {
  // An inferable size is refused whether or not a value is given; its type
  // error comes before the missing value.
  EXPECT_EQ(expandFailure("@parameter(infer=True)\nn : Nat\n\n@parameter\nx : Index n\n").constructor,
            "ParameterTypeInferableParameterIndex");
  // With m at 3 the value 1 would fit, yet the type is refused: the size must be a constant in the
  // specification, whatever values are given.
  EXPECT_EQ(
      expandFailure("@parameter\nm : Nat\n\n@parameter\nx : Index m\n", Resources{"", {}, {}, {{"m", "3"}, {"x", "1"}}})
          .constructor,
      "ParameterTypeVariableSizeIndex");
}

// ---- Datasets ---------------------------------------------------------------------------

TEST_F(ExpandResourcesTest, DatasetsOfEveryElementType) {
  // The stored type need not have the same name as the element type: unsigned bytes serve for Nat,
  // signed bytes for Index, shorts and ints for Int, and floats and doubles for Rat. The numbers
  // test how bytes are read: 200 and 255 would be negative as signed bytes, 300 does not fit in
  // one byte, and -2000000000 needs nearly the full range of 32 bits.
  const Resources given{"",
                        {},
                        {{"r", writeIdx("r.idx", idxBytes(IdxType::Float, {3, 2}, {0.5, 1, 2, 3, 4, -2.5}))},
                         {"l", writeIdx("l.idx", idxBytes(IdxType::Double, {2}, {0.1, 7}))},
                         {"n", writeIdx("n.idx", idxBytes(IdxType::UnsignedByte, {3}, {0, 200, 255}))},
                         {"i", writeIdx("i.idx", idxBytes(IdxType::Short, {2}, {-300, 300}))},
                         {"x", writeIdx("x.idx", idxBytes(IdxType::SignedByte, {2}, {3, 9}))},
                         {"z", writeIdx("z.idx", idxBytes(IdxType::Int, {2}, {-2000000000, 5}))},
                         {"e", writeIdx("e.idx", idxBytes(IdxType::Double, {0, 7}, {}))}},
                        {}};
  const auto r = expand(
      "@dataset\nr : Vector (Vector Rat 2) 3\n\n@dataset\nl : List Rat\n\n@dataset\nn : List Nat\n\n"
      "@dataset\ni : List Int\n\n@dataset\nx : Vector (Index 10) 2\n\n@dataset\nz : List Int\n\n"
      "@dataset\ne : Vector (Vector Rat 3) 0\n",
      given);
  // The file stores its elements row by row, so the six numbers of the shape [3, 2] become three
  // rows of two: 0.5 and 1, then 2 and 3, then 4 and -2.5.
  EXPECT_EQ(valueOf(r, "r"),
            mkVLVec<Builtin>({mkVLVec<Builtin>({rat(1, 2), rat(1)}), mkVLVec<Builtin>({rat(2), rat(3)}),
                              mkVLVec<Builtin>({rat(4), rat(-5, 2)})}));
  // The exact value of the double nearest to 0.1, not 1/10.
  mpq_class tenth(0.1);
  // An mpq_class made from a double holds exactly that double's value, so the dataset may not
  // round or shorten the number on its way.
  EXPECT_EQ(valueOf(r, "l"), mkVList<Builtin>({VRatLiteral::build<Builtin>(tenth), rat(7)}));
  // A power of two as denominator shows that tenth is the binary value, which is close to 1/10 but
  // not equal to it. Without this check the comparison above would not show which of the two is
  // meant.
  EXPECT_EQ(tenth.get_den(), mpz_class(1) << 55);
  EXPECT_EQ(valueOf(r, "n"),
            mkVList<Builtin>(
                {VNatLiteral::build<Builtin>(0), VNatLiteral::build<Builtin>(200), VNatLiteral::build<Builtin>(255)}));
  EXPECT_EQ(valueOf(r, "i"), mkVList<Builtin>({VIntLiteral::build<Builtin>(-300), VIntLiteral::build<Builtin>(300)}));
  EXPECT_EQ(valueOf(r, "x"), mkVLVec<Builtin>({VIndexLiteral::build<Builtin>(3), VIndexLiteral::build<Builtin>(9)}));
  EXPECT_EQ(valueOf(r, "z"),
            mkVList<Builtin>({VIntLiteral::build<Builtin>(-2000000000), VIntLiteral::build<Builtin>(5)}));
  // Outer size 0: empty, the inner size (7, not 3) is never compared.
  EXPECT_EQ(valueOf(r, "e"), mkVLVec<Builtin>({}));
  EXPECT_TRUE(logged("Reading 'r'"));
}

TEST_F(ExpandResourcesTest, EmptyRowsShareOneValue) {
  // A file declaring [100000, 0] holds no element: its rows are one value.
  const Resources given{"", {}, {{"d", writeIdx("d.idx", idxBytes(IdxType::UnsignedByte, {100000, 0}, {}))}}, {}};
  const auto r = expand("@dataset\nd : Vector (Vector Nat 0) 100000\n", given);
  const V& d = valueOf(r, "d");
  // Null if the value is not a builtin applied to arguments, so it is asserted before the spine is
  // read.
  const auto* outer = d.asBuiltin();
  ASSERT_TRUE(outer);
  ASSERT_EQ(outer->spine.size(), 100001U);  // the element type, then the rows
  EXPECT_EQ(outer->spine[1].expr, mkVLVec<Builtin>({}));
  // Separate but equal rows would pass the check above as well. Comparing the nodes of the first
  // and the last row shows that they are one object, so a file that is only a header cannot make
  // the pass build 100000 values.
  EXPECT_EQ(outer->spine[1].expr.node(), outer->spine[100000].expr.node());
}

struct DatasetErrorCase {
  const char* name;
  const char* type;
  // The contents of the file to write; empty means that no file is written, and only a path to a
  // missing one is passed.
  std::string bytes;
  const char* file; // the name given on the command line
  const char* constructor;
  const char* problem; // a part of the message
};
// GoogleTest finds this function through the namespace of the type and uses it to show a case in
// its output. Without it, the object would be printed as raw bytes.
void PrintTo(const DatasetErrorCase& c, std::ostream* os) { *os << c.name; }

// ResourceTest supplies the working folder and the helpers that run the expansion; the second base
// supplies GetParam.
class DatasetErrors : public ResourceTest, public ::testing::WithParamInterface<DatasetErrorCase> {};

TEST_P(DatasetErrors, ReportsTheError) {
  const auto& c = GetParam();
  // An empty string cannot stand for an empty file here, because it already means that the file is
  // missing.
  const std::string file = c.bytes.empty() ? path(c.file) : writeIdx(c.file, c.bytes);
  const Failure f = expandFailure(std::string("@dataset\nd : ") + c.type + "\n", Resources{"", {}, {{"d", file}}, {}});
  // The message is printed when the constructor differs, which shows the error that was raised
  // instead.
  EXPECT_EQ(f.constructor, c.constructor) << f.message;
  std::string problem = c.problem;
  // Runs until no placeholder is left. The path is only known once the test runs, so the table
  // cannot contain it.
  for (std::size_t at; (at = problem.find("$FILE")) != std::string::npos;) problem.replace(at, 5, file);
  EXPECT_NE(f.message.find(problem), std::string::npos) << f.message;
}

// Several cases depend on what is checked first. In SizeMismatch the outer 3 agrees, so the second
// dimension is reported. NegativeNat holds -1 and -2, and the first bad element is named.
// IndexTooLarge has 10, just outside 0 to 9. NoDimensions is a file of one lone number, which is
// not a list of length one. The extension is compared with its case, so d.IDX is refused although
// its contents are valid. NaN and infinity have no rational value, so they make the file
// unparsable. The names become part of the test names, so they must be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatasetErrors,
    ::testing::Values(
        DatasetErrorCase{
            "SizeMismatch", "Vector (Vector Rat 2) 3", idxBytes(IdxType::Double, {3, 4}, std::vector<double>(12, 1)),
            "d.idx", "DatasetDimensionSizeMismatch",
            "Mismatch in the size of the second dimension of dataset 'd'.\nAccording to the specification it "
            "should be '2' but was actually found to be '4' when reading '$FILE'."},
        DatasetErrorCase{"TooFewDimensions", "Vector (Vector Rat 2) 3", idxBytes(IdxType::Double, {3}, {1, 2, 3}),
                         "d.idx", "DatasetDimensionsMismatch",
                         "it should be 2-dimensional but was actually found to be 1-dimensional"},
        DatasetErrorCase{"TooManyDimensions", "Vector (Vector Rat 2) 3",
                         idxBytes(IdxType::Double, {3, 2, 1}, std::vector<double>(6, 1)), "d.idx",
                         "DatasetDimensionsMismatch",
                         "it should be 2-dimensional but was actually found to be 3-dimensional"},
        DatasetErrorCase{"NoDimensions", "List Rat", idxBytes(IdxType::Double, {}, {1}), "d.idx",
                         "DatasetDimensionsMismatch",
                         "it should be 1-dimensional but was actually found to be 0-dimensional"},
        DatasetErrorCase{"NegativeNat", "List Nat", idxBytes(IdxType::SignedByte, {3}, {4, -1, -2}), "d.idx",
                         "DatasetInvalidNat", "Expected elements of type 'Nat' but found value '-1'"},
        DatasetErrorCase{"IndexTooLarge", "Vector (Index 10) 2", idxBytes(IdxType::UnsignedByte, {2}, {3, 10}), "d.idx",
                         "DatasetInvalidIndex", "Expected elements of type 'Index 10' but found value '10'"},
        DatasetErrorCase{"IntegersForRat", "List Rat", idxBytes(IdxType::Int, {1}, {1}), "d.idx", "DatasetTypeMismatch",
                         "Expected elements of type 'Rat' but found elements of type 'Int'"},
        DatasetErrorCase{"FloatsForInt", "List Int", idxBytes(IdxType::Float, {1}, {1}), "d.idx", "DatasetTypeMismatch",
                         "Expected elements of type 'Int' but found elements of type 'Rat'"},
        DatasetErrorCase{"UpperCaseExtension", "List Rat", idxBytes(IdxType::Float, {1}, {1}), "d.IDX",
                         "UnsupportedResourceFormat", "The '.IDX' format of the file provided for the dataset 'd'"},
        DatasetErrorCase{"NoExtension", "List Rat", idxBytes(IdxType::Float, {1}, {1}), "data",
                         "UnsupportedResourceFormat", "The '' format of the file provided for the dataset 'd'"},
        DatasetErrorCase{
            "MissingFile", "List Rat", "", "missing.idx", "ResourceIOError",
            "The following exception occured when trying to read the file provided for dataset 'd':\n  $FILE: "
            "openBinaryFile: does not exist"},
        DatasetErrorCase{"NotIdx", "List Rat", "hello", "d.idx", "UnableToParseResource",
                         "Unable to parse the file '$FILE' provided for the dataset 'd'"},
        DatasetErrorCase{"BadMagic", "List Rat", brokenIdxBytes(IdxBreak::BadMagic), "d.idx", "UnableToParseResource",
                         "'$FILE'"},
        DatasetErrorCase{"UnknownType", "List Rat", brokenIdxBytes(IdxBreak::UnknownType), "d.idx",
                         "UnableToParseResource", "'$FILE'"},
        DatasetErrorCase{"Truncated", "List Rat", brokenIdxBytes(IdxBreak::Truncated), "d.idx", "UnableToParseResource",
                         "'$FILE'"},
        DatasetErrorCase{"TrailingBytes", "List Rat", brokenIdxBytes(IdxBreak::TrailingBytes), "d.idx",
                         "UnableToParseResource", "'$FILE'"},
        DatasetErrorCase{"OverflowingProduct", "List Rat", brokenIdxBytes(IdxBreak::OverflowingProduct), "d.idx",
                         "UnableToParseResource", "'$FILE'"},
        DatasetErrorCase{"NotANumber", "List Rat", idxBytes(IdxType::Double, {2}, {1, std::nan("")}), "d.idx",
                         "UnableToParseResource", "'$FILE'"},
        DatasetErrorCase{"Infinite", "List Rat", idxBytes(IdxType::Float, {1}, {HUGE_VAL}), "d.idx",
                         "UnableToParseResource", "'$FILE'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExpandResourcesTest, DatasetGivenAFolderOrNothing) {
  // The folder's name ends in .idx, so the check of the format lets it through and it is the
  // reading that fails.
  fs::create_directories(work_ / "folder.idx");
  EXPECT_EQ(expandFailure("@dataset\nd : List Rat\n", Resources{"", {}, {{"d", path("folder.idx")}}, {}}).constructor,
            "ResourceIOError");
  EXPECT_EQ(expandFailure("@dataset\nd : List Rat\n").message,
            "Error at Line 2, Column 1: No file was provided for the dataset 'd'.\n"
            "Fix: provide it via the command line using '--dataset d:FILEPATH'");
  // The file has one element and m is 1, so the sizes agree, but a dataset's size may not come
  // from a given parameter. An inferable parameter is allowed there.
  EXPECT_EQ(
      expandFailure("@parameter\nm : Nat\n\n@dataset\nd : Vector Rat m\n",
                    Resources{"", {}, {{"d", writeIdx("d.idx", idxBytes(IdxType::Double, {1}, {1}))}}, {{"m", "1"}}})
          .constructor,
      "DatasetVariableSizeTensor");
}

// ---- Inferable parameters ---------------------------------------------------------------

const char* twoDatasets =
    "@parameter(infer=True)\nn : Nat\n\n@dataset\na : Vector Rat n\n\n@dataset\nb : Vector Rat n\n\n"
    "f : Nat\nf = n\n";

TEST_F(ExpandResourcesTest, InferableParameterFixedByTheFirstDataset) {
  // Both files have ten elements, so they agree on n. Their contents differ, which does not
  // matter, because only the size is used to infer the value.
  const auto r =
      expand(twoDatasets,
             Resources{"",
                       {},
                       {{"a", writeIdx("a.idx", idxBytes(IdxType::Double, {10}, std::vector<double>(10, 1)))},
                        {"b", writeIdx("b.idx", idxBytes(IdxType::Double, {10}, std::vector<double>(10, 2)))}},
                       {}});
  EXPECT_EQ(valueOf(r, "n"), VNatLiteral::build<Builtin>(10));
  EXPECT_TRUE(logged("Inferred 'n' as '10'"));
  // The inferred definition carries the provenance of the first dataset.
  const auto& n = r.resourceDefinitions.at(Syntax::Identifier{Syntax::Module::User, "n"});
  // n has no value of its own in the specification, so its definition points to the place its
  // value was taken from.
  EXPECT_EQ(Syntax::provenanceOf(n),
            Syntax::provenanceOf(r.resourceDefinitions.at(Syntax::Identifier{Syntax::Module::User, "a"})));
  // In the context of the resource definitions, references to n are 10.
  const auto evaluate = Compile::Normalise::NBE::contextEvaluator<Builtin>();
  // The definitions are turned into the form of context that the evaluator expects.
  const auto norm = Compile::Prelude::Contexts::toNormDeclCtx<Builtin>(r.resourceDefinitions);
  // f is the last declaration of the specification and an ordinary function, so it is still the
  // last one after the resources have been taken out. std::get would throw if it were anything but
  // a function.
  const auto fBody =
      std::get<Syntax::DefFunction<Syntax::Expr<Torvane::Expr::DeBruijn::Ix, Builtin>>>(r.program.decls.back()).body;
  // The body of f is just n, so the result is 10 only if the inferred value can be found through
  // the context.
  EXPECT_EQ(evaluate(logger_, norm, {}, fBody), VNatLiteral::build<Builtin>(10));
}

// The first dataset fixes n at 10, and the second is then compared with that value instead of
// replacing it. The error must hold both findings, so the user can see which two files disagree.
TEST_F(ExpandResourcesTest, InferableParameterContradicted) {
  const Failure f =
      expandFailure(twoDatasets,
                    Resources{"",
                              {},
                              {{"a", writeIdx("a.idx", idxBytes(IdxType::Double, {10}, std::vector<double>(10, 1)))},
                               {"b", writeIdx("b.idx", idxBytes(IdxType::Double, {12}, std::vector<double>(12, 2)))}},
                              {}});
  ASSERT_EQ(f.constructor, "InferableParameterContradictory");
  // The assertion before it ends the test on any other error, so the pointer is not null here.
  const auto& e = *f.error->get_if<Compile::Error::InferableParameterContradictory>();
  // first is the dataset that fixed the value and second the one that contradicted it, in the
  // order of the specification.
  EXPECT_EQ(e.first.value, 10);
  EXPECT_EQ(e.first.decl.identifier.name, "a");
  EXPECT_EQ(e.second.value, 12);
  EXPECT_EQ(e.second.decl.identifier.name, "b");
  EXPECT_NE(f.message.find("Inferred the value '10' from dataset 'a' but inferred the value '12' from dataset 'b'."),
            std::string::npos)
      << f.message;
}

TEST_F(ExpandResourcesTest, UninferrableParametersReportTheFirstInKeyOrder) {
  // There is no dataset, so neither parameter can be inferred, but only one error is raised. zeta
  // is declared first, yet alpha is reported, since it comes first by name.
  const Failure f = expandFailure("@parameter(infer=True)\nzeta : Nat\n\n@parameter(infer=True)\nalpha : Nat\n");
  EXPECT_EQ(f.message,
            "Error at Line 5, Columns 1-5: Unable to infer the value of parameter 'alpha'.\n"
            "Fix: For a parameter's value to be inferable, it must be used as the dimension of a dataset "
            "(networks will be supported later).");
}

// ---- The pass as a whole ------------------------------------------------------------------

TEST_F(ExpandResourcesTest, ProgramWithoutResources) {
  // Postulates have no value either, but they are not resources, so they must stay in the program
  // and nothing has to be provided for them.
  const auto r = expand("@postulate\np : Nat\n\nf : Nat\nf = 1\n\n@postulate\nq : Nat\n");
  EXPECT_EQ(userDeclNames(r.program), (std::vector<std::string>{"p", "f", "q"}));
  EXPECT_TRUE(r.networkContext.empty());
  EXPECT_TRUE(r.resourceDefinitions.empty());
  const std::vector<std::string> logs = logTexts();
  std::vector<std::string> noneFound;
  // The texts are indented according to their depth in the log. Each one picked here contains
  // words, so there is a first character that is not a space and substr gets a valid position.
  for (const auto& t : logs)
    if (t.find("found in program") != std::string::npos) noneFound.push_back(t.substr(t.find_first_not_of(' ')));
  // The order is also the order of the kinds in the log: parameters, then datasets, then networks.
  EXPECT_EQ(noneFound,
            (std::vector<std::string>{"No parameters found in program", "No datasets found in program",
                                      "No networks found in program"}));
  // Nothing was provided, so there is nothing unused to warn about.
  for (const auto& m : backend_.records()) EXPECT_NE(m.severityOf, Torvane::Prelude::Severity::Warning) << m.textOf;
  EXPECT_TRUE(logged("Starting expansion of external resources"));
}

TEST_F(ExpandResourcesTest, UnusedResourcesAreWarnedAbout) {
  const auto idx = writeIdx("d.idx", idxBytes(IdxType::Double, {2}, {1, 2}));
  // A network no one declares; a parameter given under a dataset's name
  // (not unused: every resource name counts); a value for an inferable
  // parameter (unused: it is inferred).
  expand("@parameter(infer=True)\nn : Nat\n\n@dataset\nd : Vector Rat n\n",
         Resources{"", {{"net", net("x.onnx", {1}, {1})}}, {{"d", idx}}, {{"d", "1"}, {"n", "5"}}});
  // Warnings are picked by severity and not by text, so an unexpected one would raise the count
  // and fail the assertion below.
  std::vector<std::string> warnings;
  for (const auto& m : backend_.records())
    if (m.severityOf == Torvane::Prelude::Severity::Warning) warnings.push_back(m.textOf);
  // Asserted first, because the checks below index into the list. Datasets get no warning, since d
  // is used.
  ASSERT_EQ(warnings.size(), 2U);
  // The list in braces is exactly { n }: the value given under the name d is left out because a
  // resource of that name exists, although it is a dataset.
  EXPECT_NE(warnings[0].find("the following parameters were provided but not used by the specification: { n }"),
            std::string::npos)
      << warnings[0];
  // The warning for networks comes after the one for parameters.
  EXPECT_NE(warnings[1].find("the following networks were provided but not used by the specification: { net }"),
            std::string::npos)
      << warnings[1];
}

TEST_F(ExpandResourcesTest, IntegrityRecordOfTheRun) {
  const auto idx = writeIdx("d.idx", idxBytes(IdxType::Double, {2}, {1, 2}));
  const std::string network = net("f.onnx", {1}, {1});
  // Resources, functions and a postulate alternate, so removing the resources leaves gaps between
  // the other declarations.
  const auto r = expand(
      "@dataset\nd : List Rat\n\nk : Nat\nk = 1\n\n@network\nf : Vector Rat 1 -> Vector Rat 1\n\n"
      "@postulate\nq : Nat\n\n@parameter\np : Rat\n\nm : Nat\nm = k\n",
      Resources{"", {{"f", network}}, {{"d", idx}}, {{"p", "0.5"}}});
  // Functions and postulates between the resources keep their order.
  EXPECT_EQ(userDeclNames(r.program), (std::vector<std::string>{"k", "q", "m"}));
  EXPECT_EQ(r.integrityInfo.specificationSummary.name, "specification");
  // The path is that of the specification file itself, which is part of the record next to the
  // resources.
  EXPECT_EQ(r.integrityInfo.specificationSummary.filePath, path("spec.trv"));
  ASSERT_EQ(r.integrityInfo.networkSummaries.size(), 1U);
  // The hash is computed again from the file on disk, so this holds only while the model has not
  // changed since the expansion.
  EXPECT_EQ(r.integrityInfo.networkSummaries[0].fileHash, Torvane::Resource::hashFileContents(network));
  ASSERT_EQ(r.integrityInfo.datasetSummaries.size(), 1U);
  // The dataset is recorded under the path it was given by.
  EXPECT_EQ(r.integrityInfo.datasetSummaries[0].filePath, idx);
  // Parameters have no file to hash, so the text is stored as it was given: "0.5", and not the
  // fraction 1/2 it is read as.
  EXPECT_EQ(r.integrityInfo.parameterSummaries, (Torvane::Resource::ResourceMap{{"p", "0.5"}}));
}

} // namespace
} // namespace Torvane::Test::Resources
