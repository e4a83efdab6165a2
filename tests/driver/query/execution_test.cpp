// SQLBuildAndExecSQLQueryVer20 on a scripted OCI, for what the server stand-in cannot show:
// the exact statements on the two cursor areas (the count runs on the secondary one and
// leaves the parsed statement alone), the warning's text, the closed-cursor paths, and every
// allocation of a deferred build failing in turn.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "builder_fixture.h"
#include "handle/data_file_handle.h"
#include "driver_resources.h"
#include "fake_oci.h"
#include "interface/allocator.h"
#include "oracle/session.h"
#include "handle/read_state.h"
#include "scripted_user.h"
#include "test_env.h"
#include "windows_folder.h"

namespace xo {
namespace {

using fake_oci::Fn;

const std::vector<std::string> EmpDept = {
    "table SCOTT.EMP",
    "field EMPNO int32 record 0",
    "field ENAME string record 4",
    "field DEPTNO int32",
    "table SCOTT.DEPT",
    "field DEPTNO int32 record 0",
    "field DNAME string record 4",
    "link 1 2 type 4 pairs DEPTNO=DEPTNO",
    "sort asc ENAME EMP",
};

constexpr const char* EmpDeptStatement =
    "SELECT EMP.\"EMPNO\", EMP.\"ENAME\", DEPT.\"DEPTNO\", DEPT.\"DNAME\" FROM \"SCOTT\".\"EMP\" "
    "EMP, \"SCOTT\".\"DEPT\" DEPT WHERE EMP.\"DEPTNO\" = DEPT.\"DEPTNO\"(+) ORDER BY "
    "EMP.\"ENAME\" ASC";

class ExecutionTest : public ::testing::Test {
 protected:
  ExecutionTest() : tmp("TMP", resources.temporaryFolder().str()) {
    fake_oci::reset();
    for (Fn fn : {Fn::oopen, Fn::oparse, Fn::odefin, Fn::oexfet, Fn::ofen, Fn::ofetch, Fn::oerhms})
      fake_oci::setExpect(fn);
    std::memset(&logon, 0, sizeof logon);
  }
  ~ExecutionTest() override {
    for (DataFileHandle* handle : handles) {
      SQLTermDataFileForReading(handle, nullptr);
      Deleter()(handle);
    }
    session.cursor.releaseBuffers();
    alloc_test::reset();
  }

  void prepare(const std::vector<std::string>& lines, bool openCursor = true) {
    ASSERT_EQ(request.parse(lines), "");
    infos = request.infoArray();
    for (const std::string& name : request.tableNames())
      handles.push_back(openHandle(name));
    if (openCursor) {
      ASSERT_EQ(session.cursor.open(&logon), 0);
    }
  }

  int32_t build(uint16_t runNow, uint16_t displayOnly, SQLQuery* query = nullptr,
                DataFileIndexInfo** indexInfos = nullptr) {
    SQLQuery unused{};
    std::strcpy(errorText, "untouched");
    return SQLBuildAndExecSQLQueryVer20(
        &session, &openRequest, handles.data(), infos.data(), nullptr, request.sort(), nullptr,
        indexInfos, static_cast<uint16_t>(handles.size()), request.conditionArray(),
        request.conditionCount(), request.linkArray(), request.linkCount(), runNow, displayOnly,
        request.overridesRecord(), query != nullptr ? query : &unused, errorText);
  }

  // A handle as the open export makes it.
  DataFileHandle* openHandle(const std::string& name) {
    UniquePtr<DataFileHandle> handle = makeUnique<DataFileHandle>();
    handle->cursor = &session.cursor;
    handle->name = duplicateText(name.c_str());
    return handle.release();
  }

  void countFirst(uint16_t threshold) {
    options.countFirst = 1;
    options.warnThreshold = threshold;
    openRequest.queryOptions = &options;
  }

  std::vector<fake_oci::Call> parsesOn(const Cda_Def& area) {
    std::vector<fake_oci::Call> out;
    for (const fake_oci::Call& c : fake_oci::callsOf(Fn::oparse))
      if (c.area == &area)
        out.push_back(c);
    return out;
  }

