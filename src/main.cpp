// The torvane command: hands its arguments to the entry function and exits
// with the code it returns. No exception escapes: anything unexpected is
// reported on standard error and the exit code is 1.
#include "Torvane.hpp"

#include <exception>
#include <iostream>

#ifdef TORVANE_JEMALLOC_CONF
// jemalloc's options, read from this symbol when the program starts (the
// build defines TORVANE_JEMALLOC_CONF when it links jemalloc). Each thread's
// cache of small objects is swept every 4 MiB allocated instead of every
// 64 KiB. A compile builds and frees the same many small objects image
// after image: with the eager sweep, the peak resident memory of a compile
// of 100 images was 1.3-1.7 times that of one image (bench/compile.sh), with
// this one it is 1.0-1.2 times; and the compile runs about 12% fewer
// instructions. MALLOC_CONF in the environment still overrides it.
extern "C" {
const char* malloc_conf = "tcache_gc_incr_bytes:4194304";
}
#endif

int main(int argc, char** argv) {
  try {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return Torvane::mainWithArgsAndExitCode(arguments);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
  } catch (...) {
    std::cerr << "torvane: unexpected failure" << std::endl;
  }
  return 1;
}
