/*
 * Gives each reading test a logged-on driver session over an Oracle test database that the whole
 * suite shares, plus helpers that play the host's part. The database and its tables are made once
 * per suite; session, environment variables and the notes rows are made anew for every test. A
 * test opens a table, chooses its fields, builds a query and then reads record by record; choose
 * needs the description that open fetched, and read needs the buffers that choose sized. The small
 * getters at the end decode those buffers by offset.
 */
#include "reading_fixture.h"

#include <cstring>

#include "interface/driver_state.h"
#include "oracle/cursor.h"
#include "oracle/oci_error.h"
#include "oracle/session.h"

namespace xo::test {
namespace {

// The rows cover edge cases: a CHAR(5) value shorter than its column, a name made only of blanks,
// a negative fraction, a time of day, and a row that is NULL in four columns. NOTES gets no rows
// here because SetUp fills it. A slash on its own line ends each PL/SQL block, whose inner
// semicolons would not.
const char* Schema = R"(
CREATE TABLE VALS (ID NUMBER(9), AMOUNT NUMBER(9,2), HIRED DATE, CODE CHAR(5), NAME VARCHAR2(10),
  BIG NUMBER);
INSERT INTO VALS VALUES (1, 123.45, TO_DATE('2000-01-01 13:45:00', 'YYYY-MM-DD HH24:MI:SS'),
  'ab', '   ', 70000);
INSERT INTO VALS VALUES (2, -0.01, NULL, NULL, NULL, NULL);
CREATE TABLE PEOPLE (NAME VARCHAR2(20), SEEN DATE, N NUMBER(4), NOTE LONG);
INSERT INTO PEOPLE VALUES ('O''BRIEN', TO_DATE('1998-01-19', 'YYYY-MM-DD'), 1, 'x');
INSERT INTO PEOPLE VALUES ('OBRIEN', TO_DATE('1998-01-20', 'YYYY-MM-DD'), 2, 'y');
CREATE TABLE NOTES (NOTE_ID NUMBER(9) NOT NULL, TITLE VARCHAR2(30), BODY LONG);
CREATE OR REPLACE PACKAGE VALS_PKG AS
  TYPE VALS_CUR IS REF CURSOR;
  PROCEDURE ALL_VALS(C IN OUT VALS_CUR);
  PROCEDURE ALL_NOTES(C IN OUT VALS_CUR);
END VALS_PKG;
/
CREATE OR REPLACE PACKAGE BODY VALS_PKG AS
  PROCEDURE ALL_VALS(C IN OUT VALS_CUR) IS
  BEGIN
    OPEN C FOR SELECT ID, AMOUNT, HIRED, CODE, NAME FROM VALS ORDER BY ID;
  END ALL_VALS;
  PROCEDURE ALL_NOTES(C IN OUT VALS_CUR) IS
  BEGIN
    OPEN C FOR SELECT NOTE_ID, BODY FROM NOTES ORDER BY NOTE_ID;
  END ALL_NOTES;
END VALS_PKG;
/
COMMIT;
)";

}  // namespace

// Owned by the suite: non-null from SetUpTestSuite until TearDownTestSuite, and shared by its
// tests, so committed changes carry over from one test to the next.
ociw32::testing::TestDatabase* ReadingFixture::database_ = nullptr;

std::string memoText(std::size_t size) {
  std::string value(size, 'x');
  // The letter depends on the position, so lost or shifted pieces show up in a comparison: index
  // 25 gives 'z', 26 gives 'a' again, and 2000 gives 'y' (2000 % 26 = 24). Only a shift by a
  // multiple of 26 looks the same.
  for (std::size_t i = 0; i < size; ++i)
    value[i] = static_cast<char>('a' + i % 26);
  return value;
}

// The steps build on each other: SCOTT must exist before tables can be loaded under that name.
// Each call returns an empty string on success, so a failure prints its reason and ends the setup
// there.
void ReadingFixture::SetUpTestSuite() {
  database_ = new ociw32::testing::TestDatabase();
  ASSERT_EQ(database_->error(), "");
  ASSERT_EQ(database_->runAsSystem(
                "CREATE USER SCOTT IDENTIFIED BY tiger;\nGRANT CONNECT, RESOURCE TO SCOTT;"),
            "");
  ASSERT_EQ(database_->loadScottTables("SCOTT", "tiger"), "");
  ASSERT_EQ(database_->run("SCOTT", "tiger", Schema), "");
}

void ReadingFixture::TearDownTestSuite() {
  delete database_;
  database_ = nullptr;
}

