// Describing tables, views and synonyms through the loaded module against the stand-in: the
// type mapping of every Oracle type, offsets and sizes, the date modes, synonyms, objects the
// user may not see, names the driver refuses, and the index entries that follow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "describe_fixture.h"
#include "ociw32_faults.h"
#ifndef _WIN32
#include "winapi_trace.h"
#endif

namespace {

using xo::e2e::DescribeFixture;
using xo::e2e::Description;
using xo::e2e::Field;

// Compared as a whole string, so it has to match the driver's wording letter for letter.
constexpr const char* NoPermission = "You do not permission to view the selected object.";

const char* AsSystem = R"(
CREATE USER SCOTT IDENTIFIED BY tiger;
GRANT CONNECT, RESOURCE TO SCOTT;
CREATE USER SALES IDENTIFIED BY sales;
GRANT CONNECT, RESOURCE TO SALES;
)";

// The order of the KINDS columns is fixed by the first test, which compares them by position; a
// new column needs a row at the same place there.
const char* AsScott = R"(
CREATE TABLE KINDS (V255 VARCHAR2(255), V256 VARCHAR2(256), V2000 VARCHAR2(2000),
  C10 CHAR(10), N9 NUMBER(9), N12 NUMBER(12), N73 NUMBER(7,3), N5M2 NUMBER(5,-2), NUM NUMBER,
  F FLOAT, D DATE, L LONG, R RAW(16), RID ROWID);
CREATE TABLE LONGRAWS (K NUMBER(4), B LONG RAW);
CREATE TABLE EMP (EMPNO NUMBER(4), ENAME VARCHAR2(10), HIREDATE DATE);
CREATE VIEW EMP_NAMES AS SELECT ENAME FROM EMP;
CREATE SYNONYM EMPS FOR EMP;
)";

// SALES.EMP shares its name with SCOTT's table but has five columns instead of three, so a mix-up
// shows in the count. SECRET exists without a grant, for the refusal test.
const char* AsSales = R"(
CREATE TABLE EMP (A NUMBER, B NUMBER, C NUMBER, D NUMBER, E NUMBER);
CREATE TABLE SECRET (X NUMBER);
GRANT SELECT ON EMP TO SCOTT;
)";

class DescribeTest : public DescribeFixture {
 protected:
  // SALES is filled here because createDatabase runs scripts only as SYSTEM and SCOTT. The suite
  // shares the result, so tests must leave the schema as they find it.
  static void SetUpTestSuite() {
    createDatabase(AsSystem, AsScott);
    ASSERT_EQ(database().run("SALES", "sales", AsSales), "");
    ASSERT_EQ(database().runAsSystem("CREATE PUBLIC SYNONYM PUBLIC_EMP FOR SCOTT.EMP;"), "");
  }
  static void TearDownTestSuite() { dropDatabase(); }

  // The default of 0 is not the same as no preference: open then passes query options with date
  // mode 0, while an empty value passes none.
  Description describeTable(const std::string& name, std::optional<int16_t> dateMode = 0) {
    return describe(open(name, Table, dateMode));
  }
};

std::vector<std::string> namesOf(const Description& d) {
  std::vector<std::string> names;
  for (const Field& f : d.fields)
    names.push_back(f.name);
  return names;
}

TEST_F(DescribeTest, EveryOracleTypeMapsToItsHostField) {
  Description d = describeTable("SCOTT.KINDS");
  ASSERT_EQ(d.result, ResultOk) << d.errorText;
  EXPECT_EQ(d.kind, Table);
  EXPECT_EQ(d.tableName, "KINDS");
  // The pairs sit at the borders of the mapping. VARCHAR2(255) is still a string, one byte longer
  // for its terminator, and VARCHAR2(256) is a memo. NUMBER(9) fits a 32-bit integer and
  // NUMBER(12) does not. A negative scale still gives an integer with 0 decimals, while 127
  // appears for NUMBER(12), plain NUMBER and FLOAT.
  const struct {
    const char* name;
    uint16_t fieldType;
    int fieldLength;  // -1: 4 x size + 17
    int16_t oracleType;
    int size;  // -1: as described, not checked here
    uint16_t decimals;
  } expected[] = {
      {"V255", StringField, 256, 1, 255, 0}, {"V256", MemoField, 10, 1, 10, 0},
      {"V2000", MemoField, 10, 1, 10, 0},    {"C10", StringField, 11, 96, 10, 0},
      {"N9", Int32Field, 4, 2, -1, 0},       {"N12", NumberField, 8, 2, -1, 127},
      {"N73", NumberField, 8, 2, -1, 3},     {"N5M2", Int32Field, 4, 2, -1, 0},
      {"NUM", NumberField, 8, 2, -1, 127},   {"F", NumberField, 8, 2, -1, 127},
      {"D", DateField, 4, 12, -1, 0},        {"L", MemoField, 10, 8, 10, 0},
      {"R", MemoField, 10, 23, 10, 0},       {"RID", StringField, -1, 11, -1, 0},
  };
  ASSERT_EQ(d.fields.size(), std::size(expected));
  uint32_t offset = 0;
  for (size_t i = 0; i < d.fields.size(); ++i) {
    const Field& f = d.fields[i];
    const auto& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(f.name, e.name);
    EXPECT_EQ(f.fieldType, e.fieldType);
    // The length of the ROWID text follows from the size that was described: a size of 6 would
    // give 4 x 6 + 17 = 41.
    EXPECT_EQ(f.fieldLength, e.fieldLength >= 0 ? e.fieldLength : 4 * f.size + 17);
    EXPECT_EQ(f.oracleType, e.oracleType);
    if (e.size >= 0) {
      EXPECT_EQ(f.size, e.size);
    }
    EXPECT_EQ(f.decimals, e.decimals);
    // Offsets add up described sizes, not field lengths: V255 takes 255 and not 256, so V256
    // starts at 255, V2000 at 265 and C10 at 275.
    EXPECT_EQ(f.offset, offset) << "the total of the sizes before it";
    EXPECT_EQ(f.reserved8, 0u);
    EXPECT_EQ(f.reserved12, 0);
    EXPECT_EQ(f.reserved14, 1);
    offset += f.size;
  }
  EXPECT_EQ(d.totalSize, offset);

  // LONG RAW has a table of its own because Oracle allows only one LONG or LONG RAW column per
  // table, and KINDS already has a LONG.
  Description raws = describeTable("SCOTT.LONGRAWS");
  ASSERT_EQ(raws.result, ResultOk) << raws.errorText;
  ASSERT_EQ(raws.fields.size(), 2u);
  EXPECT_EQ(raws.fields[1].fieldType, MemoField);
  EXPECT_EQ(raws.fields[1].oracleType, 24);
  EXPECT_EQ(raws.fields[1].size, 10);
}

