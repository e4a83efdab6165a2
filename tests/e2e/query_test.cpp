// Building and running queries through the loaded driver against a database of the ociw32
// stand-in: SCOTT's classic tables and a few more rows. The rows a statement selects are seen
// through the row-count warning, which the host shows with the server's count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "scripted_user.h"
#include "test_database.h"
#include "test_env.h"

namespace {

using xo::e2e::DriverFixture;

// Plays the host against the loaded driver: opens tables, describes a report and checks the query
// the driver makes of it. The fixture fills a database and logs on; a test then opens tables,
// hangs conditions, links, a sort or overrides on a Build and passes it to build or countedRows.
// Both send all tables opened so far, in the order of opening, and that order shows in the FROM
// list. The driver gets raw pointers into the fixture's tables and the test's locals, so these
// must outlive the call. Results are checked as a row count, a result code or the text of a
// display build.
constexpr const char* DemoSchema = R"SQL(
CREATE USER SCOTT IDENTIFIED BY tiger;
GRANT CONNECT, RESOURCE TO SCOTT;
)SQL";

// Beside SCOTT's classic tables: an employee without a department, whose name has a quote,
// a table with a LONG column and one whose name has a blank.
constexpr const char* ScottExtras = R"SQL(
INSERT INTO EMP (EMPNO, ENAME, JOB, HIREDATE, SAL, DEPTNO)
  VALUES (8000, 'O''BRIEN', 'CLERK', TO_DATE('01-01-1981 13:45:00', 'DD-MM-YYYY HH24:MI:SS'), 1000.5, NULL);
CREATE TABLE NOTES (ID NUMBER(4), BODY LONG);
INSERT INTO NOTES VALUES (1, 'a long text');
CREATE TABLE "ORDER LINES" (ORDER_NO NUMBER(6), QTY NUMBER(4));
INSERT INTO "ORDER LINES" VALUES (1, 5);
INSERT INTO "ORDER LINES" VALUES (1, 7);
INSERT INTO "ORDER LINES" VALUES (2, 1);
COMMIT;
)SQL";

// A column of a table as the host describes it and chooses it.
struct Column {
  std::string name;
  uint16_t type;
  uint16_t length;
  int16_t oracleType;
  uint16_t size;
  // A column left out stays in the description but gets no place in the record: LOC in openDept
  // counts in fieldCount, not in recordFieldCount.
  bool selected = true;
};

// One opened table with the description the host hands to the build.
struct HostTable {
  std::string name;  // as listed: OWNER.OBJECT
  // Owns the column names that fields points to. A deque leaves its elements in place as it grows;
  // a vector would move them, and the pointers to short names kept inside the string objects would
  // dangle.
  std::deque<std::string> texts;
  std::vector<FieldInfo> fields;
  DataFileInfo info{};
  DataFileHandle* handle = nullptr;
  // info.tableName points here, so an alias the driver rewrites in place can be read back from
  // this array.
  char alias[64] = "";
};

