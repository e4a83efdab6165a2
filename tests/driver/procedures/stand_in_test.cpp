// The driver's exports in-process against the stand-in, with the dialog templates of the
// built module: what a procedure receives (the values typed into the prompt reach the server
// through the block, and the rows its cursor variable opens in the primary area are the ones
// those values select; rows are read straight from the session's cursor, as record reading
// will), and descriptions made while allocations fail.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "built_driver.h"
#include "handle/data_file_handle.h"
#include "interface/driver_api.h"
#include "interface/allocator.h"
#include "interface/driver_state.h"
#include "oracle/cursor.h"
#include "resources/resource_ids.h"
#include "scripted_user.h"
#include "test_database.h"

namespace {

using xo::test::ScriptedUser;

// Beside SCOTT's classic tables: an employee whose name has a quote, a table of every kind
// of column and the package whose procedure takes an argument of each type.
const char* Schema = R"(
INSERT INTO EMP (EMPNO, ENAME, SAL, HIREDATE, DEPTNO)
  VALUES (8000, 'O''BRIEN', 950, TO_DATE('03-12-1981', 'DD-MM-YYYY'), 20);
COMMIT;
CREATE TABLE KINDS (V VARCHAR2(20), L LONG, N NUMBER(9), D DATE);
CREATE OR REPLACE PACKAGE EMP_PKG AS
  TYPE EMP_CUR IS REF CURSOR;
  PROCEDURE OPEN_EMPS(C IN OUT EMP_CUR, N NUMBER, S VARCHAR2, D DATE, I INTEGER);
END EMP_PKG;
/
CREATE OR REPLACE PACKAGE BODY EMP_PKG AS
  PROCEDURE OPEN_EMPS(C IN OUT EMP_CUR, N NUMBER, S VARCHAR2, D DATE, I INTEGER) IS
  BEGIN
    OPEN C FOR SELECT EMPNO, ENAME, HIREDATE FROM EMP
      WHERE DEPTNO = N AND ENAME <> S AND HIREDATE >= D AND EMPNO > I ORDER BY EMPNO;
  END OPEN_EMPS;
END EMP_PKG;
/
)";

class StandInTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    database_ = new ociw32::testing::TestDatabase();
    ASSERT_EQ(database_->error(), "");
    ASSERT_EQ(database_->runAsSystem("CREATE USER SCOTT IDENTIFIED BY tiger;\n"
                                     "GRANT CONNECT, RESOURCE TO SCOTT;"),
              "");
    ASSERT_EQ(database_->loadScottTables("SCOTT", "tiger"), "");
    ASSERT_EQ(database_->run("SCOTT", "tiger", Schema), "");
  }
  static void TearDownTestSuite() {
    delete database_;
    database_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(driver_.open()) << xo::test::builtDriverPath();
    ASSERT_EQ(SQLInitPhysicalDatabase(nullptr), ResultOk);
    LogonInfo logon;
    std::memset(&logon, 0, sizeof logon);
    std::strcpy(logon.userId, "SCOTT");
    std::strcpy(logon.serverName, database_->service().c_str());
    char password[] = "tiger";
    char errorText[MessageBufferSize] = "";
    ASSERT_EQ(SQLLogOnSQLServerVer16(&logon, &session_, password, 1, errorText), ResultOk)
        << errorText;
  }
  void TearDown() override {
    if (handle_ != nullptr)
      SQLCloseDataFile(nullptr, &handle_, nullptr);
    if (session_ != nullptr)
      SQLLogOffSQLServer(session_, nullptr);
    SQLTermPhysicalDatabase(nullptr);
    driver_.close();
  }

  // Describes OPEN_EMPS with the values typed for N, S, D and I, then reads every row of the
  // result set it opened as texts.
  std::vector<std::vector<std::string>> run(const std::vector<std::string>& typed) {
    std::vector<std::vector<std::string>> rows;
    int16_t recognised = 0;
    OpenRequest request{};
    EXPECT_EQ(
        SQLOpenDataFileIfRecognizedVer19(session_, &request, "SCOTT.Proc(EMP_PKG.OPEN_EMPS)",
                                         StoredProcedure, nullptr, &recognised, &handle_, nullptr),
        ResultOk);
    ScriptedUser user;
    auto& script = user.onDialog("Stored Procedure Input Parameters");
    for (size_t i = 0; i < typed.size(); ++i) {
      script.select(IDC_PARAMS_LIST, static_cast<int>(i + 1))
          .type(IDC_PARAMS_VALUE, typed[i])
          .click(IDC_PARAMS_UPDATE);
    }
    script.ok();
    DataFileInfo* info = nullptr;
    char errorText[MessageBufferSize] = "";
    EXPECT_EQ(SQLFetchDataFileInfo(handle_, nullptr, &info, errorText), ResultOk) << errorText;
    EXPECT_TRUE(user.clean()) << user.report();
    if (info == nullptr)
      return rows;
    const uint16_t columns = info->fieldCount;
    SQLFreeDataFileInfo(&info, nullptr);

    xo::OraCursor& cursor = *handle_->cursor;
    for (uint16_t i = 1; i <= columns; ++i)
      EXPECT_EQ(cursor.addColumn(i, 40, StringField, 1), 0);
    EXPECT_TRUE(cursor.buildBindings());
    EXPECT_TRUE(cursor.defineColumns());
    cursor.resetFetch();
    while (cursor.fetchNext() == 0) {
      std::vector<std::string> row;
      for (uint16_t i = 1; i <= columns; ++i) {
        const char* text = nullptr;
        row.push_back(cursor.stringValue(i, &text) ? text : "<null>");
      }
      rows.push_back(row);
    }
    SQLCloseDataFile(nullptr, &handle_, nullptr);
    return rows;
  }

  static ociw32::testing::TestDatabase* database_;
  xo::test::BuiltDriver driver_;
  OraSession* session_ = nullptr;
  DataFileHandle* handle_ = nullptr;
};

