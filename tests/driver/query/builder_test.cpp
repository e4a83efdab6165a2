// What the builder leaves besides the texts: the reading states with their field maps and
// memo stores, the table flags, the column requests, and what a failed build leaves behind
// (memory running out at any allocation, texts past the 16-bit limit).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builder_fixture.h"
#include "driver_resources.h"
#include "interface/allocator.h"
#include "handle/memo_store.h"
#include "test_env.h"

namespace xo {
namespace {

namespace fs = std::filesystem;

// Every test of a full build uses this request. EMPNO is neither in the record nor extra, so it
// shows up in the join but not in the select list. DEPTNO and DNAME are in both buffers and are
// selected twice, which makes eight columns from six fields. The record offsets follow the
// lengths: 21 for the string, 10 for the memo, then the date at 31.
const std::vector<std::string> TwoTablesWithMemo = {
    "table S.EMP",
    "field EMPNO int32",
    "field ENAME string record 0",
    "field NOTES memo record 21",
    "field HIREDATE date record 31",
    "table S.DEPT",
    "field DEPTNO int32 record 0 extra 0",
    "field REMARK memo record 4",
    "field DNAME string record 14 extra 4 size 14",
    "link 1 2 type 4 pairs EMPNO=DEPTNO",
    "condition string include ENAME EMP",
    "value QUILLON_STARTWITHS",
    "sort desc ENAME EMP",
};

class BuilderTest : public ::testing::Test {
 protected:
  // Points TMP at the test's own folder, so the memo files land where temporaryFiles counts them.
  BuilderTest() : tmp("TMP", resources.temporaryFolder().str()) {}

  std::size_t temporaryFiles() const {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(resources.temporaryFolder().path())) {
      // Matches names that begin with "mem"; rfind with position 0 looks at the start only.
      if (entry.path().filename().string().rfind("mem", 0) == 0)
        ++count;
    }
    return count;
  }