class QueryTest : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    setLanguage(std::nullopt);
    // Temporary files go to the fixture's own folder, which is where the memo test counts store
    // files.
    tmp = std::make_unique<xo::test::ScopedEnv>("TMP", (folder() / "windows").string());
    database = std::make_unique<ociw32::testing::TestDatabase>();
    ASSERT_EQ(database->error(), "");
    // The order matters: the user must exist before the classic tables load under it, and the
    // extra row for O'BRIEN needs EMP.
    ASSERT_EQ(database->runAsSystem(DemoSchema), "");
    ASSERT_EQ(database->loadScottTables("SCOTT", "tiger"), "");
    ASSERT_EQ(database->run("SCOTT", "tiger", ScottExtras), "");
    openDriver();
    ASSERT_EQ(api().SQLInitPhysicalDatabase(nullptr), ResultOk);
    LogonInfo logon{};
    std::strcpy(logon.serverName, database->service().c_str());
    std::strcpy(logon.userId, "SCOTT");
    char password[] = "tiger";
    char errorText[MessageBufferSize] = "";
    ASSERT_EQ(api().SQLLogOnSQLServerVer16(&logon, &session, password, 1, errorText), ResultOk)
        << errorText;
  }

  void TearDown() override {
    // Undoes SetUp from the end: reading stops before a file is closed, files close before the
    // logoff, and the database goes last. The null checks matter because TearDown also runs after
    // a failed assertion in SetUp, when there may be no table or session yet.
    for (HostTable& table : tables) {
      if (table.handle == nullptr)
        continue;
      api().SQLTermDataFileForReading(table.handle, nullptr);
      api().SQLCloseDataFile(nullptr, &table.handle, nullptr);
    }
    if (session != nullptr)
      api().SQLLogOffSQLServer(session, nullptr);
    api().SQLTermPhysicalDatabase(nullptr);
    DriverFixture::TearDown();
    database.reset();
  }

  // Opens the table in the driver, then writes by hand the description a host would pass on. The
  // columns given must match the real table, as nothing here reads them from the server. The
  // reference returned stays valid while more tables are opened, because tables is a deque.
  HostTable& open(const std::string& name, const std::vector<Column>& columns) {
    HostTable& table = tables.emplace_back();
    table.name = name;
    int16_t recognised = 0;
    EXPECT_EQ(api().SQLOpenDataFileIfRecognizedVer19(session, &openRequest, name.c_str(), Table,
                                                     nullptr, &recognised, &table.handle, nullptr),
              ResultOk);
    uint16_t offset = 0;
    for (const Column& column : columns) {
      FieldInfo field{};
      field.columnName = table.texts.emplace_back(column.name).data();
      field.fieldType = column.type;
      field.fieldLength = column.length;
      field.oracleType = column.oracleType;
      field.size = column.size;
      field.reserved14 = 1;
      if (column.selected) {
        field.inRecord = 1;
        field.recordOffset = offset;
        // Only chosen columns move the offset on, so the record is packed without gaps. For EMP
        // the lengths 4, 11, 4, 8 and 4 give the offsets 0, 4, 15, 19 and 27.
        offset = static_cast<uint16_t>(offset + column.length);
        ++table.info.recordFieldCount;
      }
      table.fields.push_back(field);
    }
    // The alias is what follows the last dot: SCOTT.EMP gives EMP. A name without a dot is taken
    // whole, since npos + 1 wraps to 0.
    std::string alias = name.substr(name.rfind('.') + 1);
    std::strcpy(table.alias, alias.c_str());
    table.info.kind = Table;
    table.info.tableName = table.alias;
    table.info.fieldCount = static_cast<uint16_t>(table.fields.size());
    // Taken only after the loop, because push_back may move the vector's storage.
    table.info.fields = table.fields.data();
    return table;
  }

  HostTable& openEmp() {
    // Each row gives name, field type, length in the record, Oracle type code and column size. A
    // text field is one byte longer than its column: 11 for the 10 of ENAME.
    return open("SCOTT.EMP", {{"EMPNO", Int32Field, 4, 2, 22},
                              {"ENAME", StringField, 11, 1, 10},
                              {"HIREDATE", DateField, 4, 12, 7},
                              {"SAL", NumberField, 8, 2, 22},
                              {"DEPTNO", Int32Field, 4, 2, 22}});
  }
  HostTable& openDept() {
    return open("SCOTT.DEPT", {{"DEPTNO", Int32Field, 4, 2, 22},
                               {"DNAME", StringField, 15, 1, 14},
                               {"LOC", StringField, 14, 1, 13, false}});
  }

  // Counts over all described columns, chosen or not, so a link may use a column that is not in
  // the record. The callers pass names that exist; -1 means there is no such column.
  static int fieldIndex(const HostTable& table, const std::string& column) {
    for (std::size_t i = 0; i < table.fields.size(); ++i)
      if (column == table.fields[i].columnName)
        return static_cast<int>(i);
    return -1;
  }

  // Joins on a single pair of columns. The result points into both tables' info, and the direction
  // counts: an outer join keeps rows of the from or the to side depending on joinType.
  TableLink link(HostTable& from, const std::string& fromColumn, HostTable& to,
                 const std::string& toColumn, uint16_t joinType) {
    TableLink result{};
    result.fromTable = &from.info;
    result.toTable = &to.info;
    result.fromFields[0] = static_cast<uint16_t>(fieldIndex(from, fromColumn));
    result.toFields[0] = static_cast<uint16_t>(fieldIndex(to, toColumn));
    result.fieldPairCount = 1;
    result.joinType = joinType;
    return result;
  }

  // What a test varies between builds. The defaults run the statement at once, with no conditions,
  // links or sort.
  struct Build {
    std::vector<SelectionCondition*> conditions;
    std::vector<TableLink*> links;
    SortList* sort = nullptr;
    ClauseOverrides* overrides = nullptr;
    uint16_t runNow = 1;
    uint16_t displayOnly = 0;
    SQLQuery* query = nullptr;
  };

  int32_t build(const Build& b) {
    std::vector<DataFileHandle*> handles;
    std::vector<DataFileInfo*> infos;
    // Handles and descriptions are parallel arrays: the same index must mean the same table in
    // both.
    for (HostTable& table : tables) {
      handles.push_back(table.handle);
      infos.push_back(&table.info);
    }
    // Takes the query parts when the caller doesn't ask for them, so the driver gets a real
    // structure either way.
    SQLQuery unused{};
    std::strcpy(errorText, "");
    // Copied because b is const while the driver takes pointers to non-const arrays. Only the
    // pointers are copied; the conditions and links remain the test's own objects and can be
    // changed by the driver.
    std::vector<SelectionCondition*> conditions = b.conditions;
    std::vector<TableLink*> links = b.links;
    return api().SQLBuildAndExecSQLQueryVer20(
        session, &buildRequest, handles.data(), infos.data(), nullptr, b.sort, nullptr, nullptr,
        static_cast<uint16_t>(handles.size()), conditions.data(),
        static_cast<uint16_t>(conditions.size()), links.data(), static_cast<uint16_t>(links.size()),
        b.runNow, b.displayOnly, b.overrides, b.query != nullptr ? b.query : &unused, errorText);
  }

  // The number of rows the statement selects, as the row-count warning shows it.
  long countedRows(const Build& b) {
    options.countFirst = 1;
    // The warning comes only when the count is above the threshold, so 0 makes a single row enough
    // to show it.
    options.warnThreshold = 0;
    buildRequest.queryOptions = &options;
    xo::test::ScriptedUser user;
    // Yes lets the build go on after the count, so the statement is also run and its result
    // checked below.
    user.answerMessageBox("Estimating Results from Server", IDYES);
    int32_t result = build(b);
    // Later plain builds in the same test must not count or ask again.
    buildRequest.queryOptions = nullptr;
    EXPECT_EQ(result, ResultOk) << errorText;
    std::vector<xo::test::ShownMessageBox> boxes = user.messageBoxes();
    if (boxes.empty())
      return 0;  // no warning: no rows
    const std::string& text = boxes[0].text;
    const std::string prefix = "Warning: ";
    EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
    // Parsing stops at the first character that is no digit: "Warning: 15 records will be
    // returned." gives 15.
    return std::strtol(text.c_str() + prefix.size(), nullptr, 10);
  }

  std::unique_ptr<xo::test::ScopedEnv> tmp;
  std::unique_ptr<ociw32::testing::TestDatabase> database;
  OraSession* session = nullptr;
  // A deque, so the HostTable references held by tests and the pointers into info and alias
  // survive the opening of another table.
  std::deque<HostTable> tables;
  OpenRequest openRequest{};
  OpenRequest buildRequest{};
  QueryOptions options{};
  char errorText[MessageBufferSize] = "";
};

