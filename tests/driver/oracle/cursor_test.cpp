// The cursor against the scripted OCI: the calls it makes per batch, how queued columns
// become bindings and definitions, its own codes 1001 and 1019, and the bounds of its reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_oci.h"
#include "interface/allocator.h"
#include "interface/driver_api.h"
#include "oracle/cursor.h"

namespace {

using fake_oci::Fn;
using xo::OraCursor;

std::vector<fake_oci::Row> numberedRows(int count) {
  std::vector<fake_oci::Row> rows;
  for (int i = 1; i <= count; ++i)
    rows.push_back({"row " + std::to_string(i)});
  return rows;
}

// Each test starts with an empty fake and a zeroed logon area. A test announces the OCI functions
// it allows with SET_EXPECT, and a call to another one is reported in TearDown, so a missing
// announcement is a failure even when the results are right.
class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_oci::reset();
    std::memset(&logon, 0, sizeof logon);
  }
  void TearDown() override {
    // The message is built only when the check fails, so front() is not reached on an empty list.
    EXPECT_TRUE(fake_oci::unexpected().empty())
        << "first unexpected call: " << fake_oci::unexpected().front();
    xo::alloc_test::reset();
  }
  void openCursor() {
    SET_EXPECT(oopen);
    ASSERT_EQ(cursor.open(&logon), 0);
    CHECK_CALLED(oopen);
  }
  // For both fetch functions the fake records the rows asked for in number, not the rows
  // delivered. The sizes come back in call order.
  std::vector<long> fetchSizes() {
    std::vector<long> sizes;
    for (const auto& c : fake_oci::calls())
      if (c.fn == Fn::oexfet || c.fn == Fn::ofen)
        sizes.push_back(c.number);
    return sizes;
  }

  // Declared before the cursor, which keeps a pointer to it after open(), so that it is destroyed
  // later than the cursor.
  Lda_Def logon;
  OraCursor cursor;
};

TEST_F(CursorTest, NewCursorAnswersNoDataWithoutCallingOracle) {
  EXPECT_EQ(cursor.fetchNext(), 1403);
  EXPECT_EQ(cursor.returnCode(), 1403);
  EXPECT_TRUE(fake_oci::calls().empty());
}

// Batch boundaries: how many fetch calls a result of a given size takes, how many rows each
// asks for, and that every row comes out once, in order, before 1403.
struct BatchCase {
  // Names the case in the test's name, so it may hold only letters, digits and underscores.
  const char* label;
  int rows;
  bool arrayMode;
  std::vector<long> expectedFetchSizes;  // oexfet first, then each ofen
};

class CursorBatchTest : public CursorTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(CursorBatchTest, DeliversEveryRowInBatches) {
  const BatchCase& c = GetParam();
  openCursor();
  SET_EXPECT(oparse);
  SET_EXPECT(odefin);
  SET_EXPECT(oexfet);
  SET_EXPECT(ofen);
  fake_oci::queueResult(numberedRows(c.rows));
  cursor.setArrayMode(c.arrayMode ? 1 : 0);
  ASSERT_EQ(cursor.addColumn(1, 16, StringField, 1), 0);
  ASSERT_EQ(cursor.parse("select name from t", xo::ParseMode::Deferred), 0);
  ASSERT_EQ(cursor.executeAndFetch(), 0);
  EXPECT_EQ(cursor.binding(0).format().slotSize, 16u);
  for (int i = 1; i <= c.rows; ++i) {
    // executeAndFetch() has already brought the first batch, and fetchNext() steps through it,
    // calling ofen only when the batch is used up and the end has not been seen.
    ASSERT_EQ(cursor.fetchNext(), 0) << "row " << i;
    const char* value = nullptr;
    ASSERT_EQ(cursor.stringValue(1, &value), 1);
    EXPECT_EQ(std::string(value), "row " + std::to_string(i));
  }
  EXPECT_EQ(cursor.fetchNext(), 1403);
  // The end is remembered: asking again must repeat 1403 from the cursor itself, since another
  // ofen would go to a result that is already finished.
  std::size_t callsAtEnd = fake_oci::calls().size();
  EXPECT_EQ(cursor.fetchNext(), 1403);
  EXPECT_EQ(fake_oci::calls().size(), callsAtEnd) << "no Oracle call after the end";
  EXPECT_EQ(fetchSizes(), c.expectedFetchSizes);
  EXPECT_EQ(cursor.rowsTotal(), static_cast<uint32_t>(c.rows));
}

