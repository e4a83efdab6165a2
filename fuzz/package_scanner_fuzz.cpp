// The table list's scan of package headers on arbitrary source lines, as the server
// would hand them back from ALL_SOURCE: every name it lists is OWNER.Proc(PACKAGE.NAME) with
// a NAME free of blanks, parentheses, ";" and line ends, within the list's capacity, and the
// call never crashes or leaks.
//
// Input: the source lines, each ending at '\n'; a line of the single byte 0x01 is a NULL row.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fake_session.h"
#include "fuzz_target.h"
#include "interface/allocator.h"
#include "oracle/session.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xo::fuzz::fakeSession();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OraSession* session = xo::fuzz::fakeSession();
  std::vector<fake_oci::Row> source;
  std::string input(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0; start < input.size() && source.size() < 400;) {
    std::size_t end = input.find('\n', start);
    std::string line = input.substr(start, end == std::string::npos ? end : end - start + 1);
    start = end == std::string::npos ? input.size() : end + 1;
    if (line == "\x01" || line == "\x01\n")
      source.push_back({std::nullopt});
    else
      source.push_back({line});
  }
  xo::fuzz::resetScripts();
  fake_oci::queueResult({{"PKG", "SCOTT", "PACKAGE"}, {"EMP", "SCOTT", "TABLE"}});
  fake_oci::queueResult(source);

  constexpr uint16_t Capacity = 100;
  char* names[Capacity] = {};
  int16_t kinds[Capacity] = {};
  uint32_t count = 0;
  FetchOptions options{};
  options.tables = options.procedures = 1;
  char errorText[MessageBufferSize] = "";
  session->cursor.releaseBuffers();
  const int64_t before = xo::alloc_test::liveBlocks();
  const int32_t result = SQLFetchTableNameListVer19(session, nullptr, names, kinds, Capacity,
                                                    &count, &options, errorText);
  XO_FUZZ_CHECK(result == ResultOk || result == ResultError || result == ResultNoMemory,
                "result %d", result);
  XO_FUZZ_CHECK(count <= Capacity, "count %u", count);
  const char* prefix = "SCOTT.Proc(PKG.";
  for (uint32_t i = 0; i < count; ++i) {
    XO_FUZZ_CHECK(names[i] != nullptr, "entry %u is null", i);
    const std::string name = names[i];
    if (name == "SCOTT.EMP")
      continue;
    XO_FUZZ_CHECK(
        name.rfind(prefix, 0) == 0 && name.back() == ')' && name.size() > std::strlen(prefix) + 1,
        "listed [%s]", name.c_str());
    const std::string procedure =
        name.substr(std::strlen(prefix), name.size() - std::strlen(prefix) - 1);
    XO_FUZZ_CHECK(procedure.find_first_of(" (;\n") == std::string::npos, "listed [%s]",
                  name.c_str());
    XO_FUZZ_CHECK(kinds[i] == StoredProcedure, "kind %d of [%s]", kinds[i], name.c_str());
  }
  SQLFreeTableNameList(names, static_cast<int32_t>(count), nullptr);
  // What the cursor keeps for its last statement lives until the next one.
  session->cursor.releaseBuffers();
  XO_FUZZ_CHECK(xo::alloc_test::liveBlocks() == before, "blocks leaked");
  return 0;
}