TEST_F(DescribeTest, DateColumnsFollowTheHandlesDateMode) {
  const struct {
    std::optional<int16_t> mode;
    uint16_t fieldType;
    uint16_t fieldLength;
  } cases[] = {
      {std::nullopt, DateField, 4},
      {AsDate, DateField, 4},
      {AsString, StringField, 23},
      {AsDateTime, DateTimeField, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode ? std::to_string(*c.mode) : "no preference");
    Description d = describeTable("SCOTT.EMP", c.mode);
    ASSERT_EQ(d.result, ResultOk) << d.errorText;
    ASSERT_EQ(d.fields.size(), 3u);
    const Field& date = d.fields[2];
    EXPECT_EQ(date.fieldType, c.fieldType);
    EXPECT_EQ(date.fieldLength, c.fieldLength);
    EXPECT_EQ(date.size, 7) << "the described size in every mode";
  }
}

// A synonym is counted through its target; SALES.EMP, a different table of the same name that
// SCOTT may also read, must not add its columns.
TEST_F(DescribeTest, SynonymsAndViewsAreDescribedThroughTheirTargets) {
  const std::vector<std::string> empColumns = {"EMPNO", "ENAME", "HIREDATE"};
  for (const char* name : {"SCOTT.EMPS", "PUBLIC.PUBLIC_EMP", "SCOTT.EMP"}) {
    Description d = describeTable(name);
    ASSERT_EQ(d.result, ResultOk) << name << ": " << d.errorText;
    EXPECT_EQ(namesOf(d), empColumns) << name;
  }
  // The columns come from the target, but the description keeps the synonym's own name.
  EXPECT_EQ(describeTable("PUBLIC.PUBLIC_EMP").tableName, "PUBLIC_EMP");
  Description view = describeTable("SCOTT.EMP_NAMES");
  ASSERT_EQ(view.result, ResultOk) << view.errorText;
  EXPECT_EQ(namesOf(view), std::vector<std::string>{"ENAME"});
  // This proves that SCOTT really can read the other EMP, so its columns would have been there to
  // be added by mistake.
  Description other = describeTable("SALES.EMP");
  ASSERT_EQ(other.result, ResultOk) << other.errorText;
  EXPECT_EQ(other.fields.size(), 5u);
}

// Each row: a name the host may pass, the result, and the message (null: errorText untouched).
TEST_F(DescribeTest, ObjectsThatCannotBeDescribed) {
  // The two names with quote characters are looked up as they stand and answered like a table that
  // does not exist.
  const struct {
    const char* name;
    int32_t result;
    const char* message;
  } cases[] = {
      {"SALES.SECRET", ResultError, NoPermission},  // exists, not granted
      {"SCOTT.NO_SUCH_TABLE", ResultError, NoPermission},
      {"EMP", ResultRejected, nullptr},  // no owner part
      {"SCOTT.EMP' OR 'A' = 'A", ResultError, NoPermission},
      {"SCOTT.EMP\" WHERE 1 = 1 --", ResultError, NoPermission},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening succeeds for all of these names, which open itself checks; the refusal comes only
    // with the description.
    Description d = describeTable(c.name);
    EXPECT_EQ(d.result, c.result);
    EXPECT_FALSE(d.hasRecord);
    // The error buffer starts out zeroed, so an empty text means that the driver wrote no message.
    EXPECT_EQ(d.errorText, c.message != nullptr ? c.message : "");
  }
}

