// The standard library (its embedded text, its declarations and the
// functions the compiler knows by name) and library installation into the
// user folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Fixtures.hpp"
#include "Torvane/Compile/Scope.hpp"
#include "Torvane/Libraries.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Prelude/Version.hpp"

namespace {

using namespace FrontEndTest;
using namespace Torvane::Libraries;
using namespace Torvane::Libraries::StandardLibrary;
namespace fs = std::filesystem;

// ---- The text --------------------------------------------------------------------

TEST(StandardLibraryText, TheProgramCarriesTheSourceFileByteForByte) {
  // The path is fixed when the tests are built, so the source tree must still be there when they
  // run.
  const fs::path source = fs::path(TORVANE_SOURCE_DIR) / "src/frontend/Torvane/Libraries/StandardLibrary.trv";
  const std::string onDisk = readFile(source);
  // readFile() gives an empty string for a file it cannot read, so this separates a wrong path
  // from a real difference in content.
  ASSERT_FALSE(onDisk.empty()) << source;
  EXPECT_EQ(standardLibraryContent(), onDisk)
      << "the embedded standard library differs from StandardLibrary.trv";
}

TEST(StandardLibraryText, IsPlainAsciiEndingInALineFeed) {
  const std::string& text = standardLibraryContent();
  // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
  // the cast.
  for (char c : text) ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80);
  EXPECT_EQ(text.back(), '\n');
  // The library carries the compiler's own version, so a compiler with a new version finds an
  // older installation out of date and replaces it.
  EXPECT_EQ(standardLibrary().libraryInfo, (LibraryInfo{"std", std::string(Prelude::preciseTorvaneVersion)}));
  EXPECT_EQ(standardLibrary().libraryContent, text);
}

TEST(StandardLibraryText, DeclaresTheFunctionsInOrderUnderTheirBanners) {
  // The origin given to the parser becomes the module of the declared identifiers, which the loop
  // below checks.
  const NamedProg prog = parseSpec(standardLibraryContent(), Module::StdLib);
  std::vector<std::string> names;
  std::vector<std::string> noinline;
  for (const auto& d : prog.decls) {
    const Identifier& ident = Syntax::identifierOf(d);
    EXPECT_EQ(ident.module, Module::StdLib);
    names.push_back(ident.name);
    // Only function definitions are examined, and the annotation list must hold exactly
    // AnnNoInline; a function with a second annotation would not be collected.
    if (const auto* f = std::get_if<Syntax::DefFunction<NamedExpr>>(&d))
      if (f->annotations == std::vector<Syntax::Annotation>{Syntax::Annotation::AnnNoInline}) noinline.push_back(ident.name);
  }
  // These 14 names are in source order, which differs from the order of StdLibFunction. That list
  // also has equalsBool and notEqualsBool, which the library text does not declare.
  EXPECT_EQ(names, (std::vector<std::string>{"vectorToList", "bigAnd", "bigOr", "forallIn", "existsIn", "vectorToVector",
                                             "foreachVector", "addVector", "subVector", "equalsVector", "notEqualsVector",
                                             "existsIndex", "forallIndex", "Tensor"}));
  EXPECT_EQ(noinline, (std::vector<std::string>{"addVector", "subVector", "equalsVector", "notEqualsVector"}));

  const std::string& text = standardLibraryContent();
  // The search resumes after the banner just found, so the sections must appear in the listed
  // order and not merely exist.
  std::size_t at = 0;
  for (const char* section : {"List", "Foldable", "Vector", "Index", "Tensor"}) {
    const std::string dashes(80, '-');
    const std::string banner = dashes + "\n-- " + section + "\n" + dashes + "\n\n";
    std::size_t found = text.find(banner, at);
    ASSERT_NE(found, std::string::npos) << section;
    at = found + banner.size();
  }
}

