// Opening and closing data files through the exports, and the procedure-name rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "handle/data_file_handle.h"
#include "interface/allocator.h"
#include "oracle/session.h"

namespace {

// Checks the rule that turns a listed procedure name into the server's form, then the exports that
// open and close a data file. Opening copies name, kind and date mode into a handle tied to the
// session's cursor, and closing releases the handle and clears the caller's pointer. The last test
// makes one allocation after another fail and counts live blocks to see that nothing is left over.
TEST(ProcedureName, UnwrapsTheListedFormInPlace) {
  struct Case {
    const char* listed;
    const char* server;
  };
  const Case cases[] = {
      {"SALES.Proc(GET_EMPS)", "SALES.GET_EMPS"},
      {"SALES.Proc(HR_PKG.LIST_ALL)", "SALES.HR_PKG.LIST_ALL"},
      {"SALES.GET_EMPS", "SALES.GET_EMPS"},
      {"SALES.EMP", "SALES.EMP"},
      {"X)Proc(Y", "X)Proc(Y"},
      {"A.Proc(B)trailing", "A.B"},
      {"A.Proc()", "A."},
      {"A.Proc(", "A.Proc("},
      {"", ""},
  };
  // The wrapper goes only when both .Proc( and a closing parenthesis are there: A.Proc(B)trailing
  // becomes A.B, while A.Proc( stays. The result no longer holds the wrapper, so unwrapping twice
  // does no harm.
  for (const Case& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.listed);
    xo::unwrapProcedureName(buffer);
    EXPECT_STREQ(buffer, c.server) << c.listed;
    xo::unwrapProcedureName(buffer);
    EXPECT_STREQ(buffer, c.server) << "a second unwrap changes nothing";
  }
}

TEST(DataFile, OpenTakesNameKindAndDateMode) {
  OraSession session;
  struct Case {
    QueryOptions* options;
    uint16_t dateMode;
  };
  QueryOptions asString{AsString, 0, 0};
  QueryOptions asDateTime{AsDateTime, 0, 0};
  // Without query options the date mode falls back to AsDate.
  const Case cases[] = {{nullptr, AsDate}, {&asString, AsString}, {&asDateTime, AsDateTime}};
  for (const Case& c : cases) {
    OpenRequest request{};
    request.queryOptions = c.options;
    int16_t recognised = 0;
    DataFileHandle* handle = reinterpret_cast<DataFileHandle*>(1);
    ASSERT_EQ(
        SQLOpenDataFileIfRecognizedVer19(&session, &request, "SALES.Proc(GET_EMPS)",
                                         StoredProcedure, nullptr, &recognised, &handle, nullptr),
        ResultOk);
    EXPECT_EQ(recognised, 1);
    ASSERT_NE(handle, nullptr);
    // The handle points at the session's own cursor, so the session has to outlive it.
    EXPECT_EQ(handle->cursor, &session.cursor);
    EXPECT_STREQ(handle->name, "SALES.Proc(GET_EMPS)");
    EXPECT_EQ(handle->kind, StoredProcedure);
    EXPECT_EQ(handle->dateMode, c.dateMode);
    EXPECT_EQ(handle->isFirstTable, 1);
    EXPECT_EQ(handle->isLastTable, 0);
    EXPECT_EQ(handle->queryText, nullptr);
    EXPECT_EQ(handle->readState, nullptr);
    EXPECT_EQ(handle->parameters.count, 0u);
    EXPECT_EQ(SQLCloseDataFile(nullptr, &handle, nullptr), ResultOk);
    EXPECT_EQ(handle, nullptr);
  }
  // This export takes the kind by address, where the one above takes it by value.
  int16_t kind = Table;
  DataFileHandle* handle = nullptr;
  ASSERT_EQ(
      SQLOpenDataFileAndIndexChoice(&session, nullptr, "NOOWNER", &kind, nullptr, &handle, nullptr),
      ResultOk);
  EXPECT_STREQ(handle->name, "NOOWNER");
  EXPECT_EQ(handle->kind, Table);
  EXPECT_EQ(handle->dateMode, AsDate);
  SQLCloseDataFile(nullptr, &handle, nullptr);

  // Starts at 5 so that the 0 below proves the call wrote its answer.
  int16_t answer = 5;
  EXPECT_EQ(SQLOpenDataAndIndexFileIfRecog(nullptr, nullptr, nullptr, nullptr, &answer, nullptr,
                                           nullptr, nullptr),
            ResultOk);
  EXPECT_EQ(answer, 0);
}

TEST(DataFile, AllocationFailureGivesNoMemoryAndNoHandle) {
  OraSession session;
  std::int64_t before = xo::alloc_test::liveBlocks();
  // Fails the first allocation, then the second, and so on, until a pass runs through with no
  // failure injected.
  for (std::uint64_t n = 1;; ++n) {
    int16_t recognised = 0;
    // A pointer that is not null, so the null expected after a failure must have been written by
    // the call.
    DataFileHandle* handle = reinterpret_cast<DataFileHandle*>(1);
    xo::alloc_test::failAt(n, xo::alloc_test::FailMode::Transient);
    int32_t result = SQLOpenDataFileIfRecognizedVer19(&session, nullptr, "SCOTT.EMP", Table,
                                                      nullptr, &recognised, &handle, nullptr);
    bool injected = xo::alloc_test::failureInjected();
    xo::alloc_test::reset();
    // The file counts as recognised even when memory runs out, so callers have to look at the
    // result too.
    EXPECT_EQ(recognised, 1);
    if (result == ResultOk) {
      SQLCloseDataFile(nullptr, &handle, nullptr);
    } else {
      EXPECT_EQ(result, ResultNoMemory);
      EXPECT_EQ(handle, nullptr);
    }
    // Holds on both paths: after the close when opening worked, and straight after the call when
    // it did not.
    EXPECT_EQ(xo::alloc_test::liveBlocks(), before);
    if (!injected)
      break;
  }
}

}  // namespace
