// The SQL text builder on arbitrary host requests: tables, fields, links, conditions with
// values of every type, and sort entries, written as the lines of the builder's case files.
// Both forms are built; neither may crash, write past a buffer or leak, and a compact
// statement whose aliases are plain names is one statement: its literals and quoted names
// closed, no ";" and no "--" outside them. (Aliases go into the statement unquoted, and the
// clause overrides are the host's own SQL, so requests with those carry no such promise.)
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "builder_fixture.h"
#include "fuzz_target.h"
#include "interface/allocator.h"
#include "interface/driver_state.h"

namespace {

bool plainName(const char* text) {
  if (text == nullptr || *text == '\0')
    return false;
  for (; *text != '\0'; ++text) {
    const char c = *text;
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '$' || c == '#'))
      return false;
  }
  return true;
}

// Empty when `sql` is one statement as described above, else what is wrong.
std::string statementProblem(const char* sql) {
  for (const char* c = sql; *c != '\0'; ++c) {
    if (*c == '\'' || *c == '"') {
      const char quote = *c;
      for (++c;; ++c) {
        if (*c == '\0')
          return "unclosed quote";
        if (*c == quote) {
          if (c[1] != quote)
            break;
          ++c;
        }
      }
    } else if (*c == ';') {
      return "';' outside a literal";
    } else if (c[0] == '-' && c[1] == '-') {
      return "'--' outside a literal";
    }
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* build = std::getenv("XO_BUILD_DIR");
  if (build == nullptr)
    build = XO_DEFAULT_BUILD_DIR;
  std::filesystem::path path = std::filesystem::path(build) / "lib" / "xodrv32.so";
  HMODULE module = LoadLibraryA(path.string().c_str());
  if (module == nullptr) {
    std::fprintf(stderr, "builder fuzz: cannot load %s\n", path.string().c_str());
    std::exit(2);
  }
  xo::resetDriverStateForTest();
  xo::driverState().ownModule = module;
  SQLInitPhysicalDatabase(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  bool overrides = false;
  std::istringstream stream(input);
  for (std::string line; std::getline(stream, line) && lines.size() < 64;) {
    if (line.rfind("override", 0) == 0)
      overrides = true;
    lines.push_back(line);
  }
  const int64_t before = xo::alloc_test::liveBlocks();
  for (bool display : {false, true}) {
    xo::RequestFixture request;
    try {
      if (!request.parse(lines).empty())
        return 0;
    } catch (...) {
      return 0;  // the case-line reader refuses what it cannot read
    }
    xo::BuildRequest build = request.buildRequest(display, !display);
    xo::BuiltQuery built;
    SQLQuery query{};
    char errorText[MessageBufferSize] = "";
    const int32_t result = xo::BuildQuery(build, built, display ? &query : nullptr, errorText);
    XO_FUZZ_CHECK(result == ResultOk || result == ResultNoMemory || result == ResultFailed ||
                      result == ResultRejected,
                  "result %d", result);
    XO_FUZZ_CHECK(std::memchr(errorText, '\0', sizeof errorText) != nullptr,
                  "message not terminated");
    if (result == ResultOk && !display && !overrides) {
      bool plain = true;
      for (int t = 1; t <= static_cast<int>(build.tableCount); ++t)
        plain = plain && plainName(build.tables[t - 1].info->tableName);
      for (uint16_t c = 0; c < request.conditionCount(); ++c) {
        const SelectionCondition* condition = request.conditionArray()[c];
        if (condition != nullptr)
          plain = plain && plainName(condition->tableAlias);
      }
      if (const SortList* sort = request.sort()) {
        for (uint16_t s = 0; s < sort->sortCount; ++s)
          plain = plain && plainName(sort->sortEntries[s].sortTable);
      }
      if (plain) {
        const std::string problem = statementProblem(built.statement.text());
        XO_FUZZ_CHECK(problem.empty(), "%s in [%s]", problem.c_str(), built.statement.text());
      }
    }
    SQLFreeSQLQueryVer110(&query, nullptr);
    request.releaseStates();
  }
  XO_FUZZ_CHECK(xo::alloc_test::liveBlocks() == before, "blocks leaked");
  return 0;
}
