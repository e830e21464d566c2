// Interface files: writing, reuse for the same text, and every way a file
// can fail to be reused (each logged, none failing the run).
#include <gtest/gtest.h>


#include <algorithm>
#include <stdexcept>

#include "Fixtures.hpp"
#include "Torvane/Compile/ObjectFile.hpp"
#include "Torvane/Syntax/ASTBinary.hpp"
#include "Torvane/Prelude/Version.hpp"

namespace {

using namespace FrontEndTest;
using namespace Torvane::Compile::ObjectFile;
namespace fs = std::filesystem;

// Spans columns 1 to 9 of one line, so nodes built with different line values have different
// provenances and a node that comes back with another node's provenance shows up in a comparison.
Provenance at(std::int32_t line, Module m = Module::User) { return Syntax::mkProvenance({line, 1}, {line, 9}, m); }

// A program that uses every form of expression, declaration and builtin
// family, with provenances.
IxProg sampleProgram() {
  using Syntax::BuiltinConstructor;
  using Syntax::BuiltinFunction;
  const IxExpr rat = IxExpr::Builtin(at(1), Builtin(BuiltinType::Rat));
  // A two-element vector literal: the 2 in LVec(2) matches the two explicit arguments, and the
  // element type comes first as an implicit, irrelevant one. Both literals are negative, so a sign
  // has to survive encoding, once in a fraction and once in an integer.
  const IxExpr vecLit = IxExpr::App(
      at(2), IxExpr::Builtin(at(2), Builtin(BuiltinConstructor::LVec(2))),
      {IxArg{at(2), Syntax::Visibility::Implicit(true), Syntax::Relevance::Irrelevant, rat},
       arg(IxExpr::Builtin(at(3), Builtin(BuiltinConstructor::LRat(mpq_class(-7, 3))))),
       arg(IxExpr::Builtin(at(3), Builtin(BuiltinConstructor::LInt(-5))))});
  const IxExpr add = IxExpr::Builtin(at(4), Builtin(BuiltinFunction::Add(Syntax::AddDomain::AddRat)));
  // The index var(0) in the let's body means y, the innermost binder, not the lambda's x. The two
  // binders differ in naming form, visibility and relevance, so a field that is dropped or swapped
  // in the file changes the result.
  const IxExpr body = IxExpr::Lam(
      at(5),
      IxBinder{at(5), Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName("x"), true},
               Syntax::Visibility::Instance(true), Syntax::Relevance::Relevant, IxExpr::Hole(at(5), "_h")},
      IxExpr::Let(at(6), IxExpr::Meta(at(6), Syntax::MetaID{3}),
                  IxBinder{at(6), Syntax::BinderDisplayForm{Syntax::BinderNamingForm::NameAndType("y"), false},
                           Syntax::Visibility::Explicit(), Syntax::Relevance::Irrelevant, type0()},
                  app(add, {arg(var(0)), arg(IxExpr::FreeVar(at(7, Module::StdLib), Identifier{Module::StdLib, "bigAnd"})),
                            arg(vecLit)})));
  const IxExpr type = IxExpr::Pi(at(8), binder(std::nullopt, IxExpr::Builtin(at(8), Builtin(Syntax::TypeClass::HasEq(Syntax::EqualityOp::Neq)))),
                                 IxExpr::Universe(at(8), Syntax::UniverseLevel{2}));
  // The program only has to be encodable, not well scoped or well typed: the body of q is index 7
  // under no binder at all. It should be passed to the writer and the reader, not to passes that
  // look indices up.
  return IxProg{{
      Syntax::DefAbstract<IxExpr>{at(9), Identifier{Module::User, "n"},
                                  Syntax::DefAbstractSort::ParameterDef(Syntax::ParameterSort::Inferable),
                                  IxExpr::Builtin(at(9), Builtin::NatInDomainConstraint())},
      Syntax::DefFunction<IxExpr>{at(10), Identifier{Module::User, "p"},
                                  {Syntax::Annotation::AnnProperty, Syntax::Annotation::AnnNoInline}, type, body},
      function("q", IxExpr::Builtin(at(11), Builtin(Syntax::TypeClassOp::FromVecTC())), var(7)),
  }};
}