TEST(StandardLibraryText, ScopeChecksWithForallInGeneralisedInTheDesignedOrder) {
  // The library is checked against an empty list of other programs, so it must not depend on any.
  const IxProg lib = Prelude::runSilentLogger([](Prelude::Logger& logger) {
    return Compile::Scope::scopeCheck(logger, std::vector<IxProg>{}, parseSpec(standardLibraryContent(), Module::StdLib));
  });
  // Points into lib, which lives until the end of the test.
  const IxDecl* forallIn = nullptr;
  for (const auto& d : lib.decls)
    if (Syntax::identifierOf(d).name == "forallIn") forallIn = &d;
  ASSERT_NE(forallIn, nullptr);
  // {A} {t : Type -> Type} {{HasFold t}} {{HasMap t}} (A -> Bool) (t A)
  std::vector<Syntax::Visibility> visibilities;
  std::vector<std::optional<Name>> names;
  // Follows the chain of pis from the outside in and stops at the first node of another kind,
  // which is the result type.
  for (const IxExpr* t = &Syntax::typeOf(*forallIn); const auto* pi = t->asPi(); t = &pi->body) {
    visibilities.push_back(pi->binder.visibility);
    names.push_back(Syntax::nameOf(pi->binder));
  }
  using V = Syntax::Visibility;
  EXPECT_EQ(visibilities, (std::vector<V>{V::Implicit(true), V::Implicit(), V::Instance(), V::Instance(), V::Explicit(),
                                          V::Explicit()}));
  // The size is asserted before indexing. Only the two implicit binders have their names checked.
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names[0], std::optional<Name>("A"));
  EXPECT_EQ(names[1], std::optional<Name>("t"));
}

// ---- StdLibFunction ---------------------------------------------------------------

TEST(StdLibFunctions, NamesIdentifiersAndPositions) {
  // The index in this list is the position the compiler gives the function, so reordering the
  // enumeration breaks the loop below.
  const std::vector<std::string> expected{"bigAnd",       "bigOr",          "existsIndex",  "forallIndex",
                                          "existsIn",     "forallIn",       "equalsBool",   "notEqualsBool",
                                          "vectorToVector", "equalsVector", "notEqualsVector", "addVector",
                                          "subVector",    "vectorToList",   "foreachVector", "Tensor"};
  ASSERT_EQ(stdLibFunctions().size(), 16u);
  // For each position, the conversion to and from a number, the name, the identifier and the
  // lookup table must all agree.
  for (int p = 0; p < stdLibFunctionCount; ++p) {
    StdLibFunction f = toStdLibFunction(p);
    EXPECT_EQ(fromStdLibFunction(f), p);
    EXPECT_EQ(stdLibFunctionName(f), expected[static_cast<std::size_t>(p)]);
    EXPECT_EQ(identifierOf(f), (Identifier{Module::StdLib, expected[static_cast<std::size_t>(p)]}));
    EXPECT_EQ(stdLibFunctions().at(expected[static_cast<std::size_t>(p)]), f);
  }
  // The enumerator is StdForeach, but the library calls the function foreachVector, so one name
  // cannot be derived from the other by dropping the prefix.
  EXPECT_EQ(identifierOf(StdLibFunction::StdForeach).name, "foreachVector");
  EXPECT_EQ(identifierOf(StdLibFunction::StdTensor).name, "Tensor");
  EXPECT_EQ(findStdLibFunction({Module::StdLib, "equalsBool"}), StdLibFunction::StdEqualsBool);
  // Only the name is looked at.
  EXPECT_EQ(findStdLibFunction({Module::User, "forallIndex"}), StdLibFunction::StdForallIndex);
  EXPECT_EQ(findStdLibFunction({Module::StdLib, "nothing"}), std::nullopt);
  EXPECT_EQ(Prelude::layoutAsText(prettyStdLibFunctions({StdLibFunction::StdBigAnd, StdLibFunction::StdBigOr})),
            "[bigAnd, bigOr]");
}

