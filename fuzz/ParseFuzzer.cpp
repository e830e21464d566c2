// libFuzzer target for the syntax library's readers.
//
// For any input: reading and elaborating a program either succeeds or raises
// `ParseErrorException`; nothing else may escape, and the sanitizers must stay
// quiet. A program that elaborates is printed declaration by declaration
// with `printExternal` and must read back to the same core (provenance
// aside). The same holds for the input read as one expression.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Syntax/Parse.hpp"
#include "Torvane/Syntax/Print.hpp"

using namespace Torvane::Syntax;

namespace {

[[noreturn]] void roundTripFailure(const char* what, const std::string& input, const std::string& printed) {
  std::fprintf(stderr, "round trip failed (%s)\n--- input\n%s\n--- printed\n%s\n", what, input.c_str(), printed.c_str());
  std::abort();
}

void checkProgram(const std::string& text) {
  NamedProg first;
  try {
    first = parseAndElaborateProg(Module::User, text);
  } catch (const ParseErrorException&) {
    return;
  }
  std::string printed;
  for (const NamedDecl& d : first.decls) printed += Torvane::Prelude::layoutAsText(printExternal(d)) + "\n\n";
  NamedProg second;
  try {
    second = parseAndElaborateProg(Module::User, printed);
  } catch (const ParseErrorException& e) {
    roundTripFailure(e.what(), text, printed);
  }
  if (!(first == second)) roundTripFailure("different program", text, printed);
}

void checkExpr(const std::string& text) {
  NamedExpr first;
  try {
    first = elabExpr(readExpr(text));
  } catch (const ParseErrorException&) {
    return;
  }
  const std::string printed = Torvane::Prelude::layoutAsText(printExternal(first));
  NamedExpr second;
  try {
    second = elabExpr(readExpr(printed));
  } catch (const ParseErrorException& e) {
    roundTripFailure(e.what(), text, printed);
  }
  if (!(first == second)) roundTripFailure("different expression", text, printed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  checkProgram(text);
  checkExpr(text);
  return 0;
}
