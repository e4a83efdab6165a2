// Reading a report's records against the stand-in: every table a slice of the same current
// row, the host representation of each field type with its null flag, the second buffer of
// the last table, memo values whole from their stores, and the record limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "interface/allocator.h"
#include "reading/calendar.h"
#include "reading_fixture.h"

namespace xo::test {
namespace {

using ReadingTest = ReadingFixture;

struct Employee {
  std::string dname, ename;
  double sal;
  int32_t hired;
  bool commNull;
  double comm;
};

TEST_F(ReadingTest, TwoTableReportReadToItsEnd) {
  HostTable& dept = open("SCOTT.DEPT");
  HostTable& emp = open("SCOTT.EMP");
  choose(dept, {"DEPTNO", "DNAME"});
  // COMM goes into both buffers. The first buffer leaves the flag of a present value alone, the
  // second writes it each time, so the checks below differ for the same column.
  choose(emp, {"ENAME", "HIREDATE", "SAL", "COMM"}, {"EMPNO", "JOB", "COMM"}, 3);
  TableLink link{};
  link.fromTable = dept.info;
  link.toTable = emp.info;
  // Both numbers are zero-based positions among the table's own columns, not among the chosen
  // fields: EMP's DEPTNO is not chosen here at all, yet it is number 7.
  link.fromFields[0] = 0;  // DEPTNO
  link.toFields[0] = 7;    // DEPTNO
  link.fieldPairCount = 1;
  link.joinType = 3;
  TableLink* links[] = {&link};
  // EMPNO is unique, so this order matches the ORDER BY of the comparison query row for row, and
  // the loop can compare by position.
  SortEntry byNumber{const_cast<char*>("EMPNO"), const_cast<char*>("EMP"), 1};
  SortList sort{&byNumber, 1};
  ASSERT_EQ(runQuery({&dept, &emp}, &sort, links, 1), "");

  auto rows = database().query("SCOTT", "tiger",
                               "SELECT DNAME, ENAME, SAL, TO_CHAR(HIREDATE, 'YYYY-MM-DD'), COMM, "
                               "EMPNO, JOB FROM EMP, DEPT WHERE EMP.DEPTNO = DEPT.DEPTNO "
                               "ORDER BY EMPNO");
  ASSERT_EQ(rows.size(), 14u);
  // Reading allocates nothing per row.
  alloc_test::reset();
  // Reading the first table moves on to the next joined row; reading the second only delivers its
  // fields from that row. The order inside the loop therefore matters: a second read of dept would
  // skip a row.
  for (const auto& row : rows) {
    ASSERT_TRUE(read(dept));
    EXPECT_EQ(getText(dept.record, dept.offsetOf("DNAME")), *row[0]);
    // The second table reads the same row, also when it is read twice.
    for (int again = 0; again < 2; ++again) {
      // 7 is a value that a read never writes as a flag, so afterwards 7 means untouched, 1 means
      // null and 0 means written as present.
      std::fill(emp.nullFlags.begin(), emp.nullFlags.end(), int16_t{7});
      ASSERT_TRUE(read(emp));
      EXPECT_EQ(getText(emp.record, emp.offsetOf("ENAME")), *row[1]);
      // Numbers arrive as doubles holding a hundred times the column's value, so a salary of 800
      // is expected as 80000.
      EXPECT_NEAR(getDouble(emp.record, emp.offsetOf("SAL")), std::stod(*row[2]) * 100, 1e-6);
      int y = std::stoi(row[3]->substr(0, 4)), m = std::stoi(row[3]->substr(5, 2)),
          d = std::stoi(row[3]->substr(8, 2));
      // HIREDATE is delivered as a 32-bit day number. The expected one is built from the text's
      // year, month and day, at positions 0, 5 and 8 of YYYY-MM-DD.
      EXPECT_EQ(get32(emp.record, emp.offsetOf("HIREDATE")),
                DateToDayNumber(static_cast<int16_t>(y), static_cast<uint16_t>(m),
                                static_cast<uint16_t>(d)));
      // Fields in order ENAME, HIREDATE, SAL, COMM: COMM has flag 3; a present value leaves
      // its flag alone.
      if (row[4]) {
        EXPECT_EQ(flag(emp, 3), 7);
        EXPECT_NEAR(getDouble(emp.record, emp.offsetOf("COMM")), std::stod(*row[4]) * 100, 1e-6);
      } else {
        EXPECT_EQ(flag(emp, 3), 1);
        EXPECT_EQ(getDouble(emp.record, emp.offsetOf("COMM")), 0.0);
      }
      EXPECT_EQ(flag(emp, 0), 7);
      // The second buffer: EMPNO, JOB, COMM, each flag written.
      EXPECT_EQ(extraFlag(emp, 0), 0);
      EXPECT_EQ(get32(emp.extra, emp.extraOffsetOf("EMPNO")), std::stoi(*row[5]));
      EXPECT_EQ(getText(emp.extra, emp.extraOffsetOf("JOB")), *row[6]);
      EXPECT_EQ(extraFlag(emp, 1), 0);
      const FieldInfo* comm = emp.field("COMM");
      if (row[4]) {
        EXPECT_EQ(extraFlag(emp, 2), 0);
      } else {
        EXPECT_EQ(extraFlag(emp, 2), 1);
        // A null in the second buffer clears one byte more than the column's described size, and
        // the last of them is checked too.
        for (uint16_t i = 0; i < comm->size + 1; ++i)
          EXPECT_EQ(emp.extra[comm->extraOffset + i], 0) << "byte " << i;
      }
    }
  }
  // The end is lasting: asking again after the last row still gives no record. Both calls come
  // before the allocation count is checked, so they are covered by it as well.
  EXPECT_FALSE(read(dept));
  EXPECT_FALSE(read(dept));
  EXPECT_EQ(alloc_test::callCount(), 0u);
  // The record buffers were exactly as long as the fields; the first table filled no
  // second buffer.
  EXPECT_TRUE(std::all_of(dept.extraNullFlags.begin(), dept.extraNullFlags.end(),
                          [](int16_t f) { return f == 7; }));
}

// VALS row 1: 1, 123.45, 2000-01-01 13:45:00, 'ab' (CHAR(5)), '   ', 70000; row 2: 2, -0.01
// and NULLs.
struct TypeCase {
  // One way of reading the same two VALS rows: the date mode decides how HIRED is delivered, and
  // idAsInt16 narrows ID from 32 to 16 bits.
  const char* name;
  int16_t dateMode;
  bool idAsInt16;
};

TEST_F(ReadingTest, EveryFieldTypePresentAndNull) {
  const TypeCase cases[] = {
      {"dates as day numbers", AsDate, false},
      {"dates as date-times", AsDateTime, false},
      {"dates as text", AsString, false},
      {"a 16-bit integer", AsDate, true},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The date mode has to be given when the table is opened, because it settles the type of the
    // HIRED field that the switch below checks.
    HostTable& vals = open("SCOTT.VALS", Table, c.dateMode);
    if (c.idAsInt16) {
      // The field is narrowed before choose and runQuery, so that both work from the 2-byte type.
      // Changing it later would leave the record laid out for the old one.
      FieldInfo* id = const_cast<FieldInfo*>(vals.field("ID"));
      id->fieldType = Int16Field;
      id->fieldLength = 2;
    }
    choose(vals, {"ID", "AMOUNT", "HIRED", "CODE", "NAME", "BIG"});
    ASSERT_EQ(runQuery({&vals}, nullptr), "");
    const uint16_t id = vals.offsetOf("ID"), amount = vals.offsetOf("AMOUNT"),
                   hired = vals.offsetOf("HIRED"), code = vals.offsetOf("CODE"),
                   name = vals.offsetOf("NAME"), big = vals.offsetOf("BIG");
    const FieldInfo* hiredField = vals.field("HIRED");

    ASSERT_TRUE(read(vals));
    if (c.idAsInt16)
      EXPECT_EQ(get16(vals.record, id), 1);
    else
      EXPECT_EQ(get32(vals.record, id), 1);
    // 123.45 in the column becomes 12345, the same factor of one hundred as for BIG, where 70000
    // becomes 7000000.
    EXPECT_NEAR(getDouble(vals.record, amount), 12345.0, 1e-6);
    switch (c.dateMode) {
      case AsDate:
        EXPECT_EQ(hiredField->fieldType, DateField);
        EXPECT_EQ(get32(vals.record, hired), 2451544);
        break;
      case AsDateTime:
        EXPECT_EQ(hiredField->fieldType, DateTimeField);
        EXPECT_EQ(get32(vals.record, hired), 2451544);
        // The time follows the 4-byte day number and counts seconds from midnight: 13 x 3600 + 45
        // x 60 = 49500.
        EXPECT_EQ(get32(vals.record, hired + 4), 49500);
        break;
      default:
        EXPECT_EQ(hiredField->fieldType, StringField);
        EXPECT_EQ(getText(vals.record, hired), "2000/01/01 13:45:00.00");
    }
    EXPECT_EQ(getText(vals.record, code), "ab");  // CHAR blanks trimmed for a table
    EXPECT_EQ(getText(vals.record, name), "");    // blanks only
    EXPECT_NEAR(getDouble(vals.record, big), 7000000.0, 1e-6);
    for (std::size_t i = 0; i < vals.nullFlags.size(); ++i)
      EXPECT_EQ(flag(vals, i), 7) << "flag " << i;

    // Filling the record with 0xEE shows which bytes the next read really writes; leftovers of row
    // 1 could pass for delivered values, and its zero bytes for cleared ones.
    std::vector<uint8_t> before(vals.record.size(), 0xEE);
    vals.record = before;
    ASSERT_TRUE(read(vals));
    EXPECT_NEAR(getDouble(vals.record, amount), -1.0, 1e-9);
    // Absent values: the bytes of their type cleared, nothing else.
    const std::size_t cleared[] = {hired, code, name};
    for (std::size_t at : cleared) {
      EXPECT_EQ(vals.record[at], 0) << "offset " << at;
      EXPECT_EQ(vals.record[at + 1], 0xEE) << "offset " << at;
    }
    // A null number, in contrast, is cleared over all eight bytes of its double and so reads as
    // 0.0.
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(vals.record[big + i], 0) << "BIG byte " << i;
    // ID and AMOUNT are present in row 2, so their flags keep the 7; the four null fields after
    // them get 1.
    EXPECT_EQ(flag(vals, 0), 7);
    EXPECT_EQ(flag(vals, 1), 7);
    for (std::size_t i = 2; i < 6; ++i)
      EXPECT_EQ(flag(vals, i), 1) << "flag " << i;
    EXPECT_FALSE(read(vals));
  }
}

TEST_F(ReadingTest, MemoValuesComeBackWholeUntilReadingEnds) {
  HostTable& notes = open("SCOTT.NOTES");
  ASSERT_EQ(notes.field("BODY")->fieldType, MemoField);
  choose(notes, {"NOTE_ID", "TITLE", "BODY"});
  SortEntry byId{const_cast<char*>("NOTE_ID"), const_cast<char*>("NOTES"), 1};
  SortList sort{&byId, 1};
  ASSERT_EQ(runQuery({&notes}, &sort), "");
  const uint16_t body = notes.offsetOf("BODY");
  // NOTE_ID equals the length of the note's text, and the sort on it brings the rows in this
  // order. The lengths include none at all, one below, at and above 2000, and one far larger.
  for (int size : {0, 1, 1999, 2000, 2001, 4500, 100000}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(read(notes));
    ASSERT_EQ(get32(notes.record, notes.offsetOf("NOTE_ID")), size);
    MemoReference reference;
    // The reference is copied out because it lies unaligned in the record; reading its members in
    // place through a normal pointer would not be portable.
    std::memcpy(&reference, notes.record.data() + body, sizeof reference);
    // A pointer that is neither null nor valid shows that the call itself sets the result, also
    // when there is no text to give.
    char* text = reinterpret_cast<char*>(1);
    // The reference is passed where it lies in the record: at an odd offset.
    ASSERT_EQ(SQLFetchPersistentMemoField(
                  notes.handle, reinterpret_cast<const MemoReference*>(notes.record.data() + body),
                  &text, nullptr),
              ResultOk);
    if (size == 0) {
      // An empty LONG is NULL: ten zero bytes, the flag, no text.
      EXPECT_EQ(flag(notes, 2), 1);
      for (int i = 0; i < 10; ++i)
        EXPECT_EQ(notes.record[body + i], 0);
      EXPECT_EQ(text, nullptr);
      continue;
    }
    EXPECT_EQ(reference.length, static_cast<uint32_t>(size));
    // Field numbers count the chosen fields from 1, so BODY, chosen third, is 3.
    EXPECT_EQ(reference.fieldNumber, 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(size));
    EXPECT_TRUE(text == memoText(static_cast<std::size_t>(size)));
    EXPECT_EQ(SQLFreePersistentMemoField(nullptr, &text, nullptr), ResultOk);
    EXPECT_EQ(text, nullptr);
  }
  EXPECT_FALSE(read(notes));

  // Everything in the folder except qln.ini is counted as a memo store, so another file left there
  // would upset the count.
  auto memoFiles = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      count += entry.path().filename() != "qln.ini" ? 1 : 0;
    return count;
  };
  // One store serves the whole field: six notes with text have been read, and there is still a
  // single file.
  EXPECT_EQ(memoFiles(), 1);
  MemoReference last;
  std::memcpy(&last, notes.record.data() + body, sizeof last);
  // Deleting the reading state also removes its store file. The handle's pointer is cleared by
  // hand, since the later fetch goes through the same handle and must find no state rather than a
  // freed one.
  Deleter()(notes.handle->readState);
  notes.handle->readState = nullptr;
  EXPECT_EQ(memoFiles(), 0);
  // A reference into a store that is gone gives no text.
  char* text = reinterpret_cast<char*>(1);
  EXPECT_EQ(SQLFetchPersistentMemoField(notes.handle, &last, &text, nullptr), ResultOk);
  EXPECT_EQ(text, nullptr);
}

TEST_F(ReadingTest, MemoReferencesThatNameNoStore) {
  HostTable& notes = open("SCOTT.NOTES");
  choose(notes, {"NOTE_ID", "BODY"});
  ASSERT_EQ(runQuery({&notes}), "");
  // The rows come unsorted, so the note without text may be met first. The loop stops at the first
  // row with a text, and the length check below catches running out of rows.
  while (read(notes) && get32(notes.record, notes.offsetOf("NOTE_ID")) == 0) {
  }
  MemoReference good;
  std::memcpy(&good, notes.record.data() + notes.offsetOf("BODY"), sizeof good);
  ASSERT_GT(good.length, 0u);
  // Only NOTE_ID and BODY are chosen here, so BODY is number 2 and even 3, valid in the test
  // above, names no store. Each such number gives success with a null text.
  for (uint16_t fieldNumber : {0, 1, 3, 65535}) {  // 1 is NOTE_ID: no store
    MemoReference bad = good;
    bad.fieldNumber = fieldNumber;
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(SQLFetchPersistentMemoField(notes.handle, &bad, &text, nullptr), ResultOk);
    EXPECT_EQ(text, nullptr) << fieldNumber;
  }
  char* text = reinterpret_cast<char*>(1);
  EXPECT_EQ(SQLFetchMemoField(nullptr, &text, nullptr), ResultOk);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(SQLFreeMemoField(&text, nullptr), ResultOk);
  EXPECT_EQ(SQLFreePersistentMemoField(nullptr, &text, nullptr), ResultOk);

  // Out of memory for the text: 2 and no text; every other pass gives the text and leaks
  // nothing.
  for (uint64_t n = 1;; ++n) {
    int64_t live = alloc_test::liveBlocks();
    alloc_test::failAt(n, alloc_test::FailMode::Persistent);
    text = reinterpret_cast<char*>(1);
    int32_t result = SQLFetchPersistentMemoField(notes.handle, &good, &text, nullptr);
    // Whether the failure was hit has to be asked before the reset, and the reset has to come
    // before the checks, so that nothing after the fetch runs with failing allocations.
    bool injected = alloc_test::failureInjected();
    alloc_test::reset();
    if (!injected) {
      EXPECT_EQ(result, ResultOk);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::strlen(text), good.length);
      SQLFreePersistentMemoField(nullptr, &text, nullptr);
      EXPECT_EQ(alloc_test::liveBlocks(), live);
      break;
    }
    EXPECT_EQ(result, ResultNoMemory);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(alloc_test::liveBlocks(), live);
  }
}