TEST(StdLibFunctions, EnumerationsFollowPositions) {
  using F = StdLibFunction;
  EXPECT_EQ(succ(F::StdBigAnd), F::StdBigOr);
  EXPECT_EQ(pred(F::StdTensor), F::StdForeach);
  // Stepping past either end throws instead of wrapping round.
  EXPECT_THROW(succ(maxStdLibFunction), Prelude::DeveloperError);
  EXPECT_THROW(pred(minStdLibFunction), Prelude::DeveloperError);
  // Positions run from 0 to 15, so 16 is the first invalid one.
  EXPECT_THROW(toStdLibFunction(16), Prelude::DeveloperError);
  EXPECT_EQ(enumFrom(F::StdForeach), (std::vector<F>{F::StdForeach, F::StdTensor}));
  // Both ends are included: positions 1, 2 and 3.
  EXPECT_EQ(enumFromTo(F::StdBigOr, F::StdForallIndex), (std::vector<F>{F::StdBigOr, F::StdExistsIndex, F::StdForallIndex}));
  // A start after the end gives an empty list, not a descending one.
  EXPECT_TRUE(enumFromTo(F::StdTensor, F::StdBigAnd).empty());
  // The first two values set the step. Positions 12 and 14 give a step of 2, and the next would be
  // 16, past the last, so the list ends there.
  EXPECT_EQ(enumFromThen(F::StdSubVector, F::StdForeach), (std::vector<F>{F::StdSubVector, F::StdForeach}));
  // The step may be negative: positions 15 and 13 lead down to 11, which is the limit and is
  // included.
  EXPECT_EQ(enumFromThenTo(F::StdTensor, F::StdVectorToList, F::StdAddVector),
            (std::vector<F>{F::StdTensor, F::StdVectorToList, F::StdAddVector}));
}

TEST(StdLibFunctions, FiniteQuantifiersAndTheTensorType) {
  using Syntax::Quantifier;
  // Unlike findStdLibFunction(), this compares the module as well, so the User identifier of the
  // same name below gives no quantifier.
  EXPECT_EQ(toFiniteQuantifier({Module::StdLib, "forallIndex"}), Quantifier::Forall);
  EXPECT_EQ(toFiniteQuantifier({Module::StdLib, "existsIndex"}), Quantifier::Exists);
  EXPECT_EQ(toFiniteQuantifier({Module::StdLib, "forallIn"}), std::nullopt);
  EXPECT_EQ(toFiniteQuantifier({Module::User, "forallIndex"}), std::nullopt);
  // Mapping a quantifier to its identifier and back must give the same quantifier.
  for (Quantifier q : {Quantifier::Forall, Quantifier::Exists}) EXPECT_EQ(toFiniteQuantifier(fromFiniteQuantifier(q)), q);
  EXPECT_TRUE(isFiniteQuantifier({Module::StdLib, "existsIndex"}));
  EXPECT_FALSE(isFiniteQuantifier({Module::StdLib, "bigOr"}));
  EXPECT_EQ(tensorIdent(), (Identifier{Module::StdLib, "Tensor"}));
  EXPECT_TRUE(isTensorIdent({Module::StdLib, "Tensor"}));
  // Both the module and the exact spelling count, including the capital letter in the next check.
  EXPECT_FALSE(isTensorIdent({Module::User, "Tensor"}));
  EXPECT_FALSE(isTensorIdent({Module::StdLib, "tensor"}));
}

// ---- Installation ----------------------------------------------------------------

struct Installed {
  // The path of the library source, as returned by the lookup.
  std::string path;
  // The logged texts in order, from which the tests tell whether a run installed the library or
  // found it current.
  std::vector<std::string> records;
};

// Runs the lookup against an explicit user folder, so TORVANE_PATH plays no part. The path is
// stored from inside the lambda because logTexts() returns only the records. An exception from the
// lookup passes through to the test.
Installed install(const fs::path& user, const Library& library = standardLibrary()) {
  Installed out;
  out.records = logTexts(Prelude::MaxDetail, [&](Prelude::Logger& logger) {
    out.path = findLibraryContentFileIn(logger, user, library);
  });
  return out;
}

// The exact text expected on disk, with four-space indentation and no final line feed. An older
// version string here sets up a stale installation.
std::string descriptionOf(const std::string& version) {
  return "{\n    \"libraryName\": \"std\",\n    \"libraryVersion\": \"" + version + "\"\n}";
}

