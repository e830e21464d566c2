#pragma once
// Helpers shared by the parser, elaborator and round-trip tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "Torvane/Syntax/Parse.hpp"
#include "Torvane/Syntax/ParseError.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Syntax {

// Readable failures for parse errors.
inline void PrintTo(const ParseError& e, std::ostream* os) { *os << describeParseError(e); }
inline void PrintTo(const Provenance& p, std::ostream* os) {
  *os << Prelude::layoutAsText(prettyProvenance(p)) << (p.module == Module::StdLib ? "" : " (User)");
}

namespace ParseTest {

inline Provenance span(std::int32_t line, std::int32_t c1, std::int32_t c2, Module m = Module::User) {
  return Provenance{Range{Position{line, c1}, Position{line, c2}}, m};
}
inline Provenance span(std::int32_t l1, std::int32_t c1, std::int32_t l2, std::int32_t c2, Module m = Module::User) {
  return Provenance{Range{Position{l1, c1}, Position{l2, c2}}, m};
}

// The error of reading and elaborating a program that must fail.
inline ParseError progFailure(const std::string& text) {
  try {
    parseAndElaborateProg(Module::User, text);
  } catch (const ParseErrorException& e) {
    return e.error();
  }
  ADD_FAILURE() << "no parse error for:\n" << text;
  return RawParseError{};
}

// The error of reading and elaborating an expression that must fail.
inline ParseError exprFailure(const std::string& text) {
  try {
    elabExpr(readExpr(text));
  } catch (const ParseErrorException& e) {
    return e.error();
  }
  ADD_FAILURE() << "no parse error for: " << text;
  return RawParseError{};
}

// The text of the standard library source in this checkout.
inline std::string readStandardLibrary() {
  const auto root = std::filesystem::path(TORVANE_SOURCE_DIR);
  std::ifstream in(root / "src/frontend/Torvane/Libraries/StandardLibrary.trv");
  EXPECT_TRUE(in.good()) << "cannot read the standard library source";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline NamedExpr parseExpr(const std::string& text) { return elabExpr(readExpr(text)); }

} // namespace ParseTest
} // namespace Torvane::Syntax
