#include "Torvane/Validate.hpp"

#include <cerrno>
#include <iostream>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Resource.hpp"
#include "Torvane/Verify/Specification/IO.hpp"

namespace Torvane::Validate {

namespace fs = std::filesystem;
namespace IO = Torvane::Verify::Specification::IO;
using Torvane::Prelude::Doc;
using Torvane::Verify::Core::PropertyAddress;

namespace {

// A single property whose result cannot be used, and why.
struct ResultProblem {
  PropertyAddress address;
  fs::path file;
  std::string reason;  // empty for a missing file
};

// Whether the file opens for reading; closed at once, so a cache with
// thousands of single properties never needs more than one open file.
// The error number of a failure.
std::optional<int> openFailure(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  ::close(fd);
  return std::nullopt;
}

// The heading, an empty line, one line per property indented by two (at
// most `shown` of them, then how many more), an empty line and the closing
// sentence: the form of the resource integrity messages.
Doc problemList(const Doc& heading, const std::vector<ResultProblem>& problems, const Doc& closing) {
  constexpr std::size_t shown = 20;
  std::vector<Doc> lines;
  for (std::size_t k = 0; k < problems.size() && k < shown; ++k) {
    const ResultProblem& p = problems[k];
    std::string where = p.file.string();
    if (!p.reason.empty()) where += ": " + p.reason;
    lines.push_back(Doc(IO::printedPropertyAddress(p.address)) + " " + Torvane::Prelude::parens(Doc(where)));
  }
  if (problems.size() > shown) lines.push_back(Doc("and " + std::to_string(problems.size() - shown) + " more"));
  const Doc blank = Torvane::Prelude::hardline() + Torvane::Prelude::hardline();
  return heading + blank + Torvane::Prelude::indent(2, Torvane::Prelude::vsep(lines)) + blank + closing;
}

} // namespace

void validate(const Torvane::Prelude::LoggingSettings&, const ValidateOptions& options) {
  const fs::path folder = options.verificationCache;
  const auto lock = IO::lockFolder(folder, Torvane::Prelude::FolderAccess::Shared);
  const auto index = IO::readSpecificationCacheIndex(IO::specificationCacheIndexFileName(folder));
  const Doc blank = Torvane::Prelude::hardline() + Torvane::Prelude::hardline();
  Doc status;
  bool failed = false;
  if (const auto error = IO::checkIntegrityOfCompilation(folder, index)) {
    status = Doc("Status: unknown") + blank + Torvane::Resource::prettyResourceIntegrityError(*error);
  } else {
    std::vector<PropertyAddress> addresses;
    for (const auto& [name, property] : index.properties)
      for (auto& address : Torvane::Verify::Specification::Core::multiPropertyAddresses(property))
        addresses.push_back(std::move(address));
    // Every result file must open, even those after the first "False";
    // their texts are read in order up to the first "False". A property
    // without a result (compiled, never verified) or with an unreadable one
    // is named, with the status that follows.
    std::vector<ResultProblem> missing;
    std::vector<ResultProblem> unreadable;
    std::vector<bool> opens(addresses.size(), false);
    for (std::size_t k = 0; k < addresses.size(); ++k) {
      const fs::path file = IO::propertyResultFileName(folder, addresses[k]);
      if (std::optional<int> error = openFailure(file)) {
        if (*error == ENOENT) missing.push_back({addresses[k], file, ""});
        else unreadable.push_back({addresses[k], file, std::string(Torvane::Prelude::ioErrorKind(*error))});
        continue;
      }
      opens[k] = true;
    }
    bool verified = missing.empty();
    for (std::size_t k = 0; k < addresses.size(); ++k) {
      if (!opens[k]) continue;
      const fs::path file = IO::propertyResultFileName(folder, addresses[k]);
      std::optional<bool> result;
      try {
        result = IO::parsePropertyResult(Torvane::Prelude::readFileBytes(file));
      } catch (const Torvane::Prelude::IOFailure& e) {
        unreadable.push_back({addresses[k], file, std::string(Torvane::Prelude::ioErrorKind(e.errorNumber()))});
        continue;
      }
      if (!result) {
        unreadable.push_back({addresses[k], file, "holds neither True nor False"});
        continue;
      }
      if (!*result) {
        verified = false;
        break;
      }
    }
    if (!unreadable.empty()) {
      failed = true;
      status = Doc("Status: unknown") + blank +
               problemList("The verification results of the following properties cannot be read:", unreadable,
                           "To fix this problem, use Torvane to re-verify the specification.");
      if (!missing.empty())
        status = status + blank +
                 problemList("The following properties have no verification result:", missing,
                             "The specification was compiled into this folder but these properties were not "
                             "verified.");
    } else if (!missing.empty()) {
      failed = true;
      status = Doc("Status: unverified") + blank +
               problemList("The following properties have no verification result:", missing,
                           "The specification was compiled into this folder but these properties were not "
                           "verified. To fix this problem, use Torvane to verify the specification.");
    } else {
      status = Doc(verified ? "Status: verified" : "Status: unverified");
    }
  }
  std::cout << Torvane::Prelude::layoutAsText(status) << std::endl;
  if (failed) throw Torvane::Prelude::ExitRequest(1);
}

} // namespace Torvane::Validate