TEST_F(QueryTest, TheExampleReportRunsAndShowsItsDisplayForm) {
  HostTable& emp = openEmp();
  HostTable& dept = openDept();
  TableLink join = link(emp, "DEPTNO", dept, "DEPTNO", 4);
  // Dates are passed as day numbers. These two are 364 apart and come out as 01-JAN-1981 and
  // 31-DEC-1981 in the WHERE text below.
  int32_t low = 2444605, high = 2444969;
  SelectionRange hired{&low, 1, &high, 1};
  SelectionCondition hiredIn1981{nullptr, nullptr, DateField, 0, 1, 1, &hired};
  char hiredAlias[] = "EMP", hiredField[] = "HIREDATE";
  hiredIn1981.tableAlias = hiredAlias;
  hiredIn1981.fieldName = hiredField;
  // The text after the QUILLON_LIKE prefix is the pattern, here S*, which the driver turns into
  // LIKE 'S%'.
  char pattern[] = "QUILLON_LIKES*";
  SelectionRange named{pattern, 1, pattern, 1};
  char nameAlias[] = "EMP", nameField[] = "ENAME";
  SelectionCondition startsWithS{nameAlias, nameField, StringField, 0, 1, 1, &named};
  char sortField[] = "ENAME", sortTable[] = "EMP";
  SortEntry byName{sortField, sortTable, 1};
  SortList sort{&byName, 1};

  Build b;
  b.conditions = {&hiredIn1981, &startsWithS};
  b.links = {&join};
  b.sort = &sort;
  // SMITH was hired in 1980, SCOTT in 1982: nobody of 1981 begins with S.
  EXPECT_EQ(countedRows(b), 0);
  // A plain build without the count: a statement that finds no rows is still a success.
  EXPECT_EQ(build(b), ResultOk) << errorText;

  SQLQuery query{};
  // From here on the statement is only put into words: the same conditions, link and sort,
  // returned as separate clauses in query.
  b.runNow = 0;
  b.displayOnly = 1;
  b.query = &query;
  ASSERT_EQ(build(b), ResultOk);
  EXPECT_STREQ(static_cast<const char*>(query.selectKeyword), "SELECT \r\n    ");
  // LOC is missing since openDept describes it without choosing it.
  EXPECT_STREQ(static_cast<const char*>(query.selectList),
               "EMP.\"EMPNO\", EMP.\"ENAME\", EMP.\"HIREDATE\", EMP.\"SAL\", EMP.\"DEPTNO\",\r\n"
               "    DEPT.\"DEPTNO\", DEPT.\"DNAME\"");
  EXPECT_STREQ(static_cast<const char*>(query.fromList),
               "\"SCOTT\".\"EMP\" EMP,\r\n    \"SCOTT\".\"DEPT\" DEPT");
  // Join type 4 from EMP puts the (+) on the DEPT side, which keeps employees without a
  // department. The link comes first, then the conditions in the order given.
  EXPECT_STREQ(static_cast<const char*>(query.whereText),
               "EMP.\"DEPTNO\" = DEPT.\"DEPTNO\"(+) AND\r\n"
               "    EMP.\"HIREDATE\" >= TO_DATE ('01-JAN-1981', 'DD-MON-YYYY') AND\r\n"
               "    EMP.\"HIREDATE\" <= TO_DATE ('31-DEC-1981', 'DD-MON-YYYY') AND\r\n"
               "    EMP.\"ENAME\" LIKE 'S%'");
  EXPECT_STREQ(static_cast<const char*>(query.orderByList), "EMP.\"ENAME\" ASC");
  EXPECT_EQ(api().SQLFreeSQLQueryVer110(&query, nullptr), ResultOk);
  // Freeing also clears the pointers in the structure, so the clause texts must be read before
  // this call.
  EXPECT_EQ(static_cast<const char*>(query.selectList), nullptr);
}