// A short batch shows the end, a full one does not. So 150 rows take a second fetch that brings
// nothing, while 151 rows end with the second fetch, which brings 1 row of the 150 asked for. Row
// by row, 3 rows take 4 fetches, the last one empty.
INSTANTIATE_TEST_SUITE_P(Batches, CursorBatchTest,
                         ::testing::Values(BatchCase{"empty", 0, true, {150}},
                                           BatchCase{"one_short_batch", 3, true, {150}},
                                           BatchCase{"exactly_150", 150, true, {150, 150}},
                                           BatchCase{"151", 151, true, {150, 150}},
                                           BatchCase{"301", 301, true, {150, 150, 150}},
                                           BatchCase{"row_by_row", 3, false, {1, 1, 1, 1}},
                                           BatchCase{"row_by_row_empty", 0, false, {1}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CursorTest, RequestsQueuedOutOfOrderBindByPosition) {
  openCursor();
  SET_EXPECT(oparse);
  SET_EXPECT(odefin);
  // Requests only wait in the queue until parse() succeeds and turns them into bindings, where the
  // position, not the order of queueing, gives the index: position 3 is queued first and ends at
  // index 2.
  ASSERT_EQ(cursor.addColumn(3, 30, StringField, 1), 0);
  ASSERT_EQ(cursor.addColumn(1, 10, StringField, 1), 0);
  ASSERT_EQ(cursor.addColumn(2, 20, Int32Field, 2), 0);
  EXPECT_EQ(cursor.queuedRequests(), 3);
  ASSERT_EQ(cursor.parse("select a, b, c from t", xo::ParseMode::Deferred), 0);
  EXPECT_EQ(cursor.queuedRequests(), 0);
  ASSERT_EQ(cursor.columnCount(), 3);
  const uint16_t positions[] = {1, 2, 3};
  const uint16_t widths[] = {10, 20, 30};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cursor.binding(i).position, positions[i]);
    EXPECT_EQ(cursor.binding(i).width, widths[i]);
  }
  // Defined in index order, each as its host type says.
  auto defines = fake_oci::callsOf(Fn::odefin);
  ASSERT_EQ(defines.size(), 3u);
  EXPECT_EQ(defines[0].number, 1);
  EXPECT_EQ(defines[0].length, 10);
  EXPECT_EQ(defines[1].number, 2);
  EXPECT_EQ(defines[1].type, OCI7_EXT_INTEGER);
  // The binding keeps the requested width of 20, but a 32-bit integer is defined with its own size
  // of 4.
  EXPECT_EQ(defines[1].length, 4);
  EXPECT_EQ(defines[2].number, 3);
  EXPECT_EQ(defines[2].length, 30);
}