TEST_F(ReadingTest, RecordLimit) {
  struct {
    const char* setting;
    // Only a positive number below the row count shortens the reading: 3 gives 3 records, while 0,
    // a word and 20 all give the table's 14.
    int records;
  } cases[] = {{"3", 3}, {"0", 14}, {"many", 14}, {"20", 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // The limit is set before the table is opened and queried, so that each pass works under its
    // own setting.
    setRecordLimit(c.setting);
    HostTable& emp = open("SCOTT.EMP");
    choose(emp, {"EMPNO"});
    ASSERT_EQ(runQuery({&emp}), "");
    int records = 0;
    while (read(emp))
      ++records;
    EXPECT_EQ(records, c.records);
    EXPECT_FALSE(read(emp));
  }
}

TEST_F(ReadingTest, FlatAndRecurringReadsDeliverTheSameNextRow) {
  HostTable& emp = open("SCOTT.EMP");
  choose(emp, {"EMPNO"});
  SortEntry byNumber{const_cast<char*>("EMPNO"), const_cast<char*>("EMP"), 1};
  SortList sort{&byNumber, 1};
  ASSERT_EQ(runQuery({&emp}, &sort), "");
  ASSERT_TRUE(read(emp));
  EXPECT_EQ(get32(emp.record, emp.offsetOf("EMPNO")), 7369);
  EXPECT_EQ(emp.handle->readState->recurringCount, 1);
  int16_t delivered = 0;
  // A flat read shares the position of the recurring reads: it delivers 7499, the row after 7369,
  // and the next recurring read goes on with 7521.
  EXPECT_EQ(SQLReadFlatRecord(session, emp.handle, emp.record.data(), emp.nullFlags.data(), nullptr,
                              nullptr, &delivered, nullptr),
            ResultOk);
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(get32(emp.record, emp.offsetOf("EMPNO")), 7499);
  EXPECT_EQ(emp.handle->readState->recurringCount, 1);  // reset, then counted
  ASSERT_TRUE(read(emp));
  EXPECT_EQ(get32(emp.record, emp.offsetOf("EMPNO")), 7521);
  // Both kinds of read add to this count, two recurring and one flat, whereas recurringCount was
  // back at 1 after the flat read.
  EXPECT_EQ(emp.handle->readState->recordsRead, 3u);
}

TEST_F(ReadingTest, HandlesWithoutReadingStateAndTheRecordCount) {
  HostTable& emp = open("SCOTT.EMP");
  choose(emp, {"EMPNO"});
  uint32_t count = 0;
  // Without a reading state the answer is still success, with a count of 1.
  EXPECT_EQ(SQLNRecurringRecordsToRead(emp.handle, &count, nullptr), ResultOk);
  EXPECT_EQ(count, 1u);
  EXPECT_FALSE(read(emp));  // never queried
  // The 5 must be replaced: a null handle counts as nothing to read, reported as success with 0
  // delivered.
  int16_t delivered = 5;
  EXPECT_EQ(
      SQLReadFlatRecord(session, nullptr, nullptr, nullptr, nullptr, nullptr, &delivered, nullptr),
      ResultOk);
  EXPECT_EQ(delivered, 0);

  ASSERT_EQ(runQuery({&emp}), "");
  struct {
    // An estimate of 0 is answered as 1, so the host is never told to expect no records; others
    // come back unchanged, up to the largest 16-bit value.
    uint16_t estimate;
    uint32_t answer;
  } counts[] = {{0, 1}, {120, 120}, {65535, 65535}};
  for (const auto& c : counts) {
    emp.handle->readState->estimatedRows = c.estimate;
    count = 0;
    EXPECT_EQ(SQLNRecurringRecordsToRead(emp.handle, &count, nullptr), ResultOk);
    EXPECT_EQ(count, c.answer);
  }
  Deleter()(emp.handle->readState);
  emp.handle->readState = nullptr;
  EXPECT_FALSE(read(emp));  // reading ended
}

}  // namespace
}  // namespace xo::test
