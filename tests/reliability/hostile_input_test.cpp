// What a careless or hostile host may hand the exports: texts of 10 KiB, fixed text fields
// without their terminating NUL, counts past the capacity of the arrays, null pointers where
// the host may pass them, fields narrower than their values and values at odd offsets. Each
// gives a clear result code; nothing is written past a buffer (the buffers are heap blocks
// of exactly their size, so AddressSanitizer sees the first byte too far), nothing crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "handle/data_file_handle.h"
#include "reliability_fixture.h"

namespace xo::reliability {
namespace {

// Holds 10240 characters. Copies made from its begin and end leave out the terminator, so the
// tests that pass it as a C string through a vector push a NUL themselves, which makes the block
// 10241 bytes.
const std::string Huge(10 * 1024, 'A');

class HostileInputTest : public ReliabilityTest {};

// Each case starts from a good logon record and spoils only what its flags name. Either failure
// code will do, because which check trips first differs by case. What must hold in each case is
// that no session comes back and that the error text has an end.
TEST_F(HostileInputTest, LogonWithOversizedAndUnterminatedTexts) {
  struct Case {
    const char* what;
    bool fillServer;
    bool fillUser;
    bool hugePassword;
  } cases[] = {{"password of 10 KiB", false, false, true},
               {"server name without NUL", true, false, false},
               {"user id without NUL", false, true, false},
               {"everything at once", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto logon = std::make_unique<LogonInfo>(logonInfo());
    // The fill covers the last byte of the field too, so a reader that looks for a NUL finds none
    // inside serverName and has to stop at the field's size.
    if (c.fillServer)
      std::memset(logon->serverName, 'S', sizeof logon->serverName);
    if (c.fillUser)
      std::memset(logon->userId, 'U', sizeof logon->userId);
    // The flag picks where the copy starts. From begin it takes all of Huge; from end it takes
    // nothing, and the pushed NUL then makes an empty password.
    std::vector<char> password(c.hugePassword ? Huge.begin() : Huge.end(), Huge.end());
    password.push_back('\0');
    // A non-null marker that is never dereferenced. The later comparison with nullptr passes only
    // if the call itself cleared the output, even though it failed.
    OraSession* s = reinterpret_cast<OraSession*>(0x1);
    std::memset(errorText, 0, sizeof errorText);
    int32_t result = SQLLogOnSQLServerVer16(logon.get(), &s, password.data(), 1, errorText);
    EXPECT_TRUE(result == ResultLogonFailed || result == ResultError) << result;
    EXPECT_EQ(s, nullptr);
    EXPECT_NE(std::memchr(errorText, '\0', sizeof errorText), nullptr);
  }
  OraSession* s = nullptr;
  // Here the record, the password and the error buffer are all null at once, so the call has
  // nowhere to put a message and the result code alone must report the failure.
  EXPECT_NE(SQLLogOnSQLServerVer16(nullptr, &s, nullptr, 1, nullptr), ResultOk);
  EXPECT_EQ(s, nullptr);
}

// Both a shortened list and an error are accepted. The rule is that a successful call never
// reports more names than the capacity it was given.
TEST_F(HostileInputTest, TableListCapacityAndPatterns) {
  logOn();
  struct Case {
    const char* what;
    uint16_t capacity;
    bool unterminated;
  } cases[] = {{"no room at all", 0, false},
               {"room for one of six", 1, false},
               {"patterns without NUL", 50, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With capacity 0 one slot is still allocated, so the arrays passed are real blocks while the
    // call is told that it may use none of them.
    const std::size_t slots = c.capacity == 0 ? 1 : c.capacity;
    std::unique_ptr<char*[]> names(new char*[slots]());
    std::unique_ptr<int16_t[]> kinds(new int16_t[slots]());
    auto options = std::make_unique<FetchOptions>();
    options->tables = options->views = options->procedures = 1;
    std::strcpy(options->creatorPattern, "SCOTT");
    std::strcpy(options->tableNamePattern, "%");
    if (c.unterminated) {
      std::memset(options->creatorPattern, '%', sizeof options->creatorPattern);
      std::memset(options->tableNamePattern, '%', sizeof options->tableNamePattern);
    }
    // Larger than the largest capacity used here, 50, so a call that answers ResultOk without
    // setting the count fails the check below.
    uint32_t count = 12345;
    int32_t result = SQLFetchTableNameListVer19(session, nullptr, names.get(), kinds.get(),
                                                c.capacity, &count, options.get(), errorText);
    EXPECT_TRUE(result == ResultOk || result == ResultError) << result << " " << errorText;
    if (result == ResultOk) {
      EXPECT_LE(count, c.capacity);
    }
    // After an error the count is not relied on: zero names are handed back for freeing, and the
    // arrays themselves belong to the unique_ptrs.
    SQLFreeTableNameList(names.get(), static_cast<int32_t>(result == ResultOk ? count : 0),
                         nullptr);
  }
}

// Opening does not judge the name: it must answer ResultOk for all seven names under both kinds,
// 14 opens in all. The refusal comes only when the description is fetched, which must also null
// the info pointer.
TEST_F(HostileInputTest, OpenAndDescribeOversizedOrMissingNames) {
  logOn();
  const std::string names[] = {Huge,     "SCOTT." + Huge,           Huge + ".EMP", "", ".",
                               "SCOTT.", "SCOTT.Proc(" + Huge + ")"};
  for (const std::string& name : names) {
    // Only the first 40 characters go into the trace, or a failure would print 10 KiB. Shorter
    // names, the empty one included, are taken whole.
    SCOPED_TRACE(name.substr(0, 40));
    for (int16_t kind : {Table, StoredProcedure}) {
      int16_t recognised = 0;
      DataFileHandle* handle = nullptr;
      ASSERT_EQ(SQLOpenDataFileIfRecognizedVer19(session, &openRequest, name.c_str(), kind, nullptr,
                                                 &recognised, &handle, nullptr),
                ResultOk);
      DataFileInfo* info = reinterpret_cast<DataFileInfo*>(0x1);
      int32_t result = SQLFetchDataFileInfo(handle, nullptr, &info, errorText);
      EXPECT_NE(result, ResultOk);
      EXPECT_EQ(info, nullptr);
      EXPECT_NE(std::memchr(errorText, '\0', sizeof errorText), nullptr);
      SQLCloseDataFile(nullptr, &handle, nullptr);
    }
  }
  // The marker goes in as the handle and the close below receives whatever the open left there, so
  // the open has to overwrite it even when it rejects the null name.
  DataFileHandle* handle = reinterpret_cast<DataFileHandle*>(0x1);
  int16_t recognised = 0;
  int32_t opened = SQLOpenDataFileIfRecognizedVer19(session, &openRequest, nullptr, Table, nullptr,
                                                    &recognised, &handle, nullptr);
  EXPECT_TRUE(opened == ResultOk || opened == ResultRejected) << opened;
  SQLCloseDataFile(nullptr, &handle, nullptr);
  EXPECT_EQ(SQLCloseDataFile(nullptr, nullptr, nullptr), ResultOk);
}

TEST_F(HostileInputTest, BuildWithOversizedValuesAndNames) {
  logOn();
  HostTable& emp = openEmp();
  std::vector<char> value(Huge.begin(), Huge.end());
  value.push_back('\0');
  // The first range has the same value at both ends; the second has a null upper end, so the
  // oversized text is tried both as a single value and as a one-sided bound.
  SelectionRange range{value.data(), 1, value.data(), 1};
  SelectionRange lowOnly{value.data(), 1, nullptr, 0};
  char alias[] = "EMP", field[] = "ENAME";
  std::vector<char> hugeField(Huge.begin(), Huge.end());
  hugeField.push_back('\0');
  SelectionCondition single{alias, field, StringField, 0, 1, 1, &range};
  SelectionCondition bound{alias, field, StringField, 0, 1, 1, &lowOnly};
  SelectionCondition longName{alias, hugeField.data(), Int32Field, 0, 1, 0, nullptr};
  int32_t one = 1;
  SelectionRange oneRange{&one, 1, &one, 1};
  SelectionCondition longNameValue{alias, hugeField.data(), Int32Field, 0, 1, 1, &oneRange};
  // The results a case may give are listed with it. The oversized field name may pass only while
  // its condition has no ranges; once there is a value to compare, the build must fail.
  struct Case {
    const char* what;
    SelectionCondition* condition;
    std::vector<int32_t> results;
  } cases[] = {
      {"a value of 10 KiB", &single, {ResultFailed}},
      {"a bound of 10 KiB", &bound, {ResultFailed}},
      {"a field name of 10 KiB without bounds", &longName, {ResultOk, ResultError}},
      {"a field name of 10 KiB", &longNameValue, {ResultError, ResultNoMemory}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build b;
    b.conditions = {c.condition};
    int32_t result = build(b);
    EXPECT_NE(std::find(c.results.begin(), c.results.end(), result), c.results.end())
        << result << " " << errorText;
    EXPECT_NE(std::memchr(errorText, '\0', sizeof errorText), nullptr);
    // All cases share the one emp handle, so reading is ended after each build, failed or not,
    // before the next one begins.
    SQLTermDataFileForReading(emp.handle, nullptr);
  }
  // A count of ranges without the ranges: the condition has no bounds.
  SelectionCondition noRanges{alias, field, StringField, 0, 1, 3, nullptr};
  Build b;
  b.conditions = {&noRanges};
  EXPECT_EQ(build(b), ResultOk) << errorText;
  SQLTermDataFileForReading(emp.handle, nullptr);
  // A link whose field numbers lie past the description and whose pair count is past the
  // ten pairs the record holds (a heap block of exactly one record).
  auto broken = std::make_unique<TableLink>(link(emp, "EMPNO", emp, "EMPNO"));
  broken->fromFields[0] = 900;
  broken->fieldPairCount = 50;
  // A fresh Build drops the condition used above, so the link alone decides the result.
  b = Build{};
  b.links = {broken.get()};
  EXPECT_EQ(build(b), ResultRejected);
  EXPECT_STREQ(errorText, "Invalid link between tables.");
  SQLTermDataFileForReading(emp.handle, nullptr);
  // Field 0 lies inside the description, so this second rejection can come only from the count of
  // 50. The build still points at the same record, so changing it in place is enough. With the
  // count then at 0 no field number is used and the build passes.
  broken->fromFields[0] = 0;
  EXPECT_EQ(build(b), ResultRejected) << "pairs past the ten the record holds";
  broken->fieldPairCount = 0;
  EXPECT_EQ(build(b), ResultOk) << "a link without pairs joins nothing";
}

// Fields narrower than their values and values at odd offsets: each value is cut at its
// field, none spills into the next or past the record.
TEST_F(HostileInputTest, NarrowFieldsAtOddOffsets) {
  logOn();
  HostTable& emp = open("SCOTT.EMP", {{"EMPNO", Int32Field, 4, 2, 22},
                                      {"ENAME", StringField, 3, 1, 20},
                                      {"HIREDATE", DateTimeField, 8, 12, 7},
                                      {"SAL", NumberField, 8, 2, 22},
                                      {"DEPTNO", Int16Field, 2, 2, 22}});
  // Shift every field by one byte: odd offsets everywhere.
  for (FieldInfo& f : emp.fields)
    ++f.recordOffset;
  // Taken after the shift, so the block includes the free byte at the front and ends right behind
  // the two bytes of DEPTNO, the last field.
  const std::size_t size = emp.fields.back().recordOffset + 2;
  Build b;
  ASSERT_EQ(build(b), ResultOk) << errorText;
  int rows = 0;
  for (;;) {
    std::unique_ptr<uint8_t[]> record(new uint8_t[size]);
    std::unique_ptr<int16_t[]> nulls(new int16_t[5]);
    // The filler is neither zero nor a likely leftover: an untouched first byte can be recognised,
    // and a NUL found in the three bytes of ENAME must have been written by the read. Those three
    // bytes hold at most two characters and the NUL.
    std::memset(record.get(), 0xEE, size);
    int16_t delivered = 0;
    int32_t recurring = 0;
    ASSERT_EQ(SQLReadNextRecurringRecord(session, emp.handle, record.get(), nulls.get(), nullptr,
                                         nullptr, &delivered, &recurring, errorText),
              ResultOk);
    // The end of the rows is not an error: the read answers ResultOk with nothing delivered.
    if (delivered == 0)
      break;
    ++rows;
    EXPECT_EQ(record[0], 0xEE) << "the byte before the first field is the host's";
    const uint8_t* name = record.get() + emp.fields[1].recordOffset;
    EXPECT_NE(std::memchr(name, '\0', 3), nullptr) << "a cut text is still terminated";
  }
  EXPECT_EQ(rows, 5);
}

TEST_F(HostileInputTest, MemoReferencesTheHostMadeUp) {
  logOn();
  HostTable& notes = openNotes();
  Build b;
  ASSERT_EQ(build(b), ResultOk) << errorText;
  // The first three cases vary the field number with a small length. The last three keep field 2
  // and stretch the numbers: a length of 4294967295, which wraps to 0 in 32 bits if one is added
  // for a terminator, a start near the top of the range, and a length of 64 MiB.
  struct Case {
    uint32_t length;
    uint32_t start;
    uint16_t field;
  } cases[] = {{5, 0, 0},           {5, 0, 999},           {5, 0, 1},
               {0xFFFFFFFFu, 0, 2}, {100, 0xFFFFFF00u, 2}, {1u << 26, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " at " + std::to_string(c.start) + ", field " +
                 std::to_string(c.field));
    // The reference is laid out byte by byte, length at 0, start at 4 and field at 8, and then
    // copied over the record as a host would hand it back.
    uint8_t bytes[10];
    std::memcpy(bytes, &c.length, 4);
    std::memcpy(bytes + 4, &c.start, 4);
    std::memcpy(bytes + 8, &c.field, 2);
    MemoReference reference;
    std::memcpy(&reference, bytes, sizeof reference);
    char* text = reinterpret_cast<char*>(0x1);
    int32_t result = SQLFetchPersistentMemoField(notes.handle, &reference, &text, nullptr);
    // ResultOk does not promise a text here: under either code the pointer must come back null,
    // and freeing that null pointer must work too.
    EXPECT_TRUE(result == ResultOk || result == ResultNoMemory) << result;
    EXPECT_EQ(text, nullptr);
    SQLFreePersistentMemoField(nullptr, &text, nullptr);
  }
  char* text = reinterpret_cast<char*>(0x1);
  EXPECT_EQ(SQLFetchPersistentMemoField(notes.handle, nullptr, &text, nullptr), ResultOk);
  EXPECT_EQ(text, nullptr);
}

TEST_F(HostileInputTest, LookupWithAKeyOfTenKilobytes) {
  logOn();
  HostTable& emp = openEmp();
  uint16_t keyField = 1;  // ENAME
  // The build reaches these locals through a chain of pointers, from indexInfos to index to entry
  // to keyField, so they are declared in the test's own scope and outlive every lookup.
  IndexEntry entry{};
  entry.keyFieldCount = 1;
  entry.keyFields = &keyField;
  DataFileIndexInfo index{};
  index.entryCount = 1;
  index.entries = &entry;
  DataFileIndexInfo* indexInfos[1] = {&index};
  Build b;
  b.runNow = 0;
  b.indexInfos = indexInfos;
  ASSERT_EQ(build(b), ResultOk) << errorText;
  std::vector<char> key(Huge.begin(), Huge.end());
  key.push_back('\0');
  uint8_t record[64] = {};
  int16_t nulls[8] = {};
  // Neither 0 nor 1, so the 0 expected after the refused key shows that the call set it.
  int16_t delivered = -1;
  int32_t result =
      SQLLookupMatchingRecurringRecord(session, emp.handle, key.data(), nullptr, 1 /* VARCHAR2 */,
                                       1, record, nulls, nullptr, nullptr, &delivered, errorText);
  EXPECT_NE(result, ResultOk) << "a key whose literal does not fit is refused";
  EXPECT_EQ(delivered, 0);
  // The key must be compared as one text. If its quotes ended the literal, the OR part would hold
  // for every row and the further read below would deliver another. It also shows that the handle
  // still works after a refused key, without a new build.
  const std::string quoted = "x' OR '1'='1";
  result = SQLLookupMatchingRecurringRecord(session, emp.handle, quoted.c_str(), nullptr, 1, 1,
                                            record, nulls, nullptr, nullptr, &delivered, errorText);
  EXPECT_EQ(result, ResultOk) << errorText;
  EXPECT_EQ(delivered, 1) << "the one row whose name is that text";
  EXPECT_STREQ(reinterpret_cast<char*>(record + 4), "x' OR '1'='1");
  // A null key asks for the next row of the lookup just made, so this call has to follow it
  // directly.
  result = SQLLookupMatchingRecurringRecord(session, emp.handle, nullptr, nullptr, 0, 0, record,
                                            nulls, nullptr, nullptr, &delivered, errorText);
  EXPECT_EQ(result, ResultOk);
  EXPECT_EQ(delivered, 0) << "only that one row matched";
}

}  // namespace
}  // namespace xo::reliability
