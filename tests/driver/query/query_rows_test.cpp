// The rows the built statements select, read straight from the session's cursor, against a
// database of the ociw32 stand-in: the order of the sort list, the rows an outer join keeps,
// the values of every literal type. (Through the module the rows come with record reading;
// here the cursor shows them without it.)
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "handle/data_file_handle.h"
#include "driver_resources.h"
#include "interface/driver_api.h"
#include "oracle/session.h"
#include "test_database.h"
#include "test_env.h"

namespace xo {
namespace {

constexpr const char* Schema = R"SQL(
CREATE TABLE DEPT (DEPTNO NUMBER(2) NOT NULL, DNAME VARCHAR2(14));
INSERT INTO DEPT VALUES (10, 'ACCOUNTING');
INSERT INTO DEPT VALUES (20, 'RESEARCH');
INSERT INTO DEPT VALUES (40, 'OPERATIONS');
CREATE TABLE EMP (EMPNO NUMBER(4) NOT NULL, ENAME VARCHAR2(10), HIREDATE DATE, DEPTNO NUMBER(2));
INSERT INTO EMP VALUES (7369, 'SMITH', TO_DATE('17-12-1980', 'DD-MM-YYYY'), 20);
INSERT INTO EMP VALUES (7566, 'JONES', TO_DATE('02-04-1981', 'DD-MM-YYYY'), 20);
INSERT INTO EMP VALUES (7782, 'CLARK', TO_DATE('09-06-1981', 'DD-MM-YYYY'), 10);
INSERT INTO EMP VALUES (7788, 'SCOTT', TO_DATE('19-04-1987', 'DD-MM-YYYY'), 20);
INSERT INTO EMP VALUES (7839, 'SANDERS', TO_DATE('17-11-1981', 'DD-MM-YYYY'), 10);
INSERT INTO EMP VALUES (7900, 'STONE', TO_DATE('03-12-1981', 'DD-MM-YYYY'), NULL);
COMMIT;
)SQL";

struct OpenedTable {
  std::string name;
  std::deque<std::string> columns;
  std::vector<FieldInfo> fields;
  DataFileInfo info{};
  char alias[32] = "";
  DataFileHandle* handle = nullptr;
};

class QueryRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(database.error(), "");
    ASSERT_EQ(database.runAsSystem(
                  "CREATE USER SCOTT IDENTIFIED BY tiger;\nGRANT CONNECT, RESOURCE TO SCOTT;"),
              "");
    ASSERT_EQ(database.run("SCOTT", "tiger", Schema), "");
    LogonInfo logon{};
    std::strcpy(logon.serverName, database.service().c_str());
    std::strcpy(logon.userId, "SCOTT");
    char password[] = "tiger";
    char errorText[MessageBufferSize] = "";
    ASSERT_EQ(SQLLogOnSQLServerVer16(&logon, &session, password, 1, errorText), ResultOk)
        << errorText;
  }
  void TearDown() override {
    for (OpenedTable& table : tables) {
      SQLTermDataFileForReading(table.handle, nullptr);
      SQLCloseDataFile(nullptr, &table.handle, nullptr);
    }
    if (session != nullptr)
      SQLLogOffSQLServer(session, nullptr);
  }

  // A table with every column selected, each described as `types` gives.
  OpenedTable& open(const std::string& name,
                    const std::vector<std::pair<std::string, uint16_t>>& types) {
    OpenedTable& table = tables.emplace_back();
    table.name = name;
    int16_t recognised = 0;
    OpenRequest request{};
    EXPECT_EQ(SQLOpenDataFileIfRecognizedVer19(session, &request, name.c_str(), Table, nullptr,
                                               &recognised, &table.handle, nullptr),
              ResultOk);
    uint16_t offset = 0;
    for (const auto& [column, type] : types) {
      FieldInfo field{};
      field.columnName = table.columns.emplace_back(column).data();
      field.fieldType = type;
      field.fieldLength = type == StringField ? 21 : type == NumberField ? 8 : 4;
      field.oracleType = type == StringField ? 1 : type == DateField ? 12 : 2;
      field.size = type == StringField ? 20 : 22;
      field.inRecord = 1;
      field.recordOffset = offset;
      offset = static_cast<uint16_t>(offset + field.fieldLength);
      table.fields.push_back(field);
    }
    std::strcpy(table.alias, name.substr(name.rfind('.') + 1).c_str());
    table.info.kind = Table;
    table.info.tableName = table.alias;
    table.info.fieldCount = static_cast<uint16_t>(table.fields.size());
    table.info.fields = table.fields.data();
    table.info.recordFieldCount = table.info.fieldCount;
    return table;
  }

  int32_t run(std::vector<SelectionCondition*> conditions, std::vector<TableLink*> links,
              SortList* sort) {
    std::vector<DataFileHandle*> handles;
    std::vector<DataFileInfo*> infos;
    for (OpenedTable& table : tables) {
      handles.push_back(table.handle);
      infos.push_back(&table.info);
    }
    SQLQuery query{};
    OpenRequest request{};
    return SQLBuildAndExecSQLQueryVer20(
        session, &request, handles.data(), infos.data(), nullptr, sort, nullptr, nullptr,
        static_cast<uint16_t>(handles.size()), conditions.data(),
        static_cast<uint16_t>(conditions.size()), links.data(), static_cast<uint16_t>(links.size()),
        1, 0, nullptr, &query, errorText);
  }

  // Every row of the statement that ran (text columns only), its columns joined by "|",
  // null as "-".
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    OraCursor& cursor = session->cursor;
    while (cursor.fetchNext() == 0) {
      std::string row;
      for (uint16_t column = 1; column <= cursor.columnCount(); ++column) {
        if (column != 1)
          row += "|";
        const char* value = nullptr;
        row += cursor.stringValue(column, &value) != 0 ? value : "-";
      }
      out.push_back(row);
    }
    return out;
  }

  // The database is made before the driver module is loaded: made after it, the stand-in
  // refuses the users' logons (ORA-01017).
  ociw32::testing::TestDatabase database;
  DriverResources resources;
  OraSession* session = nullptr;
  std::deque<OpenedTable> tables;
  char errorText[MessageBufferSize] = "";
};

