// What the reliability tests share: a database of the ociw32 stand-in with a small schema
// (tables with every value type, a LONG column, a package whose header lists
// procedures), the driver's texts from the built module, the system's temporary folder set
// to a folder of the test's own (so memo files left behind can be seen), and a session.
//
// The tests call the exports of xodrv32_core directly rather than through a loaded module:
// the allocator's fault hook and its live-block count are those of the code under test only
// when the test and the driver share one copy of the allocator.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "interface/allocator.h"
#include "interface/driver_api.h"
#include "interface/driver_state.h"
#include "test_database.h"
#include "test_env.h"

namespace xo::reliability {

// The tests count on these exact rows: EMP holds five, two with quotes in ENAME (the doubled
// quotes store O'BRIEN and x' OR '1'='1), and NOTES row 2 has a NULL body. Adding or changing a
// row breaks expected counts, such as the 5 the injection tests check and the 156011 memo bytes of
// the full disk test.
constexpr const char* Schema = R"SQL(
CREATE TABLE DEPT (DEPTNO NUMBER(2) NOT NULL, DNAME VARCHAR2(14), LOC VARCHAR2(13));
INSERT INTO DEPT VALUES (10, 'ACCOUNTING', 'NEW YORK');
INSERT INTO DEPT VALUES (20, 'RESEARCH', 'DALLAS');
INSERT INTO DEPT VALUES (30, 'SALES', 'CHICAGO');
CREATE TABLE EMP (EMPNO NUMBER(4) NOT NULL, ENAME VARCHAR2(20), HIREDATE DATE,
  SAL NUMBER(7,2), DEPTNO NUMBER(2));
INSERT INTO EMP VALUES (7369, 'SMITH', TO_DATE('17-12-1980', 'DD-MM-YYYY'), 800, 20);
INSERT INTO EMP VALUES (7499, 'ALLEN', TO_DATE('20-02-1981', 'DD-MM-YYYY'), 1600, 30);
INSERT INTO EMP VALUES (7782, 'CLARK', TO_DATE('09-06-1981', 'DD-MM-YYYY'), 2450, 10);
INSERT INTO EMP VALUES (8000, 'O''BRIEN', TO_DATE('01-01-1981', 'DD-MM-YYYY'), 1000.5, NULL);
INSERT INTO EMP VALUES (8001, 'x'' OR ''1''=''1', NULL, NULL, 10);
CREATE TABLE NOTES (ID NUMBER(4), BODY LONG);
INSERT INTO NOTES VALUES (1, 'a long text');
INSERT INTO NOTES VALUES (2, NULL);
CREATE VIEW RICH AS SELECT ENAME, SAL FROM EMP WHERE SAL > 1500;
CREATE OR REPLACE PACKAGE REPORTS AS
  TYPE EMP_CUR IS REF CURSOR;
  PROCEDURE BY_DEPT(C IN OUT EMP_CUR, D NUMBER);
  procedure ALL_OF_THEM(C IN OUT EMP_CUR);
END REPORTS;
/
CREATE OR REPLACE PACKAGE BODY REPORTS AS
  PROCEDURE BY_DEPT(C IN OUT EMP_CUR, D NUMBER) IS
  BEGIN
    OPEN C FOR SELECT EMPNO, ENAME, SAL FROM EMP WHERE DEPTNO = D ORDER BY EMPNO;
  END BY_DEPT;
  PROCEDURE ALL_OF_THEM(C IN OUT EMP_CUR) IS
  BEGIN
    OPEN C FOR SELECT EMPNO, ENAME FROM EMP ORDER BY EMPNO;
  END ALL_OF_THEM;
END REPORTS;
/
COMMIT;
)SQL";

// A column of a table as the host describes and chooses it.
struct Column {
  std::string name;
  uint16_t type;
  // Bytes the value takes in the host's record. A string takes one more than its column size:
  // ENAME is VARCHAR2(20) and has 21 here.
  uint16_t length;
  // Oracle's datatype code: 1 for VARCHAR2, 2 for NUMBER, 8 for LONG, 12 for DATE.
  int16_t oracleType;
  uint16_t size;
  // An unselected column is still described to the driver but gets no place in the record.
  bool selected = true;
};

// One opened table with the description the host hands to a build.
struct HostTable {
  std::string name;
  // Owns the column names that the fields point at. A deque leaves its elements in place as it
  // grows; a vector could move short strings and leave those pointers dangling.
  std::deque<std::string> texts;
  std::vector<FieldInfo> fields;
  // Points into this table's own fields and alias, so a HostTable must not be copied or moved once
  // it is filled.
  DataFileInfo info{};
  DataFileHandle* handle = nullptr;
  char alias[64] = "";
};

