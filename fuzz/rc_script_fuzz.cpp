// The resource compiler (tools/rcc) on any script: it reads the script and builds every
// resource, or refuses it with "file:line: message" naming the script and a line it has
// (an error in an included file names that file). Nothing crashes, hangs or runs away with
// memory on the preprocessor's macros, includes and expressions.
//
// Whether what rcc builds is what windres builds for the same script is checked over the
// corpus by scripts/rcc-differential.sh (windres per input is too slow for the fuzzer).
//
// Input: the script's text. It is written to a file in a folder of its own, with the product's
// resource folder and the winapi headers on the include path as the build has them.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "fuzz_target.h"
#include "rc_script.h"

namespace {

std::string scriptPath;
rcc::ReadOptions options;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/xo-rcc-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr)
    std::abort();
  scriptPath = std::string(folder) + "/fuzz.rc";
  const char* source = std::getenv("XO_SOURCE_DIR");
  const std::string root = source != nullptr ? source : XO_SOURCE_DIR_DEFAULT;
  options.includeDirs = {root + "/driver/resources", root + "/winapi/include",
                         root + "/tests/winapi"};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(scriptPath, std::ios::binary | std::ios::trunc);
    out << text;
  }
  int lines = 1;
  for (char c : text)
    lines += c == '\n';
  rcc::Script script;
  std::string error;
  if (rcc::readScript(scriptPath, options, script, error)) {
    (void)rcc::buildRawResources(script);
    return 0;
  }
  // "file:line: message"
  std::smatch place;
  XO_FUZZ_CHECK(std::regex_search(error, place, std::regex("^([^:]+):([0-9]+): .")),
                "refused without a file and line: %s", error.c_str());
  const int line = std::atoi(place[2].str().c_str());
  if (place[1].str() == scriptPath)
    XO_FUZZ_CHECK(line >= 1 && line <= lines, "refused at line %d of %d lines: %s", line, lines,
                  error.c_str());
  return 0;
}