  // Must stay above tmp: members are constructed in the order of declaration, and tmp takes its
  // value from resources.
  DriverResources resources;
  test::ScopedEnv tmp;
};

// Stands in for the receiver of column requests and keeps the calls in order, so that the order is
// compared as well as the values.
struct RecordedColumns : ColumnRequests {
  void addColumn(uint16_t position, uint16_t width, uint16_t hostType,
                 uint16_t oracleType) noexcept override {
    calls.push_back({position, width, hostType, oracleType});
  }
  std::vector<std::vector<uint16_t>> calls;
};

// The expected numbers are, in order, the column, field number, buffer offset, width, host type
// and Oracle type. Columns count from 1 through the whole select list, field numbers from 1 within
// each table. Comparing one vector shows all six values at once on a mismatch.
void expectEntry(const FieldMapEntry& e, std::vector<uint16_t> expected) {
  EXPECT_EQ((std::vector<uint16_t>{e.column, e.fieldNumber, e.bufferOffset, e.width, e.hostType,
                                   e.oracleType}),
            expected);
}

TEST_F(BuilderTest, ReadStatesMapEverySelectedColumnToItsBuffer) {
  RequestFixture request;
  ASSERT_EQ(request.parse(TwoTablesWithMemo), "");
  BuiltQuery built;
  // Kept in a variable because requestColumns later reads the same request, after the build has
  // filled its states.
  BuildRequest build = request.buildRequest(false, true);
  ASSERT_EQ(BuildQuery(build, built, nullptr, nullptr), ResultOk);
  EXPECT_TRUE(built.selectsMemo);
  EXPECT_STREQ(built.statement.text(),
               "SELECT EMP.\"ENAME\", EMP.\"NOTES\", EMP.\"HIREDATE\", DEPT.\"DEPTNO\", "
               "DEPT.\"REMARK\", DEPT.\"DNAME\", \"DEPT\".\"DEPTNO\", \"DEPT\".\"DNAME\" "
               "FROM \"S\".\"EMP\" EMP, \"S\".\"DEPT\" DEPT WHERE EMP.\"EMPNO\" = "
               "DEPT.\"DEPTNO\"(+) AND EMP.\"ENAME\" LIKE 'S%' ORDER BY EMP.\"ENAME\" DESC");

  EXPECT_EQ(request.isFirst(1), 1);
  EXPECT_EQ(request.isLast(1), 0);
  EXPECT_EQ(request.isFirst(2), 0);
  EXPECT_EQ(request.isLast(2), 1);

  const ReadState* emp = request.readState(1);
  ASSERT_NE(emp, nullptr);
  EXPECT_EQ(emp->tableFieldCount, 4);
  ASSERT_EQ(emp->fieldMapCount, 3);
  // ENAME is column 1 but field 2, since the unselected EMPNO still counts in the table's
  // description.
  expectEntry(emp->fieldMap[0], {1, 2, 0, 21, StringField, 1});
  expectEntry(emp->fieldMap[1], {2, 3, 21, 10, MemoField, 8});
  expectEntry(emp->fieldMap[2], {3, 4, 31, 4, DateField, 12});
  EXPECT_EQ(emp->extraMapCount, 0);
  ASSERT_NE(emp->memoStores, nullptr);
  // The stores run parallel to the field map, so only index 1, the place of NOTES, holds one.
  EXPECT_EQ(emp->memoStores[0], nullptr);
  ASSERT_NE(emp->memoStores[1], nullptr);
  EXPECT_TRUE(emp->memoStores[1]->hasFile());
  EXPECT_EQ(emp->memoStores[2], nullptr);
  EXPECT_EQ(emp->lookupColumn, nullptr);
  EXPECT_EQ(emp->keyField, nullptr);
  EXPECT_EQ(emp->recordsRead, 0u);
  EXPECT_EQ(emp->maxRecords, 0u);
  EXPECT_EQ(emp->estimatedRows, 0);

  const ReadState* dept = request.readState(2);
  ASSERT_NE(dept, nullptr);
  ASSERT_EQ(dept->fieldMapCount, 3);
  // The second table goes on with column 4, after the three of EMP, while its field numbers start
  // again at 1.
  expectEntry(dept->fieldMap[0], {4, 1, 0, 4, Int32Field, 2});
  expectEntry(dept->fieldMap[1], {5, 2, 4, 10, MemoField, 8});
  expectEntry(dept->fieldMap[2], {6, 3, 14, 21, StringField, 1});
  ASSERT_EQ(dept->extraMapCount, 2);
  // Extra items take size + 1 as their width and come after every record item.
  expectEntry(dept->extraMap[0], {7, 1, 0, 23, Int32Field, 2});
  expectEntry(dept->extraMap[1], {8, 3, 4, 15, StringField, 1});
  // One file for each of the two memo columns, NOTES and REMARK.
  EXPECT_EQ(temporaryFiles(), 2u);

  RecordedColumns columns;
  requestColumns(build, columns);
  // Each call carries the column, width, host type and Oracle type from the maps above, with the
  // record columns of a table before its extra ones.
  EXPECT_EQ(columns.calls, (std::vector<std::vector<uint16_t>>{{1, 21, StringField, 1},
                                                               {2, 10, MemoField, 8},
                                                               {3, 4, DateField, 12},
                                                               {4, 4, Int32Field, 2},
                                                               {5, 10, MemoField, 8},
                                                               {6, 21, StringField, 1},
                                                               {7, 23, Int32Field, 2},
                                                               {8, 15, StringField, 1}}));

  request.releaseStates();
  EXPECT_EQ(temporaryFiles(), 0u) << "ending reading deletes the memo files";
}

// The field maps are as long as in a compact build, but no memo store is made and so no file
// appears.
TEST_F(BuilderTest, DisplayBuildsGiveStatesWithoutMemoStoresAndTheKeywordTexts) {
  RequestFixture request;
  ASSERT_EQ(request.parse(TwoTablesWithMemo), "");
  BuiltQuery built;
  SQLQuery query{};
  ASSERT_EQ(BuildQuery(request.buildRequest(true), built, &query, nullptr), ResultOk);
  ASSERT_NE(request.readState(1), nullptr);
  EXPECT_EQ(request.readState(1)->memoStores, nullptr);
  EXPECT_EQ(request.readState(1)->fieldMapCount, 3);
  EXPECT_EQ(temporaryFiles(), 0u);
  EXPECT_STREQ(static_cast<const char*>(query.selectKeyword), "SELECT \r\n    ");
  EXPECT_STREQ(static_cast<const char*>(query.fromKeyword), "\r\nFROM\r\n    ");
  EXPECT_STREQ(static_cast<const char*>(query.whereKeyword), "\r\nWHERE\r\n    ");
  EXPECT_STREQ(static_cast<const char*>(query.orderByKeyword), "\r\nORDER BY\r\n    ");
  EXPECT_STREQ(static_cast<const char*>(query.orderByList), "EMP.\"ENAME\" DESC");
  releaseQueryTexts(&query);
  // Releasing also clears the pointers, so the record holds no stale texts afterwards.
  EXPECT_EQ(static_cast<const char*>(query.selectKeyword), nullptr);
  EXPECT_EQ(static_cast<const char*>(query.orderByList), nullptr);
}

TEST_F(BuilderTest, ANewBuildReplacesTheOldStates) {
  RequestFixture request;
  ASSERT_EQ(request.parse(TwoTablesWithMemo), "");
  // Counted after parsing, so that only what the builds leave behind makes a difference.
  const int64_t before = alloc_test::liveBlocks();
  {
    // The inner scope ends the BuiltQuery before the count, which leaves the states as the only
    // thing kept.
    BuiltQuery built;
    ASSERT_EQ(BuildQuery(request.buildRequest(false, true), built, nullptr, nullptr), ResultOk);
  }
  const int64_t afterFirst = alloc_test::liveBlocks();
  ReadState* first = request.readState(1);
  {
    BuiltQuery built;
    ASSERT_EQ(BuildQuery(request.buildRequest(false, true), built, nullptr, nullptr), ResultOk);
  }
  EXPECT_NE(request.readState(1), nullptr);
  // A new state may get the address of the old one, so the pointers prove nothing. The equal block
  // count does: states left over from the first build would raise it.
  EXPECT_EQ(alloc_test::liveBlocks(), afterFirst) << "the first build's states are gone";
  EXPECT_EQ(temporaryFiles(), 2u);
  (void)first;
  request.releaseStates();
  EXPECT_EQ(alloc_test::liveBlocks(), before);
}

// Repeats the build with the first, second, third and further allocations failing, in compact and
// display form and in both failure modes. Each pass must either succeed completely or return
// ResultNoMemory with nothing left allocated.
TEST_F(BuilderTest, RunningOutOfMemoryAnywhereGivesTwoAndLeavesNothing) {
  for (bool display : {false, true}) {
    for (alloc_test::FailMode mode :
         {alloc_test::FailMode::Transient, alloc_test::FailMode::Persistent}) {
      // There is no upper limit here; the loop ends at the first pass whose build finishes before
      // reaching allocation n.
      for (uint64_t n = 1;; ++n) {
        RequestFixture request;
        ASSERT_EQ(request.parse(TwoTablesWithMemo), "");
        const int64_t before = alloc_test::liveBlocks();
        SQLQuery query{};
        int32_t result;
        bool injected;
        {
          BuiltQuery built;
          // Armed only after the fixture is parsed, so the failure hits the build and not the
          // setup.
          alloc_test::failAt(n, mode);
          // Memo stores are requested in the compact passes only, so both kinds of build are
          // covered without a third loop.
          result = BuildQuery(request.buildRequest(display, !display), built,
                              display ? &query : nullptr, nullptr);
          // Read before the reset, which must come ahead of the checks so that they do not run
          // with failing allocations.
          injected = alloc_test::failureInjected();
          alloc_test::reset();
          // A build may report success although an allocation failed on the way, and then its
          // statement must still be complete.
          if (result == ResultOk && !display) {
            EXPECT_STREQ(built.statement.text(),
                         "SELECT EMP.\"ENAME\", EMP.\"NOTES\", EMP.\"HIREDATE\", DEPT.\"DEPTNO\", "
                         "DEPT.\"REMARK\", DEPT.\"DNAME\", \"DEPT\".\"DEPTNO\", \"DEPT\".\"DNAME\" "
                         "FROM \"S\".\"EMP\" EMP, \"S\".\"DEPT\" DEPT WHERE EMP.\"EMPNO\" = "
                         "DEPT.\"DEPTNO\"(+) AND EMP.\"ENAME\" LIKE 'S%' ORDER BY EMP.\"ENAME\" "
                         "DESC");
          }
        }
        if (result == ResultOk) {
          EXPECT_NE(request.readState(2), nullptr);
        } else {
          ASSERT_EQ(result, ResultNoMemory) << "pass " << n;
          // A failed build leaves no reading state of its own behind.
          EXPECT_EQ(request.readState(1), nullptr) << "pass " << n;
          EXPECT_EQ(request.readState(2), nullptr) << "pass " << n;
          EXPECT_EQ(static_cast<const char*>(query.selectList), nullptr);
          EXPECT_EQ(static_cast<const char*>(query.whereText), nullptr);
        }
        // Called after failures too, so that the block count below covers both outcomes.
        releaseQueryTexts(&query);
        request.releaseStates();
        EXPECT_EQ(alloc_test::liveBlocks(), before) << "pass " << n;
        EXPECT_EQ(temporaryFiles(), 0u) << "pass " << n;
        // No failure took place, so this pass was an undisturbed build and higher numbers would
        // add nothing.
        if (!injected)
          break;
      }
    }
  }
}

TEST_F(BuilderTest, TextsPastTheSixteenBitLimitAreRefusedBeforeAnythingChanges) {
  // One name of 40000 characters fits in 16 bits, but two of them make 80000 and exceed 65535.
  std::string longName(40000, 'N');
  // Each entry passes the limit in a different text: the select list through two fields, the
  // selection through two conditions on a field with a long name, and the fixed texts through two
  // overrides. The select list of the last two is only the short field X.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
  } cases[] = {
      {"a select list of two long names",
       {"table S.T", "field " + longName + " int32 record 0",
        "field " + longName + "X int32 record 4"}},
      {"a selection text",
       {"table S.T", "field X int32 record 0", "condition int32 include " + longName + " T",
        "value 1", "condition int32 include " + longName + " T", "value 2"}},
      {"the fixed texts with the overrides",
       {"table S.T", "field X int32 record 0", "override whereBefore " + longName,
        "override whereAfter " + longName}},
  };
  for (const Case& c : cases) {
    RequestFixture request;
    ASSERT_EQ(request.parse(c.lines), "") << c.what;
    const int64_t before = alloc_test::liveBlocks();
    {
      BuiltQuery built;
      // A text that is too long is reported with the same code as memory running out.
      EXPECT_EQ(BuildQuery(request.buildRequest(false, true), built, nullptr, nullptr),
                ResultNoMemory)
          << c.what;
    }
    EXPECT_EQ(request.readState(1), nullptr) << c.what;
    // 1 is the fixture's starting value.
    EXPECT_EQ(request.isFirst(1), 1) << "the flags stay as they were";
    EXPECT_EQ(alloc_test::liveBlocks(), before) << c.what;
  }
  // Just under the limit the same kind of request builds.
  RequestFixture request;
  // The list item is T."N...", so the alias, the period and the two quotes add 4 characters to the
  // name. With 65535 - 4 letters the list is exactly 65535 long, the largest length that 16 bits
  // can hold.
  ASSERT_EQ(
      request.parse({"table S.T", "field " + std::string(65535 - 4, 'N') + " int32 record 0"}), "");
  BuiltQuery built;
  EXPECT_EQ(BuildQuery(request.buildRequest(false), built, nullptr, nullptr), ResultOk);
  EXPECT_EQ(built.selectList.size(), 65535u);
}

// Covers a table without a description and a missing table array. The records are written by hand
// because the fixture gives a description to every table it makes.
TEST_F(BuilderTest, MissingTablesAreRefused) {
  DataFileInfo info{};
  int16_t first = 0, last = 0;
  ReadState* state = nullptr;
  // Only the second entry lacks its description, so a check of the first table alone would not
  // find it. Both share the same flags and state slot, which is enough for a request that must be
  // refused.
  BuildTable tables[2] = {{"S.T", &info, &first, &last, &state},
                          {"S.U", nullptr, &first, &last, &state}};
  BuildRequest request;
  request.tables = tables;
  request.tableCount = 2;
  BuiltQuery built;
  char errorText[MessageBufferSize] = "";
  EXPECT_EQ(BuildQuery(request, built, nullptr, errorText), ResultRejected);
  EXPECT_STRNE(errorText, "");
  // The count stays at 2, so this is a null array that claims to have entries.
  request.tables = nullptr;
  EXPECT_EQ(BuildQuery(request, built, nullptr, errorText), ResultRejected);
}

}  // namespace
}  // namespace xo
