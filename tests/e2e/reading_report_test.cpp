// Reading reports through the loaded driver, the way the report engine reads them, against a
// database of the stand-in: a DEPT and EMP report to its end, memo values whole until reading
// ends, a master-detail report with the detail read per key through lookups on a second
// session, and a stored procedure's records in run mode and its block in display mode.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "oci7.h"
#include "test_database.h"
#include "test_env.h"

namespace {

using xo::e2e::DriverFixture;

// Reads records through the driver into buffers laid out as a report engine would, and compares
// them with what the database itself returns. open describes a table and places the chosen
// columns, build runs or prepares the statement, and read fetches one table's part of the next
// record. Tables, descriptions and sessions are kept in the fixture and released in TearDown, so a
// test may stop at any assertion. The schema adds NOTES for long texts and CODES with a package
// procedure that returns its rows through a cursor.
constexpr const char* Schema = R"SQL(
CREATE TABLE NOTES (NOTE_ID NUMBER(9) NOT NULL, BODY LONG);
CREATE TABLE CODES (ID NUMBER(9), CODE CHAR(5));
INSERT INTO CODES VALUES (1, 'ab');
INSERT INTO CODES VALUES (2, NULL);
CREATE OR REPLACE PACKAGE CODES_PKG AS
  TYPE CODES_CUR IS REF CURSOR;
  PROCEDURE ALL_CODES(C IN OUT CODES_CUR);
END CODES_PKG;
/
CREATE OR REPLACE PACKAGE BODY CODES_PKG AS
  PROCEDURE ALL_CODES(C IN OUT CODES_CUR) IS
  BEGIN
    OPEN C FOR SELECT ID, CODE FROM CODES ORDER BY ID;
  END ALL_CODES;
END CODES_PKG;
/
COMMIT;
)SQL";

// The letters run from a to z by position, so a lost or repeated piece shows. Position 2000 holds
// y, as 2000 % 26 is 24; a text that began again there would have an a.
std::string memoText(std::size_t size) {
  std::string value(size, 'x');
  for (std::size_t i = 0; i < size; ++i)
    value[i] = static_cast<char>('a' + i % 26);
  return value;
}

// A table as the host holds it: the driver's description with the host's choices written
// into it, and record buffers exactly as long as the chosen fields.
struct HostTable {
  DataFileHandle* handle = nullptr;
  DataFileInfo* info = nullptr;
  std::vector<uint8_t> record;
  // One entry for each chosen column, in the table's own column order; 1 marks a NULL.
  std::vector<int16_t> flags;
  ParamList* parameters = nullptr;  // a procedure's, as SQLFetchTableParamInfo gives them

  // Gives a useful offset only for a column chosen in open. An unknown name fails the test without
  // stopping it, and 0 is returned.
  uint16_t offset(const std::string& column) const {
    for (uint16_t i = 0; i < info->fieldCount; ++i)
      if (column == info->fields[i].columnName)
        return info->fields[i].recordOffset;
    ADD_FAILURE() << column;
    return 0;
  }
  // The position among all columns of the table, chosen or not, which is what links and index
  // entries refer to.
  uint16_t index(const std::string& column) const {
    for (uint16_t i = 0; i < info->fieldCount; ++i)
      if (column == info->fields[i].columnName)
        return i;
    ADD_FAILURE() << column;
    return 0;
  }
  int32_t int32(const std::string& column) const {
    int32_t v;
    // Copied rather than read through a cast, because the fields lie at odd offsets where an
    // int32_t pointer would be misaligned.
    std::memcpy(&v, record.data() + offset(column), 4);
    return v;
  }
  double number(const std::string& column) const {
    double v;
    std::memcpy(&v, record.data() + offset(column), 8);
    return v;
  }
  std::string text(const std::string& column) const {
    // Relies on the driver ending the text with a zero inside the field.
    return reinterpret_cast<const char*>(record.data() + offset(column));
  }
};