// Plain equality ignores provenances, so they are compared separately, declaration by declaration.
// Equality has to come first: it establishes that both programs have the same number of
// declarations and bodies in the same places, which the indexing of b and the use of y below
// depend on.
bool sameWithProvenances(const IxProg& a, const IxProg& b) {
  if (!(a == b)) return false;
  for (std::size_t k = 0; k < a.decls.size(); ++k) {
    if (Syntax::provenanceOf(a.decls[k]) != Syntax::provenanceOf(b.decls[k])) return false;
    if (!Syntax::equalWithProvenance(Syntax::typeOf(a.decls[k]), Syntax::typeOf(b.decls[k]))) return false;
    const IxExpr* x = Syntax::bodyOf(a.decls[k]);
    const IxExpr* y = Syntax::bodyOf(b.decls[k]);
    // A declaration without a body, such as the DefAbstract in the sample, gives a null x and has
    // nothing more to compare.
    if (x && !Syntax::equalWithProvenance(*x, *y)) return false;
  }
  return true;
}

// The outcome of one attempt at reuse. The program is empty when the file was not used, and the
// records then say why.
struct Read {
  std::optional<IxProg> program;
  std::vector<std::string> records;
};

// Reads the interface file that belongs to source, as if the source now held text. The default
// imports hash is that of no imports, which is also what writeObjectFile records when it is given
// none, so the two agree unless a test passes a hash.
Read read(const std::string& source, const std::string& text, const Prelude::VersionedReadOptions& options = {},
          std::int64_t importsHash = hashImports({})) {
  Read out;
  // logTexts hands back the log records, so the program has to leave the callback through the
  // captured result.
  out.records = logTexts(Prelude::MinDetail, [&](Prelude::Logger& logger) {
    out.program = readObjectFile(logger, source, text, importsHash, options);
  });
  return out;
}

// The bytes of a version-tagged file written by another program version.
std::string foreignVersionFile(const std::string& version, const std::string& payload) {
  // The order is that of the file format: the version as text, then the payload as one byte
  // string. Only the version differs from a file of the running program, so a test can vary the
  // tag and the payload independently.
  Prelude::Encoder e;
  e.putText(version);
  e.putBytes(payload);
  return e.take();
}

// Encodes the contents with the hash of the given text and of no imports. A file built from it
// therefore counts as up to date for a read of that same text with the default imports hash.
std::string payloadOf(const IxProg& prog, const std::string& text) {
  Prelude::Encoder e;
  putObjectFileContents(e, ObjectFileContents{hashSourceText(text), hashImports({}), prog});
  return e.take();
}

// The source text most tests write and read with. A changed source is the same program with False
// in place of True, so the two differ in hash although both are valid.
const std::string text = "p : Bool\np = True\n";

TEST(ObjectFile, PathReplacesTheExtensionOfTheLastComponent) {
  EXPECT_EQ(objectFilePath("spec.trv"), "spec.trvo");
  EXPECT_EQ(objectFilePath("dir/spec.trv"), "dir/spec.trvo");
  // Only the last extension goes: x.tar.trv keeps its .tar part.
  EXPECT_EQ(objectFilePath("/a/x.tar.trv"), "/a/x.tar.trvo");
  EXPECT_EQ(objectFilePath("spec"), "spec.trvo");
  // The dot here belongs to the folder. Searching the whole path for the last dot would cut it to
  // "a" and lose the file name.
  EXPECT_EQ(objectFilePath("a.b/spec"), "a.b/spec.trvo");
}