TEST(LibraryInstallation, FirstRunInstallsIntoAnEmptyUserFolder) {
  TempFolder user;
  const fs::path folder = user.path() / "libraries" / "std";
  Installed run = install(user.path());
  // The description is looked for first, and its absence is what starts the installation.
  EXPECT_EQ(run.records, (std::vector<std::string>{"Unable to find or read '" + (folder / ".trvlib").string() + "'",
                                                   "Installing library 'std'"}));
  EXPECT_EQ(run.path, (folder / "std.trv").string());
  EXPECT_EQ(readFile(folder / "std.trv"), standardLibraryContent());
  EXPECT_EQ(readFile(folder / ".trvlib"), descriptionOf(std::string(Prelude::preciseTorvaneVersion)));
  // Nothing else: no temporary files are left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST(LibraryInstallation, ASecondRunFindsItUpToDateAndWritesNothing) {
  TempFolder user;
  const fs::path folder = user.path() / "libraries" / "std";
  install(user.path());
  // The edit acts as a marker: a second run that wrote the source again would erase it. The
  // version alone decides, so the changed text does not cause a reinstallation.
  writeFile(folder / "std.trv", "edited by hand");
  Installed run = install(user.path());
  EXPECT_EQ(run.records,
            (std::vector<std::string>{"Found up-to-date installed version of 'std' at '" + folder.string() + "'"}));
  EXPECT_EQ(readFile(folder / "std.trv"), "edited by hand");
}

TEST(LibraryInstallation, AnotherVersionIsReinstalledAndTheInterfaceFileKept) {
  TempFolder user;
  const fs::path folder = user.path() / "libraries" / "std";
  fs::create_directories(folder);
  // Version 0.0.1 stands for an installation left by another compiler.
  writeFile(folder / ".trvlib", descriptionOf("0.0.1"));
  writeFile(folder / "std.trv", "old text");
  writeFile(folder / "std.trvo", "old interface");
  Installed run = install(user.path());
  const std::string current(Prelude::preciseTorvaneVersion);
  EXPECT_EQ(run.records, (std::vector<std::string>{"Installed version of 'std' (0.0.1) does not match latest version (" +
                                                       current + ")",
                                                   "Installing library 'std'"}));
  EXPECT_EQ(readFile(folder / "std.trv"), standardLibraryContent());
  EXPECT_EQ(readFile(folder / ".trvlib"), descriptionOf(current));
  // Reinstalling replaces the source and the description but must leave other files in the folder
  // alone.
  EXPECT_EQ(readFile(folder / "std.trvo"), "old interface");
}

TEST(LibraryInstallation, TheRecordedNameIsNotCompared) {
  TempFolder user;
  const fs::path folder = user.path() / "libraries" / "std";
  fs::create_directories(folder);
  // The name and the layout differ from what an installation writes; only the version matches, and
  // that is enough.
  writeFile(folder / ".trvlib", "{\"libraryName\": \"other\", \"libraryVersion\": \"" +
                                    std::string(Prelude::preciseTorvaneVersion) + "\"}");
  Installed run = install(user.path());
  ASSERT_EQ(run.records.size(), 1u);
  EXPECT_EQ(run.records[0].rfind("Found up-to-date", 0), 0u);
}

TEST(LibraryInstallation, DamagedDescriptionsLeadToReinstallation) {
  const std::string current(Prelude::preciseTorvaneVersion);
  // In turn: the wrong top-level type, a missing version, a version that is not a string, text
  // after the object, a cut-off string, an empty file and bytes that are not UTF-8. The last one
  // gives its length explicitly because the string would otherwise end at the zero byte.
  const std::string cases[] = {
      "[]",
      "{\"libraryName\": \"std\"}",
      "{\"libraryName\": \"std\", \"libraryVersion\": 11}",
      "{\"libraryName\": \"std\", \"libraryVersion\": \"" + current + "\"} trailing",
      "{\"libraryName\": \"st",
      "",
      std::string("\xff\xfe\x00", 3),
  };
  for (const std::string& description : cases) {
    // Adds the description in use to any failure message, since all cases share the same checks.
    SCOPED_TRACE(description);
    // Each case gets a new folder; otherwise the next one would start from the installation just
    // repaired.
    TempFolder user;
    const fs::path folder = user.path() / "libraries" / "std";
    fs::create_directories(folder);
    writeFile(folder / ".trvlib", description);
    Installed run = install(user.path());
    // A file that exists but cannot be decoded gets a different message from a missing one, yet
    // both lead to installation.
    EXPECT_EQ(run.records, (std::vector<std::string>{"Unable to decode contents of '" + (folder / ".trvlib").string() + "'",
                                                     "Installing library 'std'"}));
    EXPECT_EQ(readFile(folder / ".trvlib"), descriptionOf(current));
    EXPECT_EQ(readFile(folder / "std.trv"), standardLibraryContent());
  }
}