TEST_F(QueryRowsTest, ALeftOuterJoinKeepsTheDepartmentWithoutEmployees) {
  OpenedTable& dept = open("SCOTT.DEPT", {{"DNAME", StringField}, {"DEPTNO", Int32Field}});
  OpenedTable& emp = open("SCOTT.EMP", {{"ENAME", StringField}, {"DEPTNO", Int32Field}});
  TableLink link{&dept.info, &emp.info, {1}, {1}, 1, 4};
  char sortField[] = "DNAME", sortTable[] = "DEPT", nameField[] = "ENAME", nameTable[] = "EMP";
  SortEntry order[2] = {{sortField, sortTable, 1}, {nameField, nameTable, 0}};
  SortList sort{order, 2};
  // Only the strings are read here: the integer columns are fetched as binary values.
  dept.fields[1].inRecord = 0;
  dept.info.recordFieldCount = 1;
  emp.fields[1].inRecord = 0;
  emp.info.recordFieldCount = 1;
  ASSERT_EQ(run({}, {&link}, &sort), ResultOk) << errorText;
  EXPECT_EQ(rows(),
            (std::vector<std::string>{"ACCOUNTING|SANDERS", "ACCOUNTING|CLARK", "OPERATIONS|-",
                                      "RESEARCH|SMITH", "RESEARCH|SCOTT", "RESEARCH|JONES"}));
}

TEST_F(QueryRowsTest, TheExampleConditionsSelectTheirRows) {
  OpenedTable& emp = open("SCOTT.EMP", {{"ENAME", StringField}, {"HIREDATE", DateField}});
  emp.fields[1].inRecord = 0;
  emp.info.recordFieldCount = 1;
  int32_t low = 2444605, high = 2444969;
  SelectionRange hired{&low, 1, &high, 1};
  char alias1[] = "EMP", field1[] = "HIREDATE";
  SelectionCondition in1981{alias1, field1, DateField, 0, 1, 1, &hired};
  char pattern[] = "QUILLON_LIKES*";
  SelectionRange named{pattern, 1, pattern, 1};
  char alias2[] = "EMP", field2[] = "ENAME";
  SelectionCondition startsWithS{alias2, field2, StringField, 0, 1, 1, &named};
  char sortField[] = "ENAME", sortTable[] = "EMP";
  SortEntry byName{sortField, sortTable, 1};
  SortList sort{&byName, 1};
  ASSERT_EQ(run({&in1981, &startsWithS}, {}, &sort), ResultOk) << errorText;
  EXPECT_EQ(rows(), (std::vector<std::string>{"SANDERS", "STONE"}));
}

}  // namespace
}  // namespace xo
