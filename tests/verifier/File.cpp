#include "File.hpp"

#include "Error.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace TorvaneTest::Verifier {

std::string readWholeFile(const std::string& path, const std::string& what) {
  std::error_code ec;
  // A folder opens as a stream but reads as nothing: refuse it explicitly.
  if (std::filesystem::is_directory(path, ec)) throw VerifierError(path + ": the " + what + " is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw VerifierError(path + ": cannot open the " + what);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw VerifierError(path + ": cannot read the " + what);
  return ss.str();
}

}  // namespace TorvaneTest::Verifier