// The 15 employees are the 14 classic ones and O'BRIEN; of the 4 departments, OPERATIONS has
// nobody. For the last case, 4 * 15 pairs less the 14 that match and the 4 of O'BRIEN leave 42: a
// comparison with his NULL department is never true, not even for unequal.
TEST_F(QueryTest, OuterJoinsKeepTheRowsWithoutAPartner) {
  HostTable& dept = openDept();
  HostTable& emp = openEmp();
  struct Case {
    bool fromDept;
    uint16_t joinType;
    long rows;
  } cases[] = {
      {true, 3, 14},   // equal join: O'BRIEN has no department, OPERATIONS no employee
      {true, 4, 15},   // left outer from DEPT keeps OPERATIONS
      {false, 4, 15},  // left outer from EMP keeps O'BRIEN
      {false, 5, 15},  // right outer from EMP keeps OPERATIONS
      {true, 11, 4 * 15 - 14 - 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joinType);
    // The tables keep their place in the build; only the link's direction changes, which tells
    // apart the two sides of an outer join.
    TableLink join = c.fromDept ? link(dept, "DEPTNO", emp, "DEPTNO", c.joinType)
                                : link(emp, "DEPTNO", dept, "DEPTNO", c.joinType);
    Build b;
    b.links = {&join};
    EXPECT_EQ(countedRows(b), c.rows);
  }
}