ociw32::testing::TestDatabase* StandInTest::database_ = nullptr;

TEST_F(StandInTest, TheProcedureReceivesWhatWasTyped) {
  using Rows = std::vector<std::vector<std::string>>;
  const struct {
    std::vector<std::string> typed;  // N, S, D, I
    Rows rows;
  } cases[] = {
      {{"20", "SMITH", "1981-01-01 00:00:00.000", "7000"},
       {{"7566", "JONES", "1981/04/02 00:00:00"},
        {"7788", "SCOTT", "1982/12/09 00:00:00"},
        {"7876", "ADAMS", "1983/01/12 00:00:00"},
        {"7902", "FORD", "1981/12/03 00:00:00"},
        {"8000", "O'BRIEN", "1981/12/03 00:00:00"}}},
      // A quote in a text value reaches the procedure as a quote.
      {{"20", "O'BRIEN", "1981-01-01 00:00:00.000", "7000"},
       {{"7566", "JONES", "1981/04/02 00:00:00"},
        {"7788", "SCOTT", "1982/12/09 00:00:00"},
        {"7876", "ADAMS", "1983/01/12 00:00:00"},
        {"7902", "FORD", "1981/12/03 00:00:00"}}},
      // The DATE argument counts to the second: JONES was hired at midnight on 2 April.
      {{"20", "X", "1981-04-02 00:00:01.000", "0"},
       {{"7788", "SCOTT", "1982/12/09 00:00:00"},
        {"7876", "ADAMS", "1983/01/12 00:00:00"},
        {"7902", "FORD", "1981/12/03 00:00:00"},
        {"8000", "O'BRIEN", "1981/12/03 00:00:00"}}},
      {{"20.0", "X", "1980-01-01 00:00:00.000", "7788abc"},
       {{"7876", "ADAMS", "1983/01/12 00:00:00"},
        {"7902", "FORD", "1981/12/03 00:00:00"},
        {"8000", "O'BRIEN", "1981/12/03 00:00:00"}}},
      {{"30", "X", "1990-01-01 00:00:00.000", "0"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed[0] + " " + c.typed[1] + " " + c.typed[2] + " " + c.typed[3]);
    EXPECT_EQ(run(c.typed), c.rows);
  }
}

// Fails the Nth allocation of one description, for every N until a pass injects none. Each
// pass answers the normal result, the memory code, or (when the cursor's own buffers ran out)
// Oracle's 1019 with its message; and after a clean description that puts the cursor's
// buffers back, no block is left over.
TEST_F(StandInTest, DescriptionsUnderAllocationFailures) {
  const struct {
    const char* name;
    int16_t kind;
  } objects[] = {{"SCOTT.KINDS", Table}, {"SCOTT.Proc(EMP_PKG.OPEN_EMPS)", StoredProcedure}};
  for (const auto& object : objects) {
    SCOPED_TRACE(object.name);
    ScriptedUser user;
    OpenRequest request{};
    int16_t recognised = 0;
    ASSERT_EQ(SQLOpenDataFileIfRecognizedVer19(session_, &request, object.name, object.kind,
                                               nullptr, &recognised, &handle_, nullptr),
              ResultOk);
    char errorText[MessageBufferSize];
    auto describeOnce = [&](uint64_t failAt) {
      // The defaults serve but for the VARCHAR (empty) and the DATE (the pattern text).
      user.onDialog("Stored Procedure Input Parameters")
          .select(IDC_PARAMS_LIST, 2)
          .type(IDC_PARAMS_VALUE, "X")
          .click(IDC_PARAMS_UPDATE)
          .select(IDC_PARAMS_LIST, 3)
          .type(IDC_PARAMS_VALUE, "1981-01-01 00:00:00.000")
          .click(IDC_PARAMS_UPDATE)
          .ok();
      DataFileInfo* info = nullptr;
      errorText[0] = '\0';
      if (failAt != 0)
        xo::alloc_test::failAt(failAt, xo::alloc_test::FailMode::Transient);
      int32_t result = SQLFetchDataFileInfo(handle_, nullptr, &info, errorText);
      const bool injected = xo::alloc_test::failureInjected();
      xo::alloc_test::reset();
      if (result == ResultOk) {
        EXPECT_NE(info, nullptr);
      } else {
        EXPECT_EQ(info, nullptr);
      }
      SQLFreeDataFileInfo(&info, nullptr);
      return std::make_pair(result, injected);
    };
    ASSERT_EQ(describeOnce(0).first, ResultOk) << errorText;
    const int64_t baseline = xo::alloc_test::liveBlocks();
    for (uint64_t n = 1;; ++n) {
      auto [result, injected] = describeOnce(n);
      if (!injected) {
        EXPECT_EQ(result, ResultOk) << errorText;
        break;
      }
      const bool cursorMemory =
          result == ResultError && std::string(errorText).rfind("ORA-01019", 0) == 0;
      EXPECT_TRUE(result == ResultNoMemory || result == ResultOk || cursorMemory)
          << "pass " << n << ": " << result << " " << errorText;
      ASSERT_EQ(describeOnce(0).first, ResultOk) << "pass " << n << ": " << errorText;
      EXPECT_EQ(xo::alloc_test::liveBlocks(), baseline) << "pass " << n;
    }
    SQLCloseDataFile(nullptr, &handle_, nullptr);
  }
}

// The host's copies of a described procedure's parameters while allocations fail: a whole
// copy or none (result 2 and a null list), never a part of one, and nothing left over.
TEST_F(StandInTest, ParameterCopiesUnderAllocationFailures) {
  ScriptedUser user;
  user.onDialog("Stored Procedure Input Parameters")
      .select(IDC_PARAMS_LIST, 2)
      .type(IDC_PARAMS_VALUE, "X")
      .click(IDC_PARAMS_UPDATE)
      .ok();
  OpenRequest request{};
  int16_t recognised = 0;
  ASSERT_EQ(
      SQLOpenDataFileIfRecognizedVer19(session_, &request, "SCOTT.Proc(EMP_PKG.OPEN_EMPS)",
                                       StoredProcedure, nullptr, &recognised, &handle_, nullptr),
      ResultOk);
  DataFileInfo* info = nullptr;
  char errorText[MessageBufferSize] = "";
  SQLFetchDataFileInfo(handle_, nullptr, &info, errorText);  // fills the parameters
  SQLFreeDataFileInfo(&info, nullptr);
  ASSERT_EQ(handle_->parameters.count, 5u);

  const struct {
    const char* name;
    int32_t (*copy)(DataFileHandle*, ParamList**);
  } exports[] = {
      {"SQLFetchTableParamInfo",
       [](DataFileHandle* h, ParamList** out) { return SQLFetchTableParamInfo(h, out, nullptr); }},
      // The prompt's copy: the dialog is not shown when the copy fails, and cancelled (no
      // script) when it is.
      {"SQLPromptForTableParams",
       [](DataFileHandle* h, ParamList** out) {
         return SQLPromptForTableParams(&h->parameters, out, nullptr);
       }},
  };
  for (const auto& e : exports) {
    SCOPED_TRACE(e.name);
    const int32_t complete = e.copy == exports[0].copy ? ResultOk : ResultCancelled;
    const int64_t baseline = xo::alloc_test::liveBlocks();
    for (uint64_t n = 1;; ++n) {
      ParamList* list = reinterpret_cast<ParamList*>(&recognised);
      xo::alloc_test::failAt(n, xo::alloc_test::FailMode::Transient);
      const int32_t result = e.copy(handle_, &list);
      const bool injected = xo::alloc_test::failureInjected();
      xo::alloc_test::reset();
      if (result == ResultOk) {
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count, 5u) << "pass " << n;
        EXPECT_EQ(list->failed, 0u) << "pass " << n;
      } else {
        EXPECT_TRUE(result == ResultNoMemory || result == complete) << "pass " << n;
        EXPECT_EQ(list, nullptr) << "pass " << n;
      }
      SQLFreeTableParamInfo(&list, nullptr);
      EXPECT_EQ(xo::alloc_test::liveBlocks(), baseline) << "pass " << n;
      if (!injected) {
        EXPECT_EQ(result, complete);
        break;
      }
    }
  }
}

}  // namespace