// What Oracle is asked to deliver for each host type, and the slot the readers step by.
TEST_F(CursorTest, ColumnsAreDefinedAsTheirHostTypeSays) {
  struct Case {
    uint16_t hostType;
    uint16_t width;
    int16_t oracleType;
    long externalType;
    long length;
    uint32_t slot;
    bool longLength;
  };
  // The width counts only for StringField and for a host type the cursor does not know, here 77,
  // which is treated as a string. The other types have fixed sizes whatever the width of 9 says.
  // For MemoField the Oracle type picks the external type: 8 gives OCI7_EXT_LONG, 23 and 24 give
  // OCI7_EXT_LONGRAW.
  const Case cases[] = {
      {Int16Field, 9, 2, OCI7_EXT_INTEGER, 2, 2, false},
      {Int32Field, 9, 2, OCI7_EXT_INTEGER, 4, 4, false},
      {NumberField, 9, 2, OCI7_EXT_FLOAT, 8, 8, false},
      {DateField, 9, 12, OCI7_EXT_STRING, 23, 23, false},
      {DateTimeField, 9, 12, OCI7_EXT_STRING, 23, 23, false},
      {MemoField, 9, 8, OCI7_EXT_LONG, 2000, 2000, true},
      {MemoField, 9, 23, OCI7_EXT_LONGRAW, 2000, 2000, true},
      {MemoField, 9, 24, OCI7_EXT_LONGRAW, 2000, 2000, true},
      {StringField, 41, 1, OCI7_EXT_STRING, 41, 41, false},
      {77, 5, 1, OCI7_EXT_STRING, 5, 5, false},
  };
  openCursor();
  SET_EXPECT(oparse);
  SET_EXPECT(odefin);
  // Positions run from 1 without a gap, so the definition at index i belongs to cases[i].
  uint16_t position = 1;
  for (const Case& c : cases)
    cursor.addColumn(position++, c.width, c.hostType, c.oracleType);
  ASSERT_EQ(cursor.parse("select ...", xo::ParseMode::Deferred), 0);
  auto defines = fake_oci::callsOf(Fn::odefin);
  ASSERT_EQ(defines.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("host type " + std::to_string(cases[i].hostType));
    EXPECT_EQ(defines[i].type, cases[i].externalType);
    EXPECT_EQ(defines[i].length, cases[i].length);
    EXPECT_EQ(defines[i].hasLength, cases[i].longLength);
    EXPECT_EQ(cursor.binding(i).format().slotSize, cases[i].slot);
  }
}

// A cursor that is not open refuses work with its own code 1001 before it reaches Oracle, and it
// also writes the message text itself. A refused addColumn() leaves nothing in the queue.
TEST_F(CursorTest, ClosedCursorAnswersInvalidCursor) {
  EXPECT_EQ(cursor.addColumn(1, 10, StringField, 1), 1001);
  EXPECT_EQ(cursor.queuedRequests(), 0);
  EXPECT_EQ(cursor.parse("select 1 from dual", xo::ParseMode::Deferred), 1001);
  EXPECT_EQ(cursor.executeAndFetch(), 1001);
  EXPECT_EQ(cursor.openSecondaryArea(), nullptr);
  EXPECT_EQ(OraCursor::ifOpen(&cursor), nullptr);
  char message[255];
  EXPECT_EQ(cursor.errorText(message, sizeof message), 1);
  EXPECT_STREQ(message, "ORA-01001: invalid cursor");
  EXPECT_TRUE(fake_oci::calls().empty());
}

TEST_F(CursorTest, ErrorTextComesFromOracleOnceOpen) {
  openCursor();
  SET_EXPECT(oparse);
  SET_EXPECT(oerhms);
  // Scripts the next oparse to answer 942; later calls succeed again.
  fake_oci::failNext(Fn::oparse, 942);
  EXPECT_EQ(cursor.parse("select * from missing", xo::ParseMode::Deferred), 942);
  EXPECT_FALSE(cursor.parsed());
  char message[255];
  cursor.errorText(message, sizeof message);
  EXPECT_STREQ(message, "ORA-00942: fake message");
  auto calls = fake_oci::callsOf(Fn::oerhms);
  ASSERT_EQ(calls.size(), 1u);
  // The message is asked for with the logon area given to open(), not with one of the cursor's own
  // areas, and the caller's buffer size is passed on as the limit.
  EXPECT_EQ(calls[0].area, &logon);
  EXPECT_EQ(calls[0].length, 255);
}

TEST_F(CursorTest, FailedParseKeepsRequestsForTheNext) {
  openCursor();
  SET_EXPECT(oparse);
  SET_EXPECT(odefin);
  cursor.addColumn(2, 8, StringField, 1);
  cursor.addColumn(1, 8, StringField, 1);
  fake_oci::failNext(Fn::oparse, 900);
  EXPECT_EQ(cursor.parse("selec", xo::ParseMode::Deferred), 900);
  // The queue is emptied only after Oracle has accepted the statement, so the caller can parse a
  // corrected text without adding the columns again.
  EXPECT_EQ(cursor.queuedRequests(), 2);
  EXPECT_EQ(cursor.parse("select a, b from t", xo::ParseMode::Deferred), 0);
  EXPECT_EQ(cursor.columnCount(), 2);
}

