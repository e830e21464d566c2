// libFuzzer target for checking: every input that reads as a program is
// scope-checked and type-checked against the standard library, as
// `torvane check` does (without interface files).
//
// For any input: checking either succeeds or raises a compile error (the
// nesting limit among them) that is not a developer error (`DevError`), or
// a plain user failure (`RunFailure`, or a base helper's `FatalError`); no
// other exception may escape, and the sanitizers must stay quiet. Inputs are
// bounded to 4 KiB, and each run by libFuzzer's -timeout and -rss_limit_mb,
// so a hang or a blow-up is reported as a finding.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "Common.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Exception.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Torvane::Fuzz;
  if (size > maxInputBytes) return 0;
  const auto& imports = standardLibrary("check");
  const fs::path spec = writeSpecification(data, size);
  try {
    Torvane::Prelude::runSilentLogger([&](Torvane::Prelude::Logger& logger) {
      Torvane::Load::typeCheckOrLoadProg(logger, Torvane::Syntax::Module::User, imports, spec.string());
    });
  } catch (const Torvane::Compile::Error::CompileErrorException& e) {
    if (e.error().index() == 0)
      finding("check", "developer error",
              Torvane::Prelude::layoutAsText(Torvane::Compile::Error::Message::prettyCompileError(e.error())));
  } catch (const Torvane::Prelude::FatalError&) {
    // A user failure with a plain message (the nesting limit).
  } catch (const Torvane::Prelude::RunFailure&) {
    // A user failure raised for the entry to report (an unreadable file).
  } catch (const std::exception& e) {
    finding("check", "unexpected exception", e.what());
  }
  return 0;
}