// Each case names a column, a field type and raw bounds as a host would hold them in memory, and
// the expected count shows whether the literal compared correctly on the server.
TEST_F(QueryTest, SelectionOnEveryFieldTypeReachesTheServerAsItsLiteral) {
  HostTable& emp = openEmp();
  // Copies the value's bytes as they lie in memory, so values of different types fit in one table
  // of cases.
  auto bytes = [](const auto& v) {
    const char* p = reinterpret_cast<const char*>(&v);
    return std::vector<char>(p, p + sizeof v);
  };
  // The + 1 takes the terminating zero along, which marks the end of the text for the driver.
  auto text = [](const char* s) { return std::vector<char>(s, s + std::strlen(s) + 1); };
  struct Case {
    const char* what;
    const char* field;
    uint16_t type;
    int16_t include;
    std::vector<char> low;
    std::vector<char> high;
    long rows;
  };
  int32_t empno = 7839;
  int16_t shortDept = 10;
  // Both ends belong to the range: TURNER with exactly 1500 is one of the 6, and so is O'BRIEN
  // with 1000.50.
  double salLow = 100000, salHigh = 150000;  // hundredths: 1000.00 to 1500.00
  double salExact = 100050;                  // 1000.50
  int32_t day1981 = 2444605, dayEnd1981 = 2444969;
  // A day number and the seconds since midnight: 49500 is 13:45:00, the very moment O'BRIEN was
  // hired. He is included, so only SMITH of 1980 drops out of the 15.
  int32_t momentWith[2] = {2444605, 49500};
  const std::vector<Case> cases = {
      {"an Int32Field value", "EMPNO", Int32Field, 1, bytes(empno), bytes(empno), 1},
      {"an Int16Field value", "DEPTNO", Int16Field, 1, bytes(shortDept), bytes(shortDept), 3},
      {"a NumberField range", "SAL", NumberField, 1, bytes(salLow), bytes(salHigh), 6},
      {"a NumberField with a fraction", "SAL", NumberField, 1, bytes(salExact), bytes(salExact), 1},
      {"a DateField range", "HIREDATE", DateField, 1, bytes(day1981), bytes(dayEnd1981), 11},
      {"a DateTimeField lower bound", "HIREDATE", DateTimeField, 1, bytes(momentWith), {}, 14},
      {"a text with a quote", "ENAME", StringField, 1, text("O'BRIEN"), text("O'BRIEN"), 1},
      {"a LIKE pattern", "ENAME", StringField, 1, text("QUILLON_LIKE?A*"), text("QUILLON_LIKE?A*"),
       3},
      {"a STARTWITH pattern", "ENAME", StringField, 1, text("QUILLON_STARTWITHMA"),
       text("QUILLON_STARTWITHMA"), 1},
      {"an excluded value", "JOB", StringField, 0, text("CLERK"), text("CLERK"), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> low = c.low, high = c.high;
    // An empty vector becomes a null pointer, which leaves that side open: the DateTimeField case
    // has a lower bound and no upper one.
    SelectionRange range{low.empty() ? nullptr : low.data(), 1,
                         high.empty() ? nullptr : high.data(), 1};
    char alias[] = "EMP";
    std::vector<char> field(c.field, c.field + std::strlen(c.field) + 1);
    SelectionCondition condition{alias, field.data(), c.type, 0, c.include, 1, &range};
    Build b;
    b.conditions = {&condition};
    EXPECT_EQ(countedRows(b), c.rows);
  }
  (void)emp;
}

TEST_F(QueryTest, TheCountWarningAnsweredNoRunsNothing) {
  openEmp();
  options.countFirst = 1;
  options.warnThreshold = 10;
  buildRequest.queryOptions = &options;
  xo::test::ScriptedUser user;
  user.answerMessageBox("Estimating Results from Server", IDNO);
  // Answering No is reported with a result of its own, not as an error.
  EXPECT_EQ(build(Build{}), ResultCancelled);
  ASSERT_EQ(user.messageBoxes().size(), 1u);
  EXPECT_EQ(user.messageBoxes()[0].text, "Warning: 15 records will be returned.\nProceed?");
  // The limit itself is still allowed, so no second box appears and the number of boxes stays at
  // 1. The options remain set on buildRequest, so this build counts too.
  options.warnThreshold = 15;
  EXPECT_EQ(build(Build{}), ResultOk) << "15 rows are not more than 15";
  EXPECT_EQ(user.messageBoxes().size(), 1u);
}

TEST_F(QueryTest, OverridesReachTheServer) {
  openEmp();
  // The line break and the tab inside the condition must not spoil the statement: the six
  // employees paid more than 2000 still come back.
  char whereBefore[] = "EMP.\"SAL\" >\r\n\t2000";
  ClauseOverrides overrides{};
  overrides.whereBefore = whereBefore;
  Build b;
  b.overrides = &overrides;
  EXPECT_EQ(countedRows(b), 6);
}

TEST_F(QueryTest, AStatementTheServerRefusesGivesItsMessage) {
  openEmp();
  char broken[] = "AND AND";
  ClauseOverrides overrides{};
  // Not valid as a condition, so the statement fails on the server rather than in the test's own
  // setup.
  overrides.whereBefore = broken;
  Build b;
  b.overrides = &overrides;
  EXPECT_EQ(build(b), ResultError);
  // rfind with position 0 tests for a prefix: the message must begin with the server's error code.
  EXPECT_EQ(std::string(errorText).rfind("ORA-", 0), 0u) << errorText;
}

TEST_F(QueryTest, AnAliasWithABlankIsChangedForTheHostAndAccepted) {
  HostTable& lines = open("SCOTT.ORDER LINES",
                          {{"ORDER_NO", Int32Field, 4, 2, 22}, {"QTY", Int32Field, 4, 2, 22}});
  int32_t one = 1;
  SelectionRange range{&one, 1, &one, 1};
  // The alias must be a writable array, because the driver replaces the blank in place. The new
  // name has the same length, so it fits.
  char alias[] = "ORDER LINES", field[] = "ORDER_NO";
  SelectionCondition condition{alias, field, Int32Field, 0, 1, 1, &range};
  Build b;
  b.conditions = {&condition};
  // Two of the three rows have ORDER_NO 1. Getting them proves that the condition still finds its
  // table after the renaming.
  EXPECT_EQ(countedRows(b), 2);
  EXPECT_STREQ(lines.alias, "ORDER_LINES");
  EXPECT_STREQ(alias, "ORDER_LINES");
}

TEST_F(QueryTest, AMemoColumnGetsAStoreFileUntilReadingEnds) {
  // Counts files whose names begin with mem in the folder TMP points to; other files there are
  // ignored.
  auto memoFiles = [this] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder() / "windows")) {
      if (entry.path().filename().string().rfind("mem", 0) == 0)
        ++count;
    }
    return count;
  };
  HostTable& notes =
      open("SCOTT.NOTES", {{"ID", Int32Field, 4, 2, 22}, {"BODY", MemoField, 10, 8, 10}});
  SQLQuery query{};
  Build display;
  display.runNow = 0;
  display.displayOnly = 1;
  display.query = &query;
  ASSERT_EQ(build(display), ResultOk);
  api().SQLFreeSQLQueryVer110(&query, nullptr);
  EXPECT_EQ(memoFiles(), 0) << "a display build reads nothing";

  // Running the statement creates the store file, even before a record has been read.
  ASSERT_EQ(build(Build{}), ResultOk) << errorText;
  EXPECT_EQ(memoFiles(), 1);
  // The end of reading deletes the file, though the table is still open; TearDown closes it later.
  EXPECT_EQ(api().SQLTermDataFileForReading(notes.handle, nullptr), ResultOk);
  EXPECT_EQ(memoFiles(), 0);
}

}  // namespace