void ReadingFixture::SetUp() {
  // The variables are set before the driver is opened and initialised, so both already see the
  // test's own folder.
  tmp_ = std::make_unique<ScopedEnv>("TMP", folder.str());
  temp_ = std::make_unique<ScopedEnv>("TEMP", folder.str());
  windir_ = std::make_unique<ScopedEnv>("WINDIR", folder.str());
  ASSERT_NE(database_, nullptr);
  // The driver's texts come from the built module's resources.
  ASSERT_TRUE(driver_.open()) << builtDriverPath();
  ASSERT_EQ(SQLInitPhysicalDatabase(nullptr), ResultOk);
  LogonInfo logon;
  std::memset(&logon, 0, sizeof logon);
  std::strcpy(logon.userId, "SCOTT");
  std::strcpy(logon.serverName, database_->service().c_str());
  char password[] = "tiger";
  char errorText[MessageBufferSize] = "";
  ASSERT_EQ(SQLLogOnSQLServerVer16(&logon, &session, password, 1, errorText), ResultOk)
      << errorText;

  // The LONG values of the notes go in through binds: no literal is that long. Each test
  // starts from the same notes.
  Cda_Def& area = session->cursor.secondaryArea();
  // The length -1 marks the statement as null-terminated, and the 0 after it asks for parsing at
  // once instead of at execution. An ASSERT needs a function returning void, which this lambda is.
  auto exec = [&](const char* sql) {
    ASSERT_EQ(oparse(&area, reinterpret_cast<text*>(const_cast<char*>(sql)), -1, 0, 2), 0);
    ASSERT_EQ(oexec(&area), 0);
  };
  // The notes of the previous test were committed, and NOTE_ID has no unique key, so without this
  // the seven rows would pile up to fourteen.
  exec("DELETE FROM NOTES");
  ASSERT_EQ(oparse(&area,
                   reinterpret_cast<text*>(
                       const_cast<char*>("INSERT INTO NOTES VALUES (:ID, :TITLE, :BODY)")),
                   -1, 0, 2),
            0);
  // The sizes include empty, a single byte, both neighbours of 2000, and values far longer. The
  // statement is parsed once; each pass binds its own variables and executes it again.
  for (int size : {0, 1, 1999, 2000, 2001, 4500, 100000}) {
    std::string body = memoText(static_cast<std::size_t>(size));
    std::string title = "note of " + std::to_string(size);
    // The size doubles as the key, so a test can work out the expected body of a row as memoText
    // of its NOTE_ID. The binds keep addresses, not values, so id, title, body and the indicator
    // must live until oexec.
    sword id = size;
    ASSERT_EQ(obndra(&area, reinterpret_cast<text*>(const_cast<char*>(":ID")), -1,
                     reinterpret_cast<ub1*>(&id), sizeof id, OCI7_EXT_INTEGER, -1, nullptr, nullptr,
                     nullptr, 0, nullptr, nullptr, -1, -1),
              0);
    ASSERT_EQ(obndra(&area, reinterpret_cast<text*>(const_cast<char*>(":TITLE")), -1,
                     reinterpret_cast<ub1*>(title.data()), static_cast<sword>(title.size()),
                     OCI7_EXT_VARCHAR2, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
              0);
    // An indicator of -1 makes OCI insert NULL, so note 0 has a NULL body; 0 means the bound bytes
    // are used.
    sb2 nullIndicator = size == 0 ? -1 : 0;
    ASSERT_EQ(
        obndra(&area, reinterpret_cast<text*>(const_cast<char*>(":BODY")), -1,
               reinterpret_cast<ub1*>(body.data()), static_cast<sword>(body.size()), OCI7_EXT_LONG,
               -1, &nullIndicator, nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
        0);
    ASSERT_EQ(oexec(&area), 0);
  }
  exec("COMMIT");
}

// GoogleTest also calls this after a fatal failure in SetUp, hence the null checks. Release runs
// inward out: descriptions and handles need the session, and the session ends before the driver is
// terminated.
void ReadingFixture::TearDown() {
  for (auto& table : tables_) {
    if (table->info != nullptr)
      SQLFreeDataFileInfo(&table->info, nullptr);
    if (table->handle != nullptr) {
      Deleter()(table->handle->readState);
      // The read state is already released here, so the pointer is cleared before the handle goes
      // to the closing export.
      table->handle->readState = nullptr;
      SQLCloseDataFile(nullptr, &table->handle, nullptr);
    }
  }
  tables_.clear();
  if (session != nullptr)
    SQLLogOffSQLServer(session, nullptr);
  session = nullptr;
  SQLTermPhysicalDatabase(nullptr);
  driver_.close();
  windir_.reset();
  windows_.reset();
  temp_.reset();
  tmp_.reset();
}

// Uses EXPECT because a function that returns a value cannot use ASSERT. When opening fails,
// handle and info stay null. The table sits behind a unique_ptr, so the returned reference stays
// valid while tables_ grows, until TearDown.
HostTable& ReadingFixture::open(const std::string& name, int16_t kind, int16_t dateMode) {
  auto table = std::make_unique<HostTable>();
  QueryOptions options{};
  options.dateMode = dateMode;
  OpenRequest request{};
  request.queryOptions = &options;
  int16_t recognised = 0;
  EXPECT_EQ(SQLOpenDataFileIfRecognizedVer19(session, &request, name.c_str(), kind, nullptr,
                                             &recognised, &table->handle, nullptr),
            ResultOk);
  char errorText[MessageBufferSize] = "";
  if (table->handle != nullptr) {
    EXPECT_EQ(SQLFetchDataFileInfo(table->handle, nullptr, &table->info, errorText), ResultOk)
        << name << ": " << errorText;
  }
  tables_.push_back(std::move(table));
  return *tables_.back();
}

// The match is exact, including case. A null description counts as having no columns, so it ends
// in the same test failure and a null result.
const FieldInfo* HostTable::field(const std::string& column) const {
  for (uint16_t i = 0; info != nullptr && i < info->fieldCount; ++i) {
    if (column == info->fields[i].columnName)
      return &info->fields[i];
  }
  ADD_FAILURE() << "no column " << column;
  return nullptr;
}

// Meaningful once choose has set the offset. For an unknown column, field has already recorded the
// failure and 0 merely lets the test go on.
uint16_t HostTable::offsetOf(const std::string& column) const {
  const FieldInfo* f = field(column);
  return f != nullptr ? f->recordOffset : 0;
}

uint16_t HostTable::extraOffsetOf(const std::string& column) const {
  const FieldInfo* f = field(column);
  return f != nullptr ? f->extraOffset : 0;
}

// Offsets follow the order of the description, not of the argument lists. With firstOffset 1 and
// chosen fields of length 4 and 8, the offsets are 1 and 5 and the record buffer is 13 bytes long.
// List each name once, since a repeated name is counted and laid out twice.
void ReadingFixture::choose(HostTable& table, const std::vector<std::string>& columns,
                            const std::vector<std::string>& extraColumns, uint16_t firstOffset) {
  ASSERT_NE(table.info, nullptr);
  DataFileInfo& info = *table.info;
  for (uint16_t i = 0; i < info.fieldCount; ++i) {
    // Clears an earlier choice, so a table can be chosen again with other columns.
    info.fields[i].inRecord = 0;
    info.fields[i].inExtra = 0;
  }
  // The host lays its fields out in field order.
  uint16_t offset = firstOffset, extraOffset = firstOffset;
  uint16_t chosen = 0, extraChosen = 0;
  for (uint16_t i = 0; i < info.fieldCount; ++i) {
    FieldInfo& f = info.fields[i];
    for (const std::string& c : columns) {
      if (c == f.columnName) {
        f.inRecord = 1;
        f.recordOffset = offset;
        offset = static_cast<uint16_t>(offset + f.fieldLength);
        ++chosen;
      }
    }
    for (const std::string& c : extraColumns) {
      if (c == f.columnName) {
        f.inExtra = 1;
        f.extraOffset = extraOffset;
        // Extra fields take one byte more than their size: with sizes 10 and 20 from offset 1,
        // they start at 1 and 12 and the buffer ends at 33.
        extraOffset = static_cast<uint16_t>(extraOffset + f.size + 1);
        ++extraChosen;
      }
    }
  }
  // A misspelt column matches nothing, leaves the count short and stops here, before the buffers
  // are resized.
  ASSERT_EQ(chosen, columns.size());
  ASSERT_EQ(extraChosen, extraColumns.size());
  info.recordFieldCount = chosen;
  info.extraFieldCount = extraChosen;
  // The fill values make it visible which bytes and flags a read left alone, including the bytes
  // before firstOffset.
  table.record.assign(offset, 0xEE);
  table.nullFlags.assign(chosen, 7);
  table.extra.assign(extraOffset, 0xEE);
  table.extraNullFlags.assign(extraChosen, 7);
}

std::string ReadingFixture::build(const std::vector<HostTable*>& tables, uint16_t runNow,
                                  const SortList* sort, TableLink** links, uint16_t linkCount,
                                  DataFileIndexInfo** indexes) {
  // The two arrays run in parallel: entry i of each belongs to the same table, and one count
  // serves both.
  std::vector<DataFileHandle*> handles;
  std::vector<DataFileInfo*> infos;
  for (HostTable* table : tables) {
    handles.push_back(table->handle);
    infos.push_back(table->info);
  }
  OpenRequest request{};
  SQLQuery query{};
  char errorText[MessageBufferSize] = "";
  int32_t result = SQLBuildAndExecSQLQueryVer20(
      session, &request, handles.data(), infos.data(), nullptr, const_cast<SortList*>(sort),
      nullptr, indexes, static_cast<uint16_t>(handles.size()), nullptr, 0, links, linkCount, runNow,
      0, nullptr, &query, errorText);
  if (result != ResultOk)
    return "build " + std::to_string(result) + ": " + errorText;
  return "";
}

std::string ReadingFixture::runQuery(const std::vector<HostTable*>& tables, const SortList* sort,
                                     TableLink** links, uint16_t linkCount) {
  return build(tables, 1, sort, links, linkCount, nullptr);
}

std::string ReadingFixture::deferQuery(HostTable& table, const std::string& keyColumn,
                                       const SortList* sort) {
  // keyColumn must name a field of the table; without a match the index stays 0, which is the
  // first field.
  uint16_t key = 0;
  for (uint16_t i = 0; i < table.info->fieldCount; ++i) {
    if (keyColumn == table.info->fields[i].columnName)
      key = i;
  }
  IndexEntry entry{};
  entry.keyFieldCount = 1;
  entry.keyFields = &key;
  DataFileIndexInfo index{};
  index.entryCount = 1;
  index.entries = &entry;
  DataFileIndexInfo* indexes[] = {&index};
  return build({&table}, 0, sort, nullptr, 0, indexes);
}

bool ReadingFixture::read(HostTable& table) {
  // The outputs start with values a good read does not leave or produce, so the checks below prove
  // that the export wrote both numbers and did not touch the error text on success.
  int16_t delivered = -1;
  int32_t recurring = -1;
  char errorText[MessageBufferSize] = "untouched";
  EXPECT_EQ(SQLReadNextRecurringRecord(
                session, table.handle, table.record.data(), table.nullFlags.data(),
                table.extra.data(), table.extraNullFlags.data(), &delivered, &recurring, errorText),
            ResultOk);
  EXPECT_EQ(recurring, 0);
  EXPECT_STREQ(errorText, "untouched");
  EXPECT_TRUE(delivered == 0 || delivered == 1) << delivered;
  return delivered == 1;
}

void ReadingFixture::setRecordLimit(const std::string& value) {
  // The value is text, so a test can also write a limit that is not a number.
  std::string ini = "[Quillon Reports]\nMaxNumOfRecordsToRead=" + value + "\n";
#ifdef _WIN32
  // Windows reads qln.ini from its own folder, whatever WINDIR says.
  if (!windows_)
    windows_ = std::make_unique<xo::test::ScopedWindowsFolder>();
  windows_->write("qln.ini", ini);
#else
  // WINDIR has pointed to this folder since SetUp.
  folder.write("qln.ini", ini);
#endif
}

// The index counts the chosen fields, not the fields of the description; at() throws when it is
// out of range.
int16_t flag(const HostTable& table, std::size_t index) {
  return table.nullFlags.at(index);
}
int16_t extraFlag(const HostTable& table, std::size_t index) {
  return table.extraNullFlags.at(index);
}
// Offsets may be odd, so the value is copied out instead of read through a cast pointer. The
// caller must leave room for the whole value after the offset; nothing checks it.
int16_t get16(const std::vector<uint8_t>& buffer, std::size_t offset) {
  int16_t v;
  std::memcpy(&v, buffer.data() + offset, sizeof v);
  return v;
}
int32_t get32(const std::vector<uint8_t>& buffer, std::size_t offset) {
  int32_t v;
  std::memcpy(&v, buffer.data() + offset, sizeof v);
  return v;
}
double getDouble(const std::vector<uint8_t>& buffer, std::size_t offset) {
  double v;
  std::memcpy(&v, buffer.data() + offset, sizeof v);
  return v;
}
// Reads up to the first zero byte, which must lie inside the buffer; the 0xEE fill does not supply
// one.
std::string getText(const std::vector<uint8_t>& buffer, std::size_t offset) {
  return std::string(reinterpret_cast<const char*>(buffer.data() + offset));
}

}  // namespace xo::test