// Base of the reliability tests. SetUp prepares driver and schema but no session, so a test calls
// logOn, then open for its tables, then build, and reads through the table's handle. Every open
// table takes part in a build, and tables are closed before the session that opened them is logged
// off.
class ReliabilityTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so temp must stay declared before the two
  // variables that take its path, and database after them, so that it starts with the folder
  // already set.
  ReliabilityTest() : tmp("TMP", temp.str()), tempVar("TEMP", temp.str()) {}

  // A failed ASSERT leaves only this function, so a derived SetUp has to check HasFatalFailure
  // before it goes on.
  void SetUp() override {
    const char* build = std::getenv("XO_BUILD_DIR");
    if (build == nullptr)
      build = XO_DEFAULT_BUILD_DIR;
#ifdef _WIN32
    std::filesystem::path path = std::filesystem::path(build) / "bin" / "xodrv32.dll";
#else
    std::filesystem::path path = std::filesystem::path(build) / "lib" / "xodrv32.so";
#endif
    module_ = LoadLibraryA(path.string().c_str());
    ASSERT_NE(module_, nullptr) << path;
    // The state is reset before ownModule is set, so each test begins with fresh state that refers
    // to the module just loaded.
    xo::resetDriverStateForTest();
    xo::driverState().ownModule = module_;
    ASSERT_EQ(SQLInitPhysicalDatabase(nullptr), ResultOk);
    ASSERT_EQ(database.error(), "");
    // The user must exist before the schema can be run under its name. Both calls answer an empty
    // string on success.
    ASSERT_EQ(database.runAsSystem("CREATE USER SCOTT IDENTIFIED BY tiger;\n"
                                   "GRANT CONNECT, RESOURCE TO SCOTT;"),
              "");
    ASSERT_EQ(database.run("SCOTT", "tiger", Schema), "");
  }

  // Also runs when SetUp failed part way or a derived TearDown already logged off, hence the null
  // checks on session and module.
  void TearDown() override {
    // Comes first so that the cleanup below runs with the allocator's test hooks reset.
    xo::alloc_test::reset();
    closeTables();
    if (session != nullptr)
      SQLLogOffSQLServer(session, nullptr);
    session = nullptr;
    SQLTermPhysicalDatabase(nullptr);
    xo::resetDriverStateForTest();
    // Cleared before the library is freed, so the driver state keeps no handle to an unloaded
    // module.
    xo::driverState().ownModule = nullptr;
    if (module_ != nullptr)
      FreeLibrary(module_);
  }

  LogonInfo logonInfo(const char* user = "SCOTT") const {
    LogonInfo logon{};
    std::strcpy(logon.serverName, database.service().c_str());
    std::strcpy(logon.userId, user);
    return logon;
  }

  void logOn() {
    LogonInfo logon = logonInfo();
    char password[] = "tiger";
    ASSERT_EQ(SQLLogOnSQLServerVer16(&logon, &session, password, 1, errorText), ResultOk)
        << errorText;
  }

  // Needs a session. The reference stays valid while further tables are opened, because the deque
  // does not move its elements, and ends with closeTables.
  HostTable& open(const std::string& name, const std::vector<Column>& columns) {
    HostTable& table = tables.emplace_back();
    table.name = name;
    int16_t recognised = 0;
    EXPECT_EQ(SQLOpenDataFileIfRecognizedVer19(session, &openRequest, name.c_str(), Table, nullptr,
                                               &recognised, &table.handle, nullptr),
              ResultOk);
    // Selected columns are packed without gaps. For openEmp the offsets are 0, 4, 25, 29 and 37,
    // with a total of 41; for openNotes the memo reference starts at 4, where the tests copy it
    // from.
    uint16_t offset = 0;
    for (const Column& column : columns) {
      FieldInfo field{};
      // Points at the table's own copy, so a test can change the name in place through texts.
      field.columnName = table.texts.emplace_back(column.name).data();
      field.fieldType = column.type;
      field.fieldLength = column.length;
      field.oracleType = column.oracleType;
      field.size = column.size;
      field.reserved14 = 1;
      if (column.selected) {
        field.inRecord = 1;
        field.recordOffset = offset;
        offset = static_cast<uint16_t>(offset + column.length);
        ++table.info.recordFieldCount;
      }
      table.fields.push_back(field);
    }
    // SCOTT.EMP gives EMP. Without a dot, npos + 1 wraps to 0 and the whole name is used.
    std::string alias = name.substr(name.rfind('.') + 1);
    std::strcpy(table.alias, alias.c_str());
    table.info.kind = Table;
    table.info.tableName = table.alias;
    table.info.totalSize = offset;
    table.info.fieldCount = static_cast<uint16_t>(table.fields.size());
    // Taken only after the last push_back, which could have moved the array.
    table.info.fields = table.fields.data();
    return table;
  }

  // Column order matters to callers: the injection tests read ENAME as result column 2 and alter
  // it as texts[1].
  HostTable& openEmp() {
    return open("SCOTT.EMP", {{"EMPNO", Int32Field, 4, 2, 22},
                              {"ENAME", StringField, 21, 1, 20},
                              {"HIREDATE", DateField, 4, 12, 7},
                              {"SAL", NumberField, 8, 2, 22},
                              {"DEPTNO", Int32Field, 4, 2, 22}});
  }
  HostTable& openDept() {
    return open("SCOTT.DEPT", {{"DEPTNO", Int32Field, 4, 2, 22},
                               {"DNAME", StringField, 15, 1, 14},
                               {"LOC", StringField, 14, 1, 13}});
  }
  HostTable& openNotes() {
    return open("SCOTT.NOTES", {{"ID", Int32Field, 4, 2, 22}, {"BODY", MemoField, 10, 8, 0}});
  }

  // Ends reading before closing each handle and skips tables that never got one. Calling it again
  // is harmless since the list is then empty, but references from open are dead afterwards.
  void closeTables() {
    for (HostTable& table : tables) {
      if (table.handle == nullptr)
        continue;
      SQLTermDataFileForReading(table.handle, nullptr);
      SQLCloseDataFile(nullptr, &table.handle, nullptr);
    }
    tables.clear();
  }

  static int fieldIndex(const HostTable& table, const std::string& column) {
    for (std::size_t i = 0; i < table.fields.size(); ++i)
      if (column == table.fields[i].columnName)
        return static_cast<int>(i);
    return -1;
  }

  // Field numbers are positions in the full field list, unselected columns included: EMP.DEPTNO to
  // DEPT.DEPTNO gives 4 and 0. Both columns must exist, and the link points into the tables, so it
  // is usable only until closeTables.
  TableLink link(HostTable& from, const std::string& fromColumn, HostTable& to,
                 const std::string& toColumn, uint16_t joinType = 4) {
    TableLink result{};
    result.fromTable = &from.info;
    result.toTable = &to.info;
    result.fromFields[0] = static_cast<uint16_t>(fieldIndex(from, fromColumn));
    result.toFields[0] = static_cast<uint16_t>(fieldIndex(to, toColumn));
    result.fieldPairCount = 1;
    result.joinType = joinType;
    return result;
  }

  // Holds borrowed pointers, so what they point at must outlive the call to build.
  struct Build {
    std::vector<SelectionCondition*> conditions;
    std::vector<TableLink*> links;
    SortList* sort = nullptr;
    ClauseOverrides* overrides = nullptr;
    DataFileIndexInfo** indexInfos = nullptr;
    ParamList** parameterLists = nullptr;
    uint16_t runNow = 1;
    uint16_t displayOnly = 0;
    // When set, it receives the query and the caller has to free it; when null, build uses and
    // frees its own.
    SQLQuery* query = nullptr;
  };

  // Handles and infos run in parallel, in the order the tables were opened.
  int32_t build(const Build& b) {
    std::vector<DataFileHandle*> handles;
    std::vector<DataFileInfo*> infos;
    for (HostTable& table : tables) {
      handles.push_back(table.handle);
      infos.push_back(&table.info);
    }
    SQLQuery unused{};
    // Cleared so that a test sees only the message of this build, or an empty text if none was
    // written.
    std::strcpy(errorText, "");
    // Copies give the call modifiable arrays while the Build stays const and can be used again.
    std::vector<SelectionCondition*> conditions = b.conditions;
    std::vector<TableLink*> links = b.links;
    int32_t result = SQLBuildAndExecSQLQueryVer20(
        session, &openRequest, handles.data(), infos.data(), b.parameterLists, b.sort, nullptr,
        b.indexInfos, static_cast<uint16_t>(handles.size()), conditions.data(),
        static_cast<uint16_t>(conditions.size()), links.data(), static_cast<uint16_t>(links.size()),
        b.runNow, b.displayOnly, b.overrides, b.query != nullptr ? b.query : &unused, errorText);
    if (b.query == nullptr)
      SQLFreeSQLQueryVer110(&unused, nullptr);
    return result;
  }

  // Files left in the test's temporary folder (memo stores not removed).
  std::vector<std::filesystem::path> filesLeft() const {
    // Searching with rfind from position 0 can match only at the start of a name, so this is a
    // prefix test.
    std::vector<std::filesystem::path> files;
    // The stand-in's database lives in the same folder; the system names memo files "mem...".
    for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
      if (entry.path().filename().string().rfind("mem", 0) == 0)
        files.push_back(entry.path());
    return files;
  }

  xo::test::TempDir temp;
  xo::test::ScopedEnv tmp;
  xo::test::ScopedEnv tempVar;
  ociw32::testing::TestDatabase database;
  OraSession* session = nullptr;
  std::deque<HostTable> tables;
  OpenRequest openRequest{};
  char errorText[MessageBufferSize] = "";

 private:
  HMODULE module_ = nullptr;
};

}  // namespace xo::reliability
