#include "Torvane/Validate.hpp"

#include <cerrno>
#include <iostream>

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

namespace {

// Fails as opening the file for reading would, and closes it at once: the
// result files are checked one at a time, so a cache with thousands of
// single properties never needs more than one open file.
void checkOpens(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Torvane::Prelude::IOFailure(path.string(), "openFile", errno);
  ::close(fd);
}

} // namespace

void validate(const Torvane::Prelude::LoggingSettings&, const ValidateOptions& options) {
  const fs::path folder = options.verificationCache;
  const auto lock = IO::lockFolder(folder, Torvane::Prelude::FolderAccess::Shared);
  const auto index = IO::readSpecificationCacheIndex(IO::specificationCacheIndexFileName(folder));
  Doc status;
  if (const auto error = IO::checkIntegrityOfCompilation(folder, index)) {
    status = Doc("Status: unknown") + Torvane::Prelude::hardline() + Torvane::Prelude::hardline() +
             Torvane::Resource::prettyResourceIntegrityError(*error);
  } else {
    std::vector<Torvane::Verify::Core::PropertyAddress> addresses;
    for (const auto& [name, property] : index.properties)
      for (auto& address : Torvane::Verify::Specification::Core::multiPropertyAddresses(property))
        addresses.push_back(std::move(address));
    // Every result file must open, even those after the first "False";
    // their texts are read in order up to the first "False".
    for (const auto& address : addresses) checkOpens(IO::propertyResultFileName(folder, address));
    bool verified = true;
    for (const auto& address : addresses)
      if (!IO::readPropertyResult(folder, address)) {
        verified = false;
        break;
      }
    status = Doc(verified ? "Status: verified" : "Status: unverified");
  }
  std::cout << Torvane::Prelude::layoutAsText(status) << std::endl;
}

} // namespace Torvane::Validate