TEST_F(DescribeTest, IndexEntriesSkipMemoFields) {
  DataFileHandle* handle = open("SCOTT.KINDS", Table, AsDate);
  DataFileInfo* info = nullptr;
  // The record is kept because the index call below takes it as input; this test therefore
  // releases it at the end.
  Description d = describe(handle, &info);
  ASSERT_EQ(d.result, ResultOk) << d.errorText;
  // For KINDS these are the positions 0, 3 to 10 and 13; the memos at 1, 2, 11 and 12 are left
  // out. Each remaining field gets one entry with itself as the only key.
  std::vector<uint16_t> expected;
  for (size_t i = 0; i < d.fields.size(); ++i) {
    if (d.fields[i].fieldType != MemoField)
      expected.push_back(static_cast<uint16_t>(i));
  }
  DataFileIndexInfo* indexInfo = nullptr;
  ASSERT_EQ(api().SQLFetchDataFileIndexInfo(handle, info, &indexInfo, nullptr), ResultOk);
  ASSERT_NE(indexInfo, nullptr);
  std::vector<uint16_t> keys;
  IndexEntry* entries = indexInfo->entries;
  for (uint16_t i = 0; i < indexInfo->entryCount; ++i) {
    EXPECT_EQ(entries[i].keyFieldCount, 1);
    const uint16_t* keyFields = entries[i].keyFields;
    keys.push_back(keyFields[0]);
  }
  EXPECT_EQ(keys, expected);
  DataFileIndexInfo* kept = indexInfo;
  EXPECT_EQ(api().SQLFreeDataFileIndexInfo(&indexInfo, nullptr), ResultOk);
  // Unlike SQLFreeDataFileInfo, this call does not clear the pointer. It is only compared here and
  // must not be followed any more.
  EXPECT_EQ(indexInfo, kept) << "the host's pointer is left as it was";
  EXPECT_EQ(api().SQLFreeDataFileInfo(&info, nullptr), ResultOk);
  EXPECT_EQ(info, nullptr);
}

// Each row: the call the server fails (by function and count from the start of the
// description) and what the description answers. Codes 942 and 1036 stand for any refusal.
TEST_F(DescribeTest, ServerFailuresGiveTheirResultAndMessage) {
  const struct {
    const char* function;
    unsigned nth;
    int32_t result;
    const char* messageStart;  // "": errorText untouched
  } cases[] = {
      {"oparse", 1, ResultRejected, ""},  // the object-type lookup
      {"odefin", 1, ResultRejected, ""},
      {"oexec", 1, ResultRejected, ""},
      {"ofetch", 1, ResultOk, ""},              // no type: counted as a table
      {"oexfet", 1, ResultError, "ORA-00942"},  // the column count
      {"oparse", 3, ResultError, "ORA-00942"},  // the describe query
      {"odescr", 2, ResultFailed, ""},          // a column describe
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " #" + std::to_string(c.nth));
    // The handle is opened before the fault counters are reset, so nth counts only calls made by
    // the description.
    DataFileHandle* handle = open("SCOTT.EMP", Table, AsDate);
    ociw32_fault_reset();
    // The second letter picks the code: odefin and odescr fail with 1036, the other functions with
    // 942.
    ASSERT_EQ(ociw32_fault_fail_call(c.function, c.nth, c.function[1] == 'd' ? 1036 : 942, 0), 0);
    Description d = describe(handle);
    // Faults are switched off before the checks, so that closing and logging off in TearDown are
    // not hit.
    ociw32_fault_reset();
    EXPECT_EQ(d.result, c.result);
    EXPECT_EQ(d.hasRecord, c.result == ResultOk);
    EXPECT_EQ(d.errorText.substr(0, std::strlen(c.messageStart)), c.messageStart) << d.errorText;
    // An empty start matches every text in the comparison above, so an untouched message needs
    // this check of its own.
    if (c.messageStart[0] == '\0') {
      EXPECT_EQ(d.errorText, "");
    }
  }
}

#ifndef _WIN32
// The hourglass goes up for the whole description and the previous cursor comes back on every
// way out, early ones included.
TEST_F(DescribeTest, TheWaitCursorIsUpWhileDescribing) {
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  // The three names leave by different ways: a full description, a rejection for the missing owner
  // and an error for the missing grant.
  for (const char* name : {"SCOTT.EMP", "EMP", "SALES.SECRET"}) {
    SCOPED_TRACE(name);
    DataFileHandle* handle = open(name, Table, AsDate);
    HCURSOR before = GetCursor();
    // Cleared only after the open, so that the history holds nothing but the description's own
    // changes.
    winapi::clearCursorHistory();
    describe(handle);
    const std::vector<HCURSOR> history = winapi::cursorHistory();
    // Exactly two changes are allowed, up and back. This stops the test before the entries below
    // are read from a shorter history.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0], wait);
    EXPECT_EQ(history[1], before);
  }
}
#endif

}  // namespace