TEST(ObjectFile, TheHashDependsOnlyOnTheText) {
  // The copy holds the same characters at another address, so the hash has to come from the
  // contents.
  EXPECT_EQ(hashSourceText(text), hashSourceText(std::string(text)));
  EXPECT_NE(hashSourceText(text), hashSourceText("p : Bool\np = False\n"));
  // xxHash64 of the empty text with seed 0: fixed across runs and builds.
  EXPECT_EQ(static_cast<std::uint64_t>(hashSourceText("")), 0xEF46DB3751D8E999ULL);
}

TEST(ObjectFile, AWrittenFileIsReusedForTheSameText) {
  TempFolder dir;
  const std::string source = (dir.path() / "spec.trv").string();
  // Nothing has been written yet. A missing file is an ordinary outcome: it costs one log record
  // and leaves the program empty, and no exception reaches the caller.
  Read first = read(source, text);
  EXPECT_FALSE(first.program);
  ASSERT_EQ(first.records.size(), 1u);
  // The path in the message is that of the interface file, made here by adding "o" to the source
  // path: spec.trv becomes spec.trvo.
  EXPECT_EQ(first.records[0], "Unable to restore interface file '" + source +
                                  "' as the following IO error was thrown:\n  " + source +
                                  "o: openBinaryFile: does not exist (No such file or directory)");

  writeObjectFile(source, text, sampleProgram());
  EXPECT_TRUE(fs::exists(dir.path() / "spec.trvo"));
  Read second = read(source, text);
  ASSERT_TRUE(second.program);
  EXPECT_TRUE(sameWithProvenances(*second.program, sampleProgram()));
  EXPECT_EQ(second.records, (std::vector<std::string>{"Loaded interface file for '" + source + "'"}));
  // Only the interface file was added: no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The file is written in pieces as it is encoded; its bytes are the
// version tag and the payload all the same, also for a program of several
// pieces.
TEST(ObjectFile, TheFileIsTheVersionTagAndThePayload) {
  TempFolder dir;
  const std::string source = (dir.path() / "spec.trv").string();
  std::vector<IxArg> elements;
  // Every element has its own value and its own line in its provenance, so no two are alike and
  // the encoding grows with the number of elements.
  for (std::int32_t k = 0; k < 20000; ++k)
    elements.push_back(arg(IxExpr::Builtin(at(k + 1), Builtin(Syntax::BuiltinConstructor::LNat(k)))));
  const IxProg large{{function("v", type0(),
                               IxExpr::App(at(1), IxExpr::Builtin(at(1), Builtin(Syntax::BuiltinConstructor::LVec(20000))),
                                           elements))}};
  // Both programs go to the same path, so the second write also has to replace the first file
  // completely. The large one comes last because the size check after the loop reads whatever was
  // written last.
  for (const IxProg& prog : {sampleProgram(), large}) {
    writeObjectFile(source, text, prog);
    const std::string bytes = readFile(dir.path() / "spec.trvo");
    EXPECT_EQ(bytes, Prelude::detail::versionedFileContent(payloadOf(prog, text)));
  }
  // Guards the premise of the test: the large file must exceed 1,048,576 bytes, or about 52 bytes
  // for each of the 20000 elements. If the encoding became much more compact, this fails instead
  // of quietly leaving only small files covered.
  EXPECT_GT(readFile(dir.path() / "spec.trvo").size(), std::size_t{1} << 20);
}

TEST(ObjectFile, AChangedTextMakesTheFileOutdated) {
  TempFolder dir;
  const std::string source = (dir.path() / "spec.trv").string();
  writeObjectFile(source, text, sampleProgram());
  // The file itself is intact and decodes; only the hash of the new text differs from the stored
  // one. That is why the record says outdated and not unreadable.
  Read r = read(source, "p : Bool\np = False\n");
  EXPECT_FALSE(r.program);
  EXPECT_EQ(r.records, (std::vector<std::string>{"Outdated interface file found for '" + source + "'"}));
}

TEST(ObjectFile, OtherImportsMakeTheFileOutdated) {
  TempFolder dir;
  const std::string source = (dir.path() / "spec.trv").string();
  const IxProg library{{function("lib", type0(), type0())}};
  writeObjectFile(source, text, sampleProgram(), hashImports({library}));
  // The same imports must be accepted first, or the refusals below would prove nothing.
  EXPECT_TRUE(read(source, text, {}, hashImports({library})).program);
  // The library keeps its one name and its type, and only the body goes from universe 0 to
  // universe 1. A change inside an imported definition is therefore enough to refuse the file.
  const IxProg changed{{function("lib", type0(), IxExpr::Universe(Provenance{}, Syntax::UniverseLevel{1}))}};
  Read r = read(source, text, {}, hashImports({changed}));
  EXPECT_FALSE(r.program);
  EXPECT_EQ(r.records, (std::vector<std::string>{"Outdated interface file found for '" + source + "'"}));
  // Reading with no imports at all is refused as well, since the hash of no imports is not the one
  // stored.
  EXPECT_FALSE(read(source, text).program);
}

// A payload whose program still decodes after a change (here a literal's
// value) is refused by its checksum rather than used.
TEST(ObjectFile, AChangeThatStillDecodesFailsTheChecksum) {
  TempFolder dir;
  const std::string source = (dir.path() / "spec.trv").string();
  const fs::path object = dir.path() / "spec.trvo";
  const IxProg prog{{function("n", type0(), IxExpr::Builtin(Provenance{}, Builtin(Syntax::BuiltinConstructor::LNat(7))))}};
  writeObjectFile(source, text, prog);
  std::string bytes = readFile(object);
  // Finds the last byte with the value 7 and overwrites it in place with 8. The file keeps its
  // length and its layout, so the structure still decodes and the rejection is left to the
  // checksum.
  const std::size_t seven = bytes.rfind('\x07');
  ASSERT_NE(seven, std::string::npos);
  bytes[seven] = '\x08';
  writeFile(object, bytes);
  Read r = read(source, text);
  EXPECT_FALSE(r.program);
  ASSERT_EQ(r.records.size(), 1u);
  // The message matters here: an empty program alone would also result from a failure to decode.
  EXPECT_NE(r.records[0].find("checksum mismatch"), std::string::npos) << r.records[0];
}

TEST(ObjectFile, ALinkInPlaceOfTheFileIsReplacedNotWrittenThrough) {
  TempFolder dir;
  const std::string source = (dir.path() / "spec.trv").string();
  writeFile(dir.path() / "victim", "victim");
  // The link sits exactly where the interface file belongs. Opening that path for writing would
  // follow it and overwrite the victim, so the writer has to put a new file in its place.
  fs::create_symlink(dir.path() / "victim", dir.path() / "spec.trvo");
  writeObjectFile(source, text, sampleProgram());
  EXPECT_EQ(readFile(dir.path() / "victim"), "victim");
  EXPECT_FALSE(fs::is_symlink(dir.path() / "spec.trvo"));
  EXPECT_TRUE(read(source, text).program);
}

TEST(ObjectFile, DamagedFilesOfThisVersionAreUnreadable) {
  TempFolder dir;
  const std::string source = (dir.path() / "spec.trv").string();
  const fs::path object = dir.path() / "spec.trvo";
  writeObjectFile(source, text, sampleProgram());
  const std::string good = readFile(object);
  // The damage ranges from half the file missing to a single byte missing at the end, then no
  // bytes at all and contents that never were an interface file. The one-byte case shows that the
  // reader must notice a loss at the very end too.
  const std::string cases[] = {good.substr(0, good.size() / 2), good.substr(0, good.size() - 1), "", "not an interface file",
                               std::string(64, '\xff')};
  for (const std::string& bytes : cases) {
    writeFile(object, bytes);
    Read r = read(source, text);
    EXPECT_FALSE(r.program);
    ASSERT_EQ(r.records.size(), 1u);
    // A search backwards from position 0 can only match at 0, so this asks whether the record
    // starts with the text. What follows the prefix depends on the kind of damage and is left
    // open.
    EXPECT_EQ(r.records[0].rfind("Unable to restore interface file '" + source +
                                     "' as it was unreadable for the unexpected reason:\n  ",
                                 0),
              0u)
        << r.records[0];
  }
}

TEST(ObjectFile, NoCorruptionOfAnyByteFailsTheRun) {
  TempFolder dir;
  const std::string source = (dir.path() / "spec.trv").string();
  const fs::path object = dir.path() / "spec.trvo";
  writeObjectFile(source, text, sampleProgram());
  const std::string good = readFile(object);
  // Inverting all eight bits always changes the byte, for example 0x07 to 0xF8, and each round
  // starts from the good file so that one byte is wrong at a time.
  for (std::size_t k = 0; k < good.size(); ++k) {
    std::string bad = good;
    bad[k] = static_cast<char>(~static_cast<unsigned char>(bad[k]));
    writeFile(object, bad);
    Read r;
    ASSERT_NO_THROW(r = read(source, text)) << "byte " << k;
    // Whether a program came back is deliberately not checked. A changed byte in the version tag,
    // for one, can turn the file into that of another version, whose payload is still tried. What
    // holds for each position is that nothing is thrown and one record is logged.
    EXPECT_EQ(r.records.size(), 1u);
  }
}

TEST(ObjectFile, AnotherVersionIsUsedWhenItsPayloadDecodes) {
  TempFolder dir;
  const std::string source = (dir.path() / "spec.trv").string();
  // A version tag that differs does not rule a file out: the payload is in the current format, so
  // it decodes, matches the text and is used, with the same record as for a file of this version.
  writeFile(dir.path() / "spec.trvo", foreignVersionFile("0.0.1", payloadOf(sampleProgram(), text)));
  Read r = read(source, text);
  ASSERT_TRUE(r.program);
  EXPECT_EQ(*r.program, sampleProgram());
  EXPECT_EQ(r.records, (std::vector<std::string>{"Loaded interface file for '" + source + "'"}));
}

TEST(ObjectFile, AnotherVersionThatDoesNotDecodeIsAVersionMismatch) {
  TempFolder dir;
  const std::string source = (dir.path() / "spec.trv").string();
  // Two bytes are too few to be a payload, so decoding fails. With a foreign tag that failure is
  // reported as a version mismatch naming both versions, not as an unreadable file.
  writeFile(dir.path() / "spec.trvo", foreignVersionFile("0.0.1", "\x01\x02"));
  Read r = read(source, text);
  EXPECT_FALSE(r.program);
  ASSERT_EQ(r.records.size(), 1u);
  const std::string expectedStart = "Unable to restore interface file '" + source +
                                    "' as it was written with Torvane version 0.0.1 which is apparently unreadable "
                                    "with the current Torvane version " +
                                    std::string(Prelude::impreciseTorvaneVersion) +
                                    ". In particular decoding threw the error:\n  ";
  EXPECT_EQ(r.records[0].rfind(expectedStart, 0), 0u) << r.records[0];
}

TEST(ObjectFile, DecodingAnotherVersionIsAbandonedAfterTheLimit) {
  TempFolder dir;
  const std::string source = (dir.path() / "spec.trv").string();
  writeFile(dir.path() / "spec.trvo", foreignVersionFile("0.0.1", payloadOf(sampleProgram(), text)));
  // A clock that jumps two seconds at every reading.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  // The payload is the one that loads in the test with a normal clock, so only the time can make
  // this read fail.
  Prelude::VersionedReadOptions options;
  // Each call moves the shared time point on and returns it: 2 s, 4 s, 6 s and so on, which passes
  // the limit without any waiting. The shared pointer keeps copies of the clock on one time line.
  options.clock = [now] { return *now += std::chrono::seconds(2); };
  Read r = read(source, text, options);
  EXPECT_FALSE(r.program);
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_NE(r.records[0].find("In particular decoding threw the error:\n  Decoding timed out"), std::string::npos)
      << r.records[0];
}

TEST(ObjectFile, AFolderInPlaceOfTheFileIsAnIOError) {
  TempFolder dir;
  const std::string source = (dir.path() / "spec.trv").string();
  // The path exists but cannot be read as a file. Such a case is reported as an IO error, like a
  // missing file, and not as damaged contents.
  fs::create_directory(dir.path() / "spec.trvo");
  Read r = read(source, text);
  EXPECT_FALSE(r.program);
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_NE(r.records[0].find("as the following IO error was thrown:"), std::string::npos);
  // Writing fails visibly; the folder is left as it was.
  EXPECT_THROW(writeObjectFile(source, text, sampleProgram()), Prelude::IOFailure);
  // A failed write must not have removed or replaced what was in its way.
  EXPECT_TRUE(fs::is_directory(dir.path() / "spec.trvo"));
}

// Interface files of `x = [[[1]]]`, whose checked element types share the
// levels below them: one written before the binary form kept that sharing
// (a tree), one written after (each shared node once).
fs::path fixturePath(const std::string& name) { return fs::path(TORVANE_SOURCE_DIR) / "tests/unit/FrontEnd/fixtures" / name; }

// Decodes a stored file directly, without the hash checks and the log of readObjectFile, so the
// tests can look at its contents. A fixture that does not decode throws, which ends the test
// before it can use a value that is not there.
ObjectFileContents fixture(const std::string& name) {
  const fs::path file = fixturePath(name);
  auto result = Prelude::readAndDecodeVersioned<ObjectFileContents>(
      file, [](Prelude::Decoder& in) { return getObjectFileContents(in); });
  auto* decoded = std::get_if<Prelude::SuccessfulDecoding<ObjectFileContents>>(&result);
  if (!decoded) throw std::runtime_error("fixture " + name + " does not decode");
  return std::move(decoded->value);
}

// Builds the whole file again, version tag included, so comparing it with a fixture's bytes covers
// the tag as well as the payload.
std::string fileOf(const ObjectFileContents& contents) {
  Prelude::Encoder e;
  putObjectFileContents(e, contents);
  return Prelude::detail::versionedFileContent(e.bytes());
}

// Encodes the program alone, without the hashes stored beside it, so the first difference between
// two results lies in the program itself.
std::string programBytes(const IxProg& prog) {
  Prelude::Encoder e;
  const auto putIx = [](Prelude::Encoder& o, const Ix& i) { Expr::DeBruijn::putIx(o, i); };
  Syntax::putProg<Ix, Builtin>(e, prog, putIx, &Syntax::putBuiltin);
  return e.take();
}

TEST(ObjectFile, FilesWithAndWithoutSharingReadAsTheSameProgram) {
  const ObjectFileContents tree = fixture("nested-tree.bin");
  const ObjectFileContents shared = fixture("nested-shared.bin");
  EXPECT_TRUE(sameWithProvenances(tree.typeResult, shared.typeResult));
  // Both fixtures come from the same source text.
  EXPECT_EQ(tree.fileHash, shared.fileHash);
  // Each is read as it was written: written again, each gives its own bytes.
  EXPECT_EQ(fileOf(tree), readFile(fixturePath("nested-tree.bin")));
  EXPECT_EQ(fileOf(shared), readFile(fixturePath("nested-shared.bin")));
  // The two programs differ first at the tag of the first repeated node,
  // where the shared form has a tag that a reader of trees refuses.
  const std::string a = programBytes(tree.typeResult);
  const std::string b = programBytes(shared.typeResult);
  // A precondition of the mismatch call below, not only a check that sharing saves space: that
  // call is given no end for a, so a must be at least as long as b.
  ASSERT_LT(b.size(), a.size());
  // From here on "at" is the iterator to the first differing byte in b and hides the helper of
  // that name.
  const auto [at, _] = std::mismatch(b.begin(), b.end(), a.begin());
  // Reaching the end would mean that b is a mere prefix of a, and the index below would then lie
  // outside b.
  ASSERT_NE(at, b.end());
  const auto i = static_cast<std::size_t>(at - b.begin());
  // The byte in the tree form must be a plain expression tag before it is cast to a kind. The
  // shared form must then hold the remembered tag of that same kind, so both bytes introduce the
  // same node.
  EXPECT_LE(static_cast<std::uint8_t>(a[i]), static_cast<std::uint8_t>(Syntax::ExprKind::Lam));
  EXPECT_EQ(static_cast<std::uint8_t>(b[i]), Syntax::rememberedTag(static_cast<Syntax::ExprKind>(a[i])));
}

// A meta over a run of variables is written as its application written
// out, met once or met twice (then written once and referred to), and is
// read back as that application.
TEST(ObjectFile, AMetaOverARunIsWrittenAsItsArgumentsWrittenOut) {
  const Provenance p = at(7);
  const auto bytesOf = [](const IxExpr& e) {
    Prelude::Encoder out;
    Syntax::putExpr<Ix, Builtin>(out, e, [](Prelude::Encoder& o, const Ix& i) { Expr::DeBruijn::putIx(o, i); },
                                 &Syntax::putBuiltin);
    return out.take();
  };
  const Syntax::MetaID m{2};
  std::vector<IxArg> args;
  // Gives the variables 3, 2, 1 in that order, the run that MetaOverVars describes below by its
  // count 3 and its lowest index 1.
  for (std::int64_t k = 0; k < 3; ++k)
    args.push_back(IxArg{p, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, IxExpr::BoundVar(p, Ix(3 - k))});
  for (int uses : {1, 2}) {
    SCOPED_TRACE(testing::Message() << uses << " uses");
    // Fresh, so that the writer is the first to read its arguments.
    const IxExpr run = IxExpr::MetaOverVars(p, m, 3, 1);
    // Makes sure the expression is still held as a run. Otherwise the comparison below would only
    // set one written-out application against another.
    ASSERT_TRUE(run.metaRun());
    const IxExpr written = IxExpr::App(p, IxExpr::Meta(p, m), args);
    // Applies f to copies of one argument. With two uses the same node occurs twice, which is what
    // leads the writer to refer back to it.
    const auto use = [&](const IxExpr& x) { return app(freeVar("f"), std::vector<IxArg>(static_cast<std::size_t>(uses), arg(x))); };
    const std::string bytes = bytesOf(use(run));
    EXPECT_EQ(bytes, bytesOf(use(written)));
    Prelude::Decoder in(bytes);
    const IxExpr back = Syntax::getExpr<Ix, Builtin>(in, &Expr::DeBruijn::getIx, &Syntax::getBuiltin);
    // The reader has to consume exactly what was written; bytes left over would be taken for the
    // next item of a file.
    EXPECT_TRUE(in.atEnd());
    EXPECT_TRUE(Syntax::equalWithProvenance(back, use(written)));
  }
}

TEST(ObjectFile, DeepProgramsRoundTrip) {
  TempFolder dir;
  const std::string source = (dir.path() / "deep.trv").string();
  IxExpr e = IxExpr::Builtin(Provenance{}, Builtin(Syntax::BuiltinConstructor::Nil()));
  const IxExpr cons = IxExpr::Builtin(Provenance{}, Builtin(Syntax::BuiltinConstructor::Cons()));
  // Nests each application in the last argument of the next, 100000 levels deep. Writing, reading,
  // comparing and destroying such a term would each risk exhausting the stack if they recursed
  // once per level.
  for (int k = 0; k < 100000; ++k) e = app(cons, {arg(var(0)), arg(e)});
  IxProg prog{{function("xs", type0(), e)}};
  writeObjectFile(source, text, prog);
  Read r = read(source, text);
  ASSERT_TRUE(r.program);
  EXPECT_EQ(*r.program, prog);
}

} // namespace