class ReadingReportTest : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    setLanguage(std::nullopt);
    database = std::make_unique<ociw32::testing::TestDatabase>();
    // The memo stores' files go to a folder of their own (after the database has its home).
    tmp = std::make_unique<xo::test::ScopedEnv>("TMP", temporary.str());
    ASSERT_EQ(database->error(), "");
    ASSERT_EQ(database->runAsSystem(
                  "CREATE USER SCOTT IDENTIFIED BY tiger;\nGRANT CONNECT, RESOURCE TO SCOTT;"),
              "");
    ASSERT_EQ(database->loadScottTables("SCOTT", "tiger"), "");
    ASSERT_EQ(database->run("SCOTT", "tiger", Schema), "");
    // Done before the driver is opened, over a connection of its own, so the rows are committed by
    // the time a session looks for them.
    insertNotes();
    openDriver();
    ASSERT_EQ(api().SQLInitPhysicalDatabase(nullptr), ResultOk);
    session = logOn();
  }

  void TearDown() override {
    // What the driver allocated for a table goes back first, then reading ends and the file
    // closes. Sessions follow only after all tables, since the tables were opened on them. Null
    // members are skipped, as an open that failed may have set only some of them.
    for (HostTable& table : tables) {
      if (table.parameters != nullptr)
        api().SQLFreeTableParamInfo(&table.parameters, nullptr);
      if (table.info != nullptr)
        api().SQLFreeDataFileInfo(&table.info, nullptr);
      if (table.handle != nullptr) {
        api().SQLTermDataFileForReading(table.handle, nullptr);
        api().SQLCloseDataFile(nullptr, &table.handle, nullptr);
      }
    }
    for (OraSession* s : sessions)
      api().SQLLogOffSQLServer(s, nullptr);
    api().SQLTermPhysicalDatabase(nullptr);
    DriverFixture::TearDown();
    database.reset();
  }

  // The LONG values go in through binds: no literal is that long.
  void insertNotes() {
    Lda_Def lda{};
    Cda_Def cda{};
    ub1 hda[OCI7_HDA_SIZE] = {};
    std::string user = database->connectText("SCOTT");
    ASSERT_EQ(orlon(&lda, hda, reinterpret_cast<text*>(user.data()), -1,
                    reinterpret_cast<text*>(const_cast<char*>("tiger")), -1, 0),
              0);
    ASSERT_EQ(oopen(&cda, &lda, nullptr, -1, -1, nullptr, -1), 0);
    // Parsed once and executed for each size; only the binds change.
    ASSERT_EQ(
        oparse(&cda,
               reinterpret_cast<text*>(const_cast<char*>("INSERT INTO NOTES VALUES (:ID, :B)")), -1,
               0, 2),
        0);
    // NOTE_ID is the length of the text, so a reader can work out the expected value from the
    // record alone. The sizes lie just below, at and just above 2000, with two much longer ones,
    // and 0 stands for NULL.
    for (int size : {0, 1999, 2000, 2001, 4500, 100000}) {
      std::string body = memoText(static_cast<std::size_t>(size));
      sword id = size;
      // An indicator of -1 makes the bound value NULL whatever the buffer holds.
      sb2 indicator = size == 0 ? -1 : 0;
      // The binds keep the addresses of id, body and indicator, which are new in each round, so
      // both must be bound again before oexec.
      ASSERT_EQ(obndra(&cda, reinterpret_cast<text*>(const_cast<char*>(":ID")), -1,
                       reinterpret_cast<ub1*>(&id), sizeof id, OCI7_EXT_INTEGER, -1, nullptr,
                       nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
                0);
      ASSERT_EQ(
          obndra(&cda, reinterpret_cast<text*>(const_cast<char*>(":B")), -1,
                 reinterpret_cast<ub1*>(body.data()), static_cast<sword>(body.size()),
                 OCI7_EXT_LONG, -1, &indicator, nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
          0);
      ASSERT_EQ(oexec(&cda), 0);
    }
    // Other sessions see the rows only after the commit.
    ASSERT_EQ(oparse(&cda, reinterpret_cast<text*>(const_cast<char*>("COMMIT")), -1, 0, 2), 0);
    ASSERT_EQ(oexec(&cda), 0);
    oclose(&cda);
    ologof(&lda);
  }

  OraSession* logOn() {
    LogonInfo logon{};
    std::strcpy(logon.serverName, database->service().c_str());
    std::strcpy(logon.userId, "SCOTT");
    char password[] = "tiger";
    char errorText[MessageBufferSize] = "";
    OraSession* s = nullptr;
    EXPECT_EQ(api().SQLLogOnSQLServerVer16(&logon, &s, password, 1, errorText), ResultOk)
        << errorText;
    // Remembered for TearDown, so tests don't log off themselves. On failure the caller gets null
    // and nothing is remembered.
    if (s != nullptr)
      sessions.push_back(s);
    return s;
  }

  // Opens and describes a table on `on`, and chooses `columns` at odd offsets.
  HostTable& open(OraSession* on, const std::string& name, const std::vector<std::string>& columns,
                  int16_t kind = Table) {
    // The reference stays valid when further tables are opened, because a deque doesn't move its
    // elements.
    HostTable& table = tables.emplace_back();
    int16_t recognised = 0;
    OpenRequest request{};
    EXPECT_EQ(api().SQLOpenDataFileIfRecognizedVer19(on, &request, name.c_str(), kind, nullptr,
                                                     &recognised, &table.handle, nullptr),
              ResultOk);
    char errorText[MessageBufferSize] = "";
    EXPECT_EQ(api().SQLFetchDataFileInfo(table.handle, nullptr, &table.info, errorText), ResultOk)
        << errorText;
    // Without a description there is nothing to lay out, so the table comes back with an empty
    // record.
    if (table.info == nullptr)
      return table;
    // Starting at 1 leaves byte 0 unused and puts the first field at an odd address: with 4 bytes
    // it takes 1 to 4 and the next one starts at 5.
    uint16_t offset = 1, chosen = 0;
    for (uint16_t i = 0; i < table.info->fieldCount; ++i) {
      FieldInfo& field = table.info->fields[i];
      field.inRecord = 0;
      field.inExtra = 0;
      // The outer loop runs over the table's columns, so offsets and flags follow the table's
      // order, whatever the order of names in columns.
      for (const std::string& column : columns) {
        if (column == field.columnName) {
          field.inRecord = 1;
          field.recordOffset = offset;
          offset = static_cast<uint16_t>(offset + field.fieldLength);
          ++chosen;
        }
      }
    }
    table.info->recordFieldCount = chosen;
    table.info->extraFieldCount = 0;
    // The buffer ends right after the last chosen field, and the filler makes bytes that were not
    // written easy to spot.
    table.record.assign(offset, 0xEE);
    table.flags.assign(chosen, 0);
    return table;
  }

  // Takes the tables explicitly, because a test may have tables on two sessions and each build
  // must get only those of its own.
  int32_t build(OraSession* on, const std::vector<HostTable*>& parts, uint16_t runNow,
                SortList* sort = nullptr, TableLink** links = nullptr, uint16_t linkCount = 0,
                DataFileIndexInfo** indexes = nullptr, uint16_t displayOnly = 0,
                SQLQuery* query = nullptr) {
    std::vector<DataFileHandle*> handles;
    std::vector<DataFileInfo*> infos;
    std::vector<ParamList*> lists;
    for (HostTable* table : parts) {
      handles.push_back(table->handle);
      infos.push_back(table->info);
      // Null for ordinary tables; a procedure must have had its parameters fetched before.
      lists.push_back(table->parameters);
    }
    SQLQuery unused{};
    OpenRequest request{};
    std::strcpy(errorText, "");
    return api().SQLBuildAndExecSQLQueryVer20(
        on, &request, handles.data(), infos.data(), lists.data(), sort, nullptr, indexes,
        static_cast<uint16_t>(handles.size()), nullptr, 0, links, linkCount, runNow, displayOnly,
        nullptr, query != nullptr ? query : &unused, errorText);
  }

  bool read(OraSession* on, HostTable& table) {
    // Starts as -1 so that a value the driver didn't set can't pass for a record.
    int16_t delivered = -1;
    int32_t recurring = -1;
    EXPECT_EQ(
        api().SQLReadNextRecurringRecord(on, table.handle, table.record.data(), table.flags.data(),
                                         nullptr, nullptr, &delivered, &recurring, errorText),
        ResultOk);
    // The end of the rows is no error: the call still gives ResultOk, only without a record.
    return delivered == 1;
  }

  std::unique_ptr<ociw32::testing::TestDatabase> database;
  xo::test::TempDir temporary;
  std::unique_ptr<xo::test::ScopedEnv> tmp;
  OraSession* session = nullptr;
  std::vector<OraSession*> sessions;
  std::deque<HostTable> tables;
  char errorText[MessageBufferSize] = "";
};

TEST_F(ReadingReportTest, DeptAndEmpReadToTheEnd) {
  HostTable& dept = open(session, "SCOTT.DEPT", {"DEPTNO", "DNAME"});
  HostTable& emp = open(session, "SCOTT.EMP", {"EMPNO", "ENAME", "SAL", "COMM"});
  TableLink link{};
  link.fromTable = dept.info;
  link.toTable = emp.info;
  // DEPTNO of EMP is not among the chosen columns; the link needs its index, not a place in the
  // record.
  link.fromFields[0] = dept.index("DEPTNO");
  link.toFields[0] = emp.index("DEPTNO");
  link.fieldPairCount = 1;
  link.joinType = 3;
  TableLink* links[] = {&link};
  SortEntry byNumber{const_cast<char*>("EMPNO"), emp.info->tableName, 1};
  SortList sort{&byNumber, 1};
  ASSERT_EQ(build(session, {&dept, &emp}, 1, &sort, links, 1), ResultOk) << errorText;

  // The expected rows come from the database directly, in the same order by EMPNO, so both can be
  // walked side by side.
  auto rows = database->query("SCOTT", "tiger",
                              "SELECT DNAME, EMPNO, ENAME, SAL, COMM FROM EMP, DEPT "
                              "WHERE EMP.DEPTNO = DEPT.DEPTNO ORDER BY EMPNO");
  ASSERT_EQ(rows.size(), 14u);
  for (const auto& row : rows) {
    // One joined row takes two reads, DEPT's part and then EMP's.
    ASSERT_TRUE(read(session, dept));
    ASSERT_TRUE(read(session, emp));
    EXPECT_EQ(dept.text("DNAME"), *row[0]);
    EXPECT_EQ(emp.int32("EMPNO"), std::stoi(*row[1]));
    EXPECT_EQ(emp.text("ENAME"), *row[2]);
    // Money arrives in hundredths: a salary of 800 is read as 80000.
    EXPECT_NEAR(emp.number("SAL"), std::stod(*row[3]) * 100, 1e-6);
    EXPECT_EQ(emp.flags[3], row[4] ? 0 : 1) << *row[2];
    // COMM is the fourth chosen column. Clearing its flag means that a 1 on the next row was
    // written for that row.
    emp.flags[3] = 0;
  }
  EXPECT_FALSE(read(session, dept));
  // Asking again after the end must give the same answer, not start over or fail.
  EXPECT_FALSE(read(session, dept));
}

TEST_F(ReadingReportTest, MemoValuesWholeUntilReadingEnds) {
  HostTable& notes = open(session, "SCOTT.NOTES", {"NOTE_ID", "BODY"});
  SortEntry byId{const_cast<char*>("NOTE_ID"), notes.info->tableName, 1};
  SortList sort{&byId, 1};
  ASSERT_EQ(build(session, {&notes}, 1, &sort), ResultOk) << errorText;
  int read_ = 0;
  while (read(session, notes)) {
    ++read_;
    std::size_t size = static_cast<std::size_t>(notes.int32("NOTE_ID"));
    char* text = nullptr;
    // The record holds only a reference to the memo; the text itself is fetched through it into
    // memory that the driver provides.
    ASSERT_EQ(api().SQLFetchPersistentMemoField(notes.handle,
                                                reinterpret_cast<const MemoReference*>(
                                                    notes.record.data() + notes.offset("BODY")),
                                                &text, nullptr),
              ResultOk);
    if (size == 0) {
      EXPECT_EQ(notes.flags[1], 1);
      EXPECT_EQ(text, nullptr);
    } else {
      ASSERT_NE(text, nullptr) << size;
      // Compared inside EXPECT_TRUE so that a failure prints the size instead of up to 100000
      // letters.
      EXPECT_TRUE(text == memoText(size)) << size;
    }
    // Called for the NULL memo as well, where text is already null.
    api().SQLFreePersistentMemoField(nullptr, &text, nullptr);
    EXPECT_EQ(text, nullptr);
  }
  EXPECT_EQ(read_, 6);
  // The store is still there after the last record; only the call below, which ends reading,
  // removes it. Any file found afterwards is a failure.
  EXPECT_FALSE(std::filesystem::is_empty(temporary.path()));
  api().SQLTermDataFileForReading(notes.handle, nullptr);
  for (const auto& entry : std::filesystem::directory_iterator(temporary.path()))
    ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(ReadingReportTest, MasterDetailThroughLookups) {
  // The master runs on the report's session, the detail is looked up on a second one, so the
  // master's rows stay while every lookup replaces the detail's statement.
  OraSession* detailSession = logOn();
  ASSERT_NE(detailSession, nullptr);
  HostTable& dept = open(session, "SCOTT.DEPT", {"DEPTNO", "DNAME"});
  HostTable& emp = open(detailSession, "SCOTT.EMP", {"EMPNO", "ENAME"});
  // The lookup key is DEPTNO of EMP, again a column that is not in the record.
  uint16_t key = emp.index("DEPTNO");
  IndexEntry entry{};
  entry.keyFieldCount = 1;
  entry.keyFields = &key;
  DataFileIndexInfo index{};
  index.entryCount = 1;
  index.entries = &entry;
  DataFileIndexInfo* indexes[] = {&index};
  // With runNow 0 the detail is only prepared, since its rows depend on a key that is not known
  // until the master is read.
  ASSERT_EQ(build(detailSession, {&emp}, 0, nullptr, nullptr, 0, indexes), ResultOk) << errorText;
  ASSERT_EQ(build(session, {&dept}, 1), ResultOk) << errorText;

  int departments = 0;
  while (read(session, dept)) {
    ++departments;
    int32_t deptno = dept.int32("DEPTNO");
    auto expected = database->query(
        "SCOTT", "tiger", "SELECT ENAME FROM EMP WHERE DEPTNO = " + std::to_string(deptno));
    std::size_t found = 0;
    // The first call with newKey 1 looks up the department; the calls with 0 go on through its
    // rows until none is delivered. Department 40 has no employees, so its first call already ends
    // the loop, with 0 found and 0 expected.
    for (uint16_t newKey = 1;; newKey = 0) {
      int16_t delivered = -1;
      ASSERT_EQ(api().SQLLookupMatchingRecurringRecord(
                    detailSession, emp.handle, &deptno, nullptr, 2, newKey, emp.record.data(),
                    emp.flags.data(), nullptr, nullptr, &delivered, errorText),
                ResultOk)
          << errorText;
      if (delivered != 1)
        break;
      ++found;
    }
    EXPECT_EQ(found, expected.size()) << deptno;
  }
  EXPECT_EQ(departments, 4);
}

TEST_F(ReadingReportTest, ProcedureRecordsAndBlock) {
  HostTable& proc =
      open(session, "SCOTT.Proc(CODES_PKG.ALL_CODES)", {"ID", "CODE"}, StoredProcedure);
  ASSERT_NE(proc.info, nullptr);
  // The build hands this list to the driver, so it must be fetched first.
  ASSERT_EQ(api().SQLFetchTableParamInfo(proc.handle, &proc.parameters, nullptr), ResultOk);
  ASSERT_EQ(build(session, {&proc}, 1), ResultOk) << errorText;
  int16_t delivered = -1;
  // The first record is read through the flat call and the second through read. That the second
  // has ID 2 shows that both move along the same cursor.
  ASSERT_EQ(api().SQLReadFlatRecord(session, proc.handle, proc.record.data(), proc.flags.data(),
                                    nullptr, nullptr, &delivered, errorText),
            ResultOk);
  ASSERT_EQ(delivered, 1);
  EXPECT_EQ(proc.int32("ID"), 1);
  EXPECT_EQ(proc.text("CODE"), "ab   ");  // a procedure's CHAR keeps its blanks
  ASSERT_TRUE(read(session, proc));
  EXPECT_EQ(proc.int32("ID"), 2);
  // CODE is the second chosen column, and NULL in the row with ID 2.
  EXPECT_EQ(proc.flags[1], 1);
  EXPECT_FALSE(read(session, proc));

  SQLQuery query{};
  // The last flag asks for display: the driver returns the block as text, with the cursor
  // parameter as the placeholder :C.
  ASSERT_EQ(build(session, {&proc}, 1, nullptr, nullptr, 0, nullptr, 1, &query), ResultOk)
      << errorText;
  // The whole block is in selectKeyword. It belongs to query, so it must be checked before the
  // query is freed.
  char* block = query.selectKeyword;
  int16_t isProcedureCall = query.isProcedureCall;
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "BEGIN SCOTT.CODES_PKG.ALL_CODES( :C); END;");
  EXPECT_EQ(isProcedureCall, 1);
  api().SQLFreeSQLQueryVer110(&query, nullptr);
}

}  // namespace