TEST_F(CursorTest, FailedDefinitionShowsInTheReturnCode) {
  openCursor();
  SET_EXPECT(oparse);
  SET_EXPECT(odefin);
  cursor.addColumn(1, 8, StringField, 1);
  cursor.addColumn(2, 8, StringField, 1);
  fake_oci::failNext(Fn::odefin, 1007);
  // The parse itself went through; the code comes from the definitions, which parse() makes in the
  // same call.
  EXPECT_EQ(cursor.parse("select a from t", xo::ParseMode::Deferred), 1007);
  EXPECT_EQ(fake_oci::callCount(Fn::odefin), 1) << "definition stops at the first failure";
}

TEST_F(CursorTest, PositionOutsideTheRequestsFailsTheBinding) {
  openCursor();
  SET_EXPECT(oparse);
  cursor.addColumn(1, 8, StringField, 1);
  cursor.addColumn(5, 8, StringField, 1);
  // Two requests must fill positions 1 and 2, so position 5 has no place. Unlike a statement that
  // Oracle rejects, this drops the requests, and no column is defined, not even the valid first
  // one.
  EXPECT_EQ(cursor.parse("select a, b from t", xo::ParseMode::Deferred), 1019);
  EXPECT_EQ(cursor.columnCount(), 0);
  EXPECT_EQ(cursor.queuedRequests(), 0);
  CHECK_NOT_CALLED(odefin);
}

// A result of 0 means that there is no usable value: no current row, a column out of range, NULL
// or a truncated text. The third column is 5 wide, too narrow for its 13 characters.
TEST_F(CursorTest, StringValueBounds) {
  openCursor();
  SET_EXPECT(oparse);
  SET_EXPECT(odefin);
  SET_EXPECT(oexfet);
  fake_oci::queueResult({{"abc", std::nullopt, "much too long"}});
  cursor.addColumn(1, 8, StringField, 1);
  cursor.addColumn(2, 8, StringField, 1);
  cursor.addColumn(3, 5, StringField, 1);
  ASSERT_EQ(cursor.parse("select a, b, c from t", xo::ParseMode::Deferred), 0);
  ASSERT_EQ(cursor.executeAndFetch(), 0);
  const char* value = nullptr;
  // The batch is already in memory here, but only fetchNext() makes its first row current.
  EXPECT_EQ(cursor.stringValue(1, &value), 0) << "no row is current before fetchNext";
  ASSERT_EQ(cursor.fetchNext(), 0);
  EXPECT_EQ(cursor.stringValue(1, &value), 1);
  EXPECT_STREQ(value, "abc");
  EXPECT_EQ(cursor.stringValue(0, &value), 0) << "column 0";
  EXPECT_EQ(cursor.stringValue(4, &value), 0) << "beyond columnCount";
  EXPECT_EQ(cursor.stringValue(2, &value), 0) << "NULL";
  EXPECT_EQ(cursor.stringValue(3, &value), 0) << "truncated";
  // ofen is not announced in this test, so the end must be known from the short first batch alone.
  EXPECT_EQ(cursor.fetchNext(), 1403);
  EXPECT_EQ(cursor.stringValue(1, &value), 0) << "past the last row";
}

TEST_F(CursorTest, FetchErrorIsReturnedUnchanged) {
  openCursor();
  SET_EXPECT(oparse);
  SET_EXPECT(odefin);
  SET_EXPECT(oexfet);
  SET_EXPECT(ofen);
  fake_oci::queueResult(numberedRows(200));
  cursor.addColumn(1, 16, StringField, 1);
  ASSERT_EQ(cursor.parse("select name from t", xo::ParseMode::Deferred), 0);
  ASSERT_EQ(cursor.executeAndFetch(), 0);
  for (int i = 0; i < 150; ++i)
    ASSERT_EQ(cursor.fetchNext(), 0);
  // Armed only after 150 rows are out, so that it hits the ofen needed for row 151. The error must
  // not be turned into 1403, or a broken fetch would look like the end of the result.
  fake_oci::failNext(Fn::ofen, 1013);
  EXPECT_EQ(cursor.fetchNext(), 1013);
  EXPECT_EQ(cursor.returnCode(), 1013);
}