  DriverResources resources;
  test::ScopedEnv tmp;
  Lda_Def logon;
  OraSession session;
  RequestFixture request;
  std::vector<DataFileInfo*> infos;
  std::vector<DataFileHandle*> handles;
  QueryOptions options{};
  OpenRequest openRequest{};
  char errorText[MessageBufferSize] = "";
};

TEST_F(ExecutionTest, RunModeParsesExecutesAndFetchesTheFirstBatch) {
  prepare(EmpDept);
  fake_oci::queueResult({{"7369", "SMITH", "20", "RESEARCH"}});
  ASSERT_EQ(build(1, 0), ResultOk);
  std::vector<fake_oci::Call> parses = parsesOn(session.cursor.primaryArea());
  ASSERT_EQ(parses.size(), 1u);
  EXPECT_EQ(parses[0].text, EmpDeptStatement);
  EXPECT_EQ(parses[0].number, 1) << "deferred parse";
  EXPECT_EQ(fake_oci::callsOf(Fn::odefin).size(), 4u);
  ASSERT_EQ(fake_oci::callsOf(Fn::oexfet).size(), 1u);
  EXPECT_EQ(fake_oci::callsOf(Fn::oexfet)[0].number, 150);
  EXPECT_TRUE(parsesOn(session.cursor.secondaryArea()).empty()) << "no count was asked for";
  EXPECT_EQ(session.cursor.fetchNext(), 0);
  const char* name = nullptr;
  ASSERT_EQ(session.cursor.stringValue(2, &name), 1);
  EXPECT_STREQ(name, "SMITH");
  EXPECT_EQ(handles[0]->isFirstTable, 1);
  EXPECT_EQ(handles[1]->isLastTable, 1);
  ASSERT_NE(handles[1]->readState, nullptr);
  EXPECT_EQ(handles[1]->readState->fieldMap[0].column, 3);
  EXPECT_EQ(handles[0]->queryText, nullptr) << "run mode keeps no statement";
  EXPECT_STREQ(errorText, "untouched");
}

TEST_F(ExecutionTest, AMemoColumnFetchesOneRowPerCall) {
  prepare({"table S.T", "field N int32 record 0", "field M memo record 4"});
  fake_oci::queueResult({{"1", "text"}});
  ASSERT_EQ(build(1, 0), ResultOk);
  ASSERT_EQ(fake_oci::callsOf(Fn::oexfet).size(), 1u);
  EXPECT_EQ(fake_oci::callsOf(Fn::oexfet)[0].number, 1);
  EXPECT_EQ(session.cursor.arraySize(), 1);
}

TEST_F(ExecutionTest, RequestsAFailedParseLeftAreNotBoundToTheNextStatement) {
  prepare(
      {"table S.T", "field A int32 record 0", "field B int32 record 4", "field C string record 8"});
  fake_oci::failNext(Fn::oparse, 900);
  ASSERT_EQ(build(1, 0), ResultError);
  EXPECT_STREQ(errorText, "ORA-00900: fake message");
  // The next build selects one column only; the three earlier requests must not come back.
  request.info(1).fields[1].inRecord = 0;
  request.info(1).fields[2].inRecord = 0;
  request.info(1).recordFieldCount = 1;
  fake_oci::queueResult({{"1"}});
  ASSERT_EQ(build(1, 0), ResultOk);
  EXPECT_EQ(session.cursor.columnCount(), 1);
}

TEST_F(ExecutionTest, TheCountRunsOnTheSecondaryAreaWithoutOrderBy) {
  prepare(EmpDept);
  countFirst(100);
  test::ScriptedUser user;
  user.answerMessageBox("Estimating Results from Server", IDYES);
  fake_oci::queueResult({{"7369", "SMITH", "20", "RESEARCH"}});  // the statement
  fake_oci::queueResult({{"120"}});                              // its count
  ASSERT_EQ(build(1, 0), ResultOk);

  std::vector<fake_oci::Call> counts = parsesOn(session.cursor.secondaryArea());
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0].text,
            "SELECT  COUNT(*)  FROM \"SCOTT\".\"EMP\" EMP, \"SCOTT\".\"DEPT\" DEPT WHERE "
            "EMP.\"DEPTNO\" = DEPT.\"DEPTNO\"(+)");
  ASSERT_EQ(user.messageBoxes().size(), 1u);
  EXPECT_EQ(user.messageBoxes()[0].text, "Warning: 120 records will be returned.\nProceed?");
  EXPECT_EQ(user.messageBoxes()[0].type, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
  // The statement parsed before the count still runs, with its sort order.
  EXPECT_EQ(parsesOn(session.cursor.primaryArea())[0].text, EmpDeptStatement);
  EXPECT_EQ(session.cursor.fetchNext(), 0);
  for (DataFileHandle* handle : handles)
    EXPECT_EQ(handle->readState->estimatedRows, 120);
}

TEST_F(ExecutionTest, AnsweringNoRunsNothing) {
  prepare(EmpDept);
  countFirst(100);
  test::ScriptedUser user;
  user.answerMessageBox("Estimating Results from Server", IDNO);
  fake_oci::queueResult({});
  fake_oci::queueResult({{"120"}});
  EXPECT_EQ(build(1, 0), ResultCancelled);
  EXPECT_STREQ(errorText, "untouched");
  EXPECT_TRUE(fake_oci::callsOf(Fn::oexfet).size() == 1u) << "only the count executed";
  EXPECT_EQ(fake_oci::callsOf(Fn::oexfet)[0].area, &session.cursor.secondaryArea());
}

TEST_F(ExecutionTest, CountsAtOrBelowTheThresholdAskNothing) {
  struct Case {
    uint16_t threshold;
    const char* rows;
    uint16_t estimated;
    bool asks;
  } cases[] = {{100, "100", 100, false},
               {0, "0", 0, false},
               {0, "1", 1, true},
               {65535, "70000", 65535, true},
               {100, "99", 99, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    RequestFixture fresh;
    ASSERT_EQ(fresh.parse({"table S.T", "field N int32 record 0"}), "");
    std::vector<DataFileInfo*> freshInfos = fresh.infoArray();
    DataFileHandle* handle = openHandle("S.T");
    if (!session.cursor.isOpen()) {
      ASSERT_EQ(session.cursor.open(&logon), 0);
    }
    countFirst(c.threshold);
    test::ScriptedUser user;
    user.answerMessageBox("Estimating Results from Server", IDYES);
    fake_oci::queueResult({});
    fake_oci::queueResult({{c.rows}});
    SQLQuery unused{};
    ASSERT_EQ(SQLBuildAndExecSQLQueryVer20(&session, &openRequest, &handle, freshInfos.data(),
                                           nullptr, nullptr, nullptr, nullptr, 1, nullptr, 0,
                                           nullptr, 0, 1, 0, nullptr, &unused, errorText),
              ResultOk);
    EXPECT_EQ(user.messageBoxes().size(), c.asks ? 1u : 0u);
    EXPECT_EQ(handle->readState->estimatedRows, c.estimated);
    SQLTermDataFileForReading(handle, nullptr);
    Deleter()(handle);
  }
}

TEST_F(ExecutionTest, AClosedCursorGivesItsOwnMessageOrTheEstimatesMessage) {
  prepare(EmpDept, false);
  EXPECT_EQ(build(1, 0), ResultError);
  EXPECT_STREQ(errorText, "Attempting to use closed cursor.");
  countFirst(100);
  EXPECT_EQ(build(1, 0), ResultError);
  EXPECT_STRNE(errorText, "Attempting to use closed cursor.");
  EXPECT_NE(std::string(errorText).find("1001"), std::string::npos) << errorText;
  EXPECT_TRUE(fake_oci::callsOf(Fn::oparse).empty());
}

TEST_F(ExecutionTest, ARefusedCountGivesTheSecondaryAreasMessage) {
  prepare(EmpDept);
  countFirst(100);
  fake_oci::queueResult({});
  fake_oci::failNext(Fn::oparse, 0);  // the statement itself parses
  fake_oci::failNext(Fn::oparse, 942);
  EXPECT_EQ(build(1, 0), ResultError);
  EXPECT_STREQ(errorText, "ORA-00942: fake message");
  EXPECT_EQ(fake_oci::callsOf(Fn::oexfet).size(), 0u);
}

TEST_F(ExecutionTest, DeferredModeKeepsTheStatementAndTheLookupKey) {
  test::ScopedWindowsFolder windows;
  windows.write("qln.ini", "[Quillon Reports]\nMaxNumOfRecordsToRead=500\n");
  prepare({"table SALES.ORDER LINES", "field LINE_NO int32 record 0",
           "field ORDER_NO int32 record 4", "table SALES.ORDERS", "field ORDER_NO int32 record 0"});
  uint16_t keyOne = 1, keyZero = 0;
  IndexEntry entries[2] = {};
  entries[0].keyFieldCount = 1;
  entries[0].keyFields = &keyZero;
  entries[1].keyFieldCount = 1;
  entries[1].keyFields = &keyOne;
  DataFileIndexInfo lines{};
  lines.entryCount = 2;
  lines.entries = entries;
  lines.chosenEntry = 0;
  lines.useAlternateEntry = 1;
  lines.alternateEntry = 1;
  DataFileIndexInfo orders{};
  orders.entryCount = 1;
  orders.entries = entries;
  DataFileIndexInfo* indexInfos[2] = {&lines, &orders};
  request.info(1).fields[1].reserved8 = 0xDEADBEEF;

  ASSERT_EQ(build(0, 0, nullptr, indexInfos), ResultOk);
  EXPECT_TRUE(fake_oci::callsOf(Fn::oparse).empty()) << "nothing runs";
  const std::string statement =
      "SELECT ORDER_LINES.\"LINE_NO\", ORDER_LINES.\"ORDER_NO\", ORDERS.\"ORDER_NO\" FROM "
      "\"SALES\".\"ORDER LINES\" ORDER_LINES, \"SALES\".\"ORDERS\" ORDERS";
  for (DataFileHandle* handle : handles) {
    ASSERT_NE(handle->queryText, nullptr);
    EXPECT_EQ(handle->queryText, statement);
    EXPECT_EQ(handle->readState->maxRecords, 500u);
  }
  ReadState* state = handles[0]->readState;
  EXPECT_STREQ(state->lookupColumn, "ORDER_LINES.ORDER_NO");
  ASSERT_NE(state->keyField, nullptr);
  EXPECT_EQ(state->keyField->columnName, nullptr);
  EXPECT_EQ(state->keyField->reserved8, 0u);
  EXPECT_EQ(state->keyField->fieldType, Int32Field);
  EXPECT_EQ(state->keyField->recordOffset, 4);
  EXPECT_STREQ(handles[1]->readState->lookupColumn, "ORDERS.ORDER_NO");
  // Each table keeps the statement's columns for its lookups; nothing waits on the cursor
  // for whichever statement runs next.
  EXPECT_EQ(session.cursor.queuedRequests(), 0);
  for (DataFileHandle* handle : handles) {
    const ReadState& kept = *handle->readState;
    ASSERT_EQ(kept.lookupRequestCount, 3);
    for (uint16_t i = 0; i < 3; ++i)
      EXPECT_EQ(kept.lookupRequests[i].column, i + 1);
  }

  // Display mode with runNow 0 keeps an empty statement and reads no limit.
  SQLQuery query{};
  ASSERT_EQ(build(0, 1, &query, indexInfos), ResultOk);
  EXPECT_STREQ(handles[0]->queryText, "");
  EXPECT_EQ(handles[0]->readState->maxRecords, 0u);
  EXPECT_STREQ(handles[0]->readState->lookupColumn, "ORDER_LINES.ORDER_NO");
  SQLFreeSQLQueryVer110(&query, nullptr);
}

TEST_F(ExecutionTest, WithoutAUsableIndexChoiceNoLookupKeyIsSet) {
  prepare({"table S.T", "field A int32 record 0"});
  DataFileIndexInfo empty{};
  DataFileIndexInfo* indexInfos[1] = {&empty};
  ASSERT_EQ(build(0, 0, nullptr, indexInfos), ResultOk);
  EXPECT_EQ(handles[0]->readState->lookupColumn, nullptr);
  ASSERT_EQ(build(0, 0, nullptr, nullptr), ResultOk);
  EXPECT_EQ(handles[0]->readState->keyField, nullptr);
}

TEST_F(ExecutionTest, DeferredBuildsGiveTheResultOrTheMemoryCodeAndLeakNothing) {
  prepare(EmpDept);
  uint16_t key = 0;
  IndexEntry entry{};
  entry.keyFieldCount = 1;
  entry.keyFields = &key;
  DataFileIndexInfo index{};
  index.entryCount = 1;
  index.entries = &entry;
  DataFileIndexInfo* indexInfos[2] = {&index, &index};
  for (alloc_test::FailMode mode :
       {alloc_test::FailMode::Transient, alloc_test::FailMode::Persistent}) {
    for (uint64_t n = 1;; ++n) {
      for (DataFileHandle* handle : handles)
        SQLTermDataFileForReading(handle, nullptr);
      const int64_t before = alloc_test::liveBlocks();
      alloc_test::failAt(n, mode);
      int32_t result = build(0, 0, nullptr, indexInfos);
      const bool injected = alloc_test::failureInjected();
      alloc_test::reset();
      if (result == ResultOk) {
        EXPECT_STREQ(handles[1]->readState->lookupColumn, "DEPT.DEPTNO");
      } else {
        ASSERT_EQ(result, ResultNoMemory) << "pass " << n;
      }
      for (DataFileHandle* handle : handles) {
        SQLTermDataFileForReading(handle, nullptr);
        release(handle->queryText);
        handle->queryText = nullptr;
      }
      session.cursor.discardRequests();
      EXPECT_EQ(alloc_test::liveBlocks(), before) << "pass " << n;
      if (!injected)
        break;
    }
  }
}

TEST_F(ExecutionTest, RunBuildsGiveTheResultOrAMemoryFailureAndLeakNothing) {
  prepare({"table S.T", "field N int32 record 0", "field M memo record 4"});
  countFirst(1000);
  for (alloc_test::FailMode mode :
       {alloc_test::FailMode::Transient, alloc_test::FailMode::Persistent}) {
    for (uint64_t n = 1;; ++n) {
      fake_oci::reset();
      for (Fn fn : {Fn::oparse, Fn::odefin, Fn::oexfet, Fn::ofetch, Fn::oerhms})
        fake_oci::setExpect(fn);
      fake_oci::queueResult({{"1", "text"}});
      fake_oci::queueResult({{"1"}});
      const int64_t before = alloc_test::liveBlocks();
      alloc_test::failAt(n, mode);
      int32_t result = build(1, 0);
      const bool injected = alloc_test::failureInjected();
      alloc_test::reset();
      if (result == ResultError) {
        // The cursor reports memory it could not get for its bindings as Oracle's 1019.
        EXPECT_EQ(std::string(errorText).rfind("ORA-01019", 0), 0u) << errorText << ", pass " << n;
      } else if (result != ResultNoMemory) {
        ASSERT_EQ(result, ResultOk) << "pass " << n;
        // Without memory for the count statement the query runs unestimated.
        if (!injected) {
          EXPECT_EQ(handles[0]->readState->estimatedRows, 1);
        }
        // Every selected column is bound: none may be lost to a failed request.
        EXPECT_EQ(session.cursor.columnCount(), 2) << "pass " << n;
      }
      SQLTermDataFileForReading(handles[0], nullptr);
      session.cursor.releaseBuffers();
      EXPECT_EQ(alloc_test::liveBlocks(), before) << "pass " << n;
      if (!injected)
        break;
    }
  }
}

TEST_F(ExecutionTest, AStoredProcedureCannotBeLinkedAndAloneGoesToTheProcedurePath) {
  prepare({"table SALES.Proc(PKG.LIST)", "field A int32 record 0", "table SALES.T",
           "field B int32 record 0"});
  request.info(1).kind = StoredProcedure;
  EXPECT_EQ(build(1, 0), ResultRejected);
  EXPECT_STREQ(errorText, "Can not link from stored procedure.");
  EXPECT_STREQ(handles[0]->name, "SALES.Proc(PKG.LIST)") << "no handle is changed";
  EXPECT_EQ(handles[0]->readState, nullptr);

  DataFileHandle* procedure = handles[0];
  DataFileInfo* info = infos[0];
  SQLQuery query{};
  int32_t result = SQLBuildAndExecSQLQueryVer20(&session, &openRequest, &procedure, &info, nullptr,
                                                nullptr, nullptr, nullptr, 1, nullptr, 0, nullptr,
                                                0, 1, 0, nullptr, &query, errorText);
  // The procedure path runs the procedure (the scripted server accepts its block) and gives
  // the table the reading state of its result columns.
  EXPECT_EQ(result, ResultOk);
  EXPECT_STREQ(procedure->name, "SALES.PKG.LIST");
  EXPECT_NE(procedure->readState, nullptr);
  SQLTermDataFileForReading(procedure, nullptr);
}

TEST_F(ExecutionTest, TheReleaseExportsAcceptWhatIsAlreadyReleased) {
  prepare({"table S.T", "field A int32 record 0"});
  EXPECT_EQ(SQLTermDataFileForReading(handles[0], nullptr), ResultOk);
  EXPECT_EQ(SQLFreeSQLQueryVer110(nullptr, nullptr), ResultOk);
  SQLQuery query{};
  ASSERT_EQ(build(0, 1, &query), ResultOk);
  EXPECT_EQ(SQLFreeSQLQueryVer110(&query, nullptr), ResultOk);
  EXPECT_EQ(SQLFreeSQLQueryVer110(&query, nullptr), ResultOk);
  EXPECT_EQ(SQLTermDataFileForReading(handles[0], nullptr), ResultOk);
  EXPECT_EQ(handles[0]->readState, nullptr);
  EXPECT_EQ(SQLTermDataFileForReading(handles[0], nullptr), ResultOk);
  EXPECT_EQ(SQLTermDataFileForReading(nullptr, nullptr), ResultOk);
}

}  // namespace
}  // namespace xo