TEST(LibraryInstallation, TheDescriptionIsWrittenOnlyAfterACompleteSource) {
  TempFolder user;
  const fs::path folder = user.path() / "libraries" / "std";
  fs::create_directories(folder);
  writeFile(folder / ".trvlib", descriptionOf("0.0.1"));
  // The source cannot be written (a folder stands in its place): the stale
  // description must stay, so that the next run tries again.
  fs::create_directory(folder / "std.trv");
  EXPECT_THROW(install(user.path()), Prelude::IOFailure);
  // Had the new description been written before the source failed, the next run would see a
  // matching version and report the library as up to date without a usable source.
  EXPECT_EQ(readFile(folder / ".trvlib"), descriptionOf("0.0.1"));

  // Once the obstacle is gone the next run repairs the installation.
  fs::remove(folder / "std.trv");
  install(user.path());
  EXPECT_EQ(readFile(folder / "std.trv"), standardLibraryContent());
  EXPECT_EQ(readFile(folder / ".trvlib"), descriptionOf(std::string(Prelude::preciseTorvaneVersion)));
  // Exactly two entries also shows that the failed attempt left no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST(LibraryInstallation, LibraryInfoJsonRoundTrips) {
  LibraryInfo info{"std", "1.2.3"};
  EXPECT_EQ(encodeLibraryInfo(info), "{\n    \"libraryName\": \"std\",\n    \"libraryVersion\": \"1.2.3\"\n}");
  EXPECT_EQ(decodeLibraryInfo(encodeLibraryInfo(info)), info);
  // Decoding accepts the keys in any order and ignores keys it does not know, while encoding
  // writes a fixed order.
  EXPECT_EQ(decodeLibraryInfo("{\"extra\": 1, \"libraryVersion\": \"v\", \"libraryName\": \"n\"}"), (LibraryInfo{"n", "v"}));
}

// Sets an environment variable for one test.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv(), which may invalidate the pointer returned by
    // getenv().
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Runs on early returns and exceptions too, so a failing test does not leak its setting into
  // later ones. A variable that was not set before is removed, not left empty.
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  // Empty when the variable was not set, which differs from being set to an empty string.
  std::optional<std::string> old_;
};

TEST(LibraryInstallation, AnUncreatableUserFolderIsAClearError) {
  TempFolder tmp;
  // The parent is deliberately not created, so creating the user folder has to fail.
  const std::string user = (tmp.path() / "missing-parent" / "user").string();
  ScopedEnv env("TORVANE_PATH", user);
  try {
    Prelude::runSilentLogger([](Prelude::Logger& logger) { return findLibraryContentFile(logger, standardLibrary()); });
    // Reached only when the lookup returns normally.
    FAIL() << "no error";
  } catch (const Prelude::RunFailure& e) {
    const std::string text = e.text();
    // The message must name the folder, the variable that chose it and the reason, so that a user
    // can correct the setting.
    EXPECT_NE(text.find("Unable to create the user folder '" + user + "'"), std::string::npos) << text;
    EXPECT_NE(text.find("TORVANE_PATH"), std::string::npos) << text;
    EXPECT_NE(text.find("does not exist"), std::string::npos) << text;
  }
}

TEST(LibraryInstallation, TheUserFolderComesFromTorvanePath) {
  TempFolder tmp;
  // This folder does not exist yet either, but its parent does, so here it can be created.
  ScopedEnv env("TORVANE_PATH", (tmp.path() / "user").string());
  std::string path =
      Prelude::runSilentLogger([](Prelude::Logger& logger) { return findLibraryContentFile(logger, standardLibrary()); });
  // Uses findLibraryContentFile(), which takes no folder argument, so the expected path shows that
  // the variable was read.
  EXPECT_EQ(path, (tmp.path() / "user" / "libraries" / "std" / "std.trv").string());
  EXPECT_TRUE(fs::exists(path));
}

} // namespace