TEST_F(CursorTest, OpenFailingOnTheSecondAreaLeavesTheCursorClosed) {
  SET_EXPECT(oopen);
  // Scripted answers for one function queue up and are used in call order: the first goes to the
  // primary area, the second to the secondary one.
  fake_oci::failNext(Fn::oopen, 0);  // primary opens
  fake_oci::failNext(Fn::oopen, 1000);
  // The first scripted entry "fails" with code 0, which the area reports as success.
  EXPECT_EQ(cursor.open(&logon), 1000);
  EXPECT_FALSE(cursor.isOpen());
  EXPECT_EQ(cursor.open(&logon), 0);
  EXPECT_TRUE(cursor.isOpen());
  auto opens = fake_oci::callsOf(Fn::oopen);
  // Two calls belong to the failed open and two to the one that succeeded.
  ASSERT_EQ(opens.size(), 4u);
  EXPECT_EQ(opens[2].area, &cursor.primaryArea()) << "a later open tries both areas again";
  EXPECT_EQ(opens[3].area, &cursor.secondaryArea());
}

TEST_F(CursorTest, CloseStopsAtTheFirstFailure) {
  openCursor();
  SET_EXPECT(oclose);
  fake_oci::failNext(Fn::oclose, 1001);
  EXPECT_EQ(cursor.close(), 1001);
  // The cursor counts as open until both areas are closed, so a failed close can be tried again;
  // the second area is not touched after the first one failed.
  EXPECT_TRUE(cursor.isOpen());
  EXPECT_EQ(fake_oci::callCount(Fn::oclose), 1);
  EXPECT_EQ(cursor.close(), 0);
  EXPECT_FALSE(cursor.isOpen());
}

// Every allocation of queueing and binding three columns fails in turn: each pass ends in
// success or 1019, never anything else, and nothing is left allocated.
TEST_F(CursorTest, AllocationFailureGivesOutOfMemory) {
  SET_EXPECT(oopen);
  SET_EXPECT(oparse);
  SET_EXPECT(odefin);
  std::int64_t before = xo::alloc_test::liveBlocks();
  bool injected = true;
  // Goes on until a pass ends with no failure injected, which means that n has passed the last
  // allocation. No fixed count is needed, so the test still covers the whole path when the number
  // of allocations changes.
  for (std::uint64_t n = 1; injected; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    {
      // Lives in its own block, so that it is destroyed, and its memory released, before the live
      // blocks are compared.
      OraCursor c;
      ASSERT_EQ(c.open(&logon), 0);
      // Armed after open(), so that n counts only the allocations of queueing and binding.
      xo::alloc_test::failAt(n, xo::alloc_test::FailMode::Transient);
      uint16_t code = 0;
      // Out of order, so that the sorting into positions is covered too; the third column is a
      // memo.
      for (uint16_t position : {2, 1, 3}) {
        code = c.addColumn(position, 10, position == 3 ? MemoField : StringField, 8);
        if (code != 0)
          break;
      }
      if (code == 0) {
        code = c.parse("select a, b, c from t", xo::ParseMode::Deferred);
        if (code == 1019) {
          EXPECT_EQ(c.columnCount(), 0) << "no bindings after a failed build";
        }
      } else {
        // A request that cannot be queued must leave its code in the cursor as well as return it.
        EXPECT_EQ(c.returnCode(), 1019);
      }
      // Read before reset(), which clears the record of the injection.
      injected = xo::alloc_test::failureInjected();
      EXPECT_EQ(code, injected ? 1019 : 0);
      xo::alloc_test::reset();
    }
    EXPECT_EQ(xo::alloc_test::liveBlocks(), before) << "leak";
  }
}

}  // namespace
