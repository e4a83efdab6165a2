// Linked-record lookups against the stand-in: a detail table built for lookups read per key
// of its master, with number, text and date keys, and the ways a lookup is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "interface/allocator.h"
#include "oracle/cursor.h"
#include "oracle/session.h"
#include "reading/calendar.h"
#include "reading_fixture.h"

namespace xo::test {
namespace {

class LookupTest : public ReadingFixture {
 protected:
  // One lookup call; the message buffer starts as "untouched".
  int32_t lookup(HostTable& table, const void* key, uint16_t valueType, bool newKey,
                 bool* delivered = nullptr) {
    int16_t flag = -1;
    std::strcpy(message, "untouched");
    int32_t result = SQLLookupMatchingRecurringRecord(
        session, table.handle, key, nullptr, valueType, newKey ? 1 : 0, table.record.data(),
        table.nullFlags.data(), table.extra.data(), table.extraNullFlags.data(), &flag, message);
    EXPECT_TRUE(flag == 0 || flag == 1);
    if (delivered != nullptr)
      *delivered = flag == 1;
    return result;
  }

  // Every record one key gives, as the values of `column` (an Int32Field).
  std::vector<int32_t> matches(HostTable& table, const void* key, uint16_t valueType,
                               const std::string& column) {
    std::vector<int32_t> values;
    bool delivered = false;
    EXPECT_EQ(lookup(table, key, valueType, true, &delivered), ResultOk) << message;
    while (delivered) {
      values.push_back(get32(table.record, table.offsetOf(column)));
      EXPECT_EQ(lookup(table, key, valueType, false, &delivered), ResultOk);
    }
    return values;
  }

  std::vector<int32_t> expected(const std::string& where) {
    std::vector<int32_t> values;
    for (const auto& row : database().query(
             "SCOTT", "tiger", "SELECT EMPNO FROM EMP WHERE " + where + " ORDER BY EMPNO"))
      values.push_back(std::stoi(*row[0]));
    return values;
  }

  char message[MessageBufferSize] = "";
};

TEST_F(LookupTest, DetailRecordsPerKeyOfTheMaster) {
  HostTable& emp = open("SCOTT.EMP");
  choose(emp, {"EMPNO", "ENAME", "HIREDATE"}, {"JOB"});
  // Sorted: the key condition goes before the ORDER BY part and the order is kept.
  SortEntry byNumber{const_cast<char*>("EMPNO"), const_cast<char*>("EMP"), 1};
  SortList sort{&byNumber, 1};
  ASSERT_EQ(deferQuery(emp, "DEPTNO", &sort), "");
  for (int32_t deptno : {10, 20, 30, 40}) {
    SCOPED_TRACE(deptno);
    EXPECT_EQ(matches(emp, &deptno, 2, "EMPNO"), expected("DEPTNO = " + std::to_string(deptno)));
  }
  // The second buffer of the (only, so last) table is filled too.
  int32_t deptno = 10;
  bool delivered = false;
  ASSERT_EQ(lookup(emp, &deptno, 2, true, &delivered), ResultOk);
  ASSERT_TRUE(delivered);
  EXPECT_EQ(getText(emp.extra, emp.extraOffsetOf("JOB")), "MANAGER");  // CLARK
  // A new key with the same value runs again and starts from the first match.
  ASSERT_EQ(lookup(emp, &deptno, 2, false, &delivered), ResultOk);
  ASSERT_EQ(lookup(emp, &deptno, 2, true, &delivered), ResultOk);
  EXPECT_EQ(get32(emp.record, emp.offsetOf("EMPNO")), 7782);
}

TEST_F(LookupTest, TextAndDateKeys) {
  HostTable& emp = open("SCOTT.EMP");
  choose(emp, {"EMPNO"});
  ASSERT_EQ(deferQuery(emp, "JOB"), "");
  char clerk[] = "CLERK";
  for (uint16_t valueType : {1, 96}) {
    auto got = matches(emp, clerk, valueType, "EMPNO");
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected("JOB = 'CLERK'"));
  }
  HostTable& byDate = open("SCOTT.EMP");
  choose(byDate, {"EMPNO"});
  ASSERT_EQ(deferQuery(byDate, "HIREDATE"), "");
  int32_t day = DateToDayNumber(1981, 12, 3);
  auto got = matches(byDate, &day, 12, "EMPNO");
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int32_t>{7900, 7902}));

  // A quote in a text key is doubled in its literal.
  HostTable& people = open("SCOTT.PEOPLE");
  choose(people, {"N"});
  ASSERT_EQ(deferQuery(people, "NAME"), "");
  char obrien[] = "O'BRIEN";
  EXPECT_EQ(matches(people, obrien, 1, "N"), std::vector<int32_t>{1});
}

TEST_F(LookupTest, RefusedLookups) {
  HostTable& emp = open("SCOTT.EMP");
  choose(emp, {"EMPNO"});
  ASSERT_EQ(deferQuery(emp, "HIREDATE"), "");
  int32_t day = DateToDayNumber(1981, 12, 3);
  bool delivered = false;
  ASSERT_EQ(lookup(emp, &day, 12, true, &delivered), ResultOk);
  ASSERT_TRUE(delivered);
  // A value of the wrong type: 1, no message, and nothing sent: the rows of the running
  // lookup are still there.
  for (uint16_t valueType : {2, 1, 96, 0}) {
    EXPECT_EQ(lookup(emp, &day, valueType, true, &delivered), ResultError);
    EXPECT_STREQ(message, "untouched");
    EXPECT_FALSE(delivered);
  }
  ASSERT_EQ(lookup(emp, &day, 12, false, &delivered), ResultOk);
  EXPECT_TRUE(delivered);

  // No row matches.
  int32_t never = DateToDayNumber(1900, 1, 1);
  EXPECT_EQ(lookup(emp, &never, 12, true, &delivered), ResultOk);
  EXPECT_FALSE(delivered);
  EXPECT_STREQ(message, "untouched");

  // A memo key field never fits.
  HostTable& people = open("SCOTT.PEOPLE");
  choose(people, {"N"});
  ASSERT_EQ(deferQuery(people, "NOTE"), "");
  char x[] = "x";
  for (uint16_t valueType : {1, 2, 12, 96})
    EXPECT_EQ(lookup(people, x, valueType, true), ResultError);

  // The server refuses the statement: 1 with its message.
  release(emp.handle->queryText);
  emp.handle->queryText = duplicateText("SELECT EMP.\"EMPNO\" FROM \"SCOTT\".\"NO_SUCH\" EMP");
  EXPECT_EQ(lookup(emp, &day, 12, true, &delivered), ResultError);
  EXPECT_EQ(std::string(message).rfind("ORA-", 0), 0u) << message;
  EXPECT_FALSE(delivered);

  // A closed cursor: 1 with the message for code 1001.
  OraCursor closed;
  OraCursor* own = emp.handle->cursor;
  emp.handle->cursor = &closed;
  int16_t flag = -1;
  std::strcpy(message, "untouched");
  EXPECT_EQ(
      SQLLookupMatchingRecurringRecord(nullptr, emp.handle, &day, nullptr, 12, 1, emp.record.data(),
                                       emp.nullFlags.data(), nullptr, nullptr, &flag, message),
      ResultError);
  emp.handle->cursor = own;
  EXPECT_NE(std::string(message).find("1001"), std::string::npos) << message;
  EXPECT_EQ(flag, 0);

  // Without a reading state: no record, 0.
  Deleter()(people.handle->readState);
  people.handle->readState = nullptr;
  EXPECT_EQ(lookup(people, x, 1, true, &delivered), ResultOk);
  EXPECT_FALSE(delivered);
}

TEST_F(LookupTest, RecordLimitAppliesAcrossLookups) {
  setRecordLimit("5");
  HostTable& emp = open("SCOTT.EMP");
  choose(emp, {"EMPNO"});
  ASSERT_EQ(deferQuery(emp, "DEPTNO"), "");
  int32_t research = 20, sales = 30;
  EXPECT_EQ(matches(emp, &research, 2, "EMPNO").size(), 5u);
  EXPECT_EQ(matches(emp, &sales, 2, "EMPNO").size(), 0u);
}

// Out of memory at any allocation of a new lookup: the memory code, or 1 with the server's
// message when the cursor's bindings could not be had; nothing leaked. A pass without a
// failure delivers the first match.
TEST_F(LookupTest, LookupsUnderAllocationFailures) {
  HostTable& emp = open("SCOTT.EMP");
  choose(emp, {"EMPNO", "ENAME"});
  int32_t deptno = 10;
  int64_t settled = -1;
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(deferQuery(emp, "DEPTNO"), "");
    alloc_test::failAt(n, alloc_test::FailMode::Transient);
    bool delivered = false;
    int32_t result = lookup(emp, &deptno, 2, true, &delivered);
    bool injected = alloc_test::failureInjected();
    alloc_test::reset();
    if (!injected) {
      ASSERT_EQ(result, ResultOk);
      ASSERT_TRUE(delivered);
      EXPECT_EQ(getText(emp.record, emp.offsetOf("ENAME")), "CLARK");
      break;
    }
    EXPECT_TRUE(result == ResultNoMemory || result == ResultError) << result;
    EXPECT_FALSE(delivered);
    // What the cursor keeps for its statement is not a leak; without it every failed pass
    // leaves the same blocks alive.
    session->cursor.releaseBuffers();
    if (settled < 0)
      settled = alloc_test::liveBlocks();
    EXPECT_EQ(alloc_test::liveBlocks(), settled);
  }
}

// Memory running out anywhere in a table's first lookup, the binding of its columns
// included: that lookup answers memory (2), and the later lookups of
// the same build deliver their records with their values, never records whose values are all
// missing.
TEST_F(LookupTest, LookupsAfterAMemoryFailureInTheFirstDeliverTheirValues) {
  HostTable& emp = open("SCOTT.EMP");
  choose(emp, {"EMPNO", "ENAME"});
  for (alloc_test::FailMode mode :
       {alloc_test::FailMode::Transient, alloc_test::FailMode::Persistent}) {
    bool bindingsFailed = false;
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE((mode == alloc_test::FailMode::Transient
                        ? "transient failure of allocation "
                        : "persistent failure from allocation ") +
                   std::to_string(n));
      ASSERT_EQ(deferQuery(emp, "DEPTNO"), "");
      // The bindings the lookups of the pass before made would serve this one.
      session->cursor.releaseBuffers();
      int32_t deptno = 10;
      alloc_test::failAt(n, mode);
      bool delivered = false;
      int32_t result = lookup(emp, &deptno, 2, true, &delivered);
      const bool injected = alloc_test::failureInjected();
      alloc_test::reset();
      if (injected) {
        EXPECT_FALSE(delivered);
        EXPECT_EQ(result, ResultNoMemory) << message;
        // The cursor says 1019 when its bindings could not be made.
        bindingsFailed = bindingsFailed || session->cursor.returnCode() == 1019;
      } else {
        ASSERT_EQ(result, ResultOk);
        ASSERT_TRUE(delivered);
        EXPECT_EQ(getText(emp.record, emp.offsetOf("ENAME")), "CLARK");
      }
      for (int32_t key : {20, 10}) {
        SCOPED_TRACE("then key " + std::to_string(key));
        EXPECT_EQ(matches(emp, &key, 2, "EMPNO"), expected("DEPTNO = " + std::to_string(key)));
        EXPECT_FALSE(getText(emp.record, emp.offsetOf("ENAME")).empty());
      }
      if (::testing::Test::HasFailure() || !injected)
        break;
    }
    EXPECT_TRUE(bindingsFailed) << "no pass failed the binding of the columns";
  }
}

// Two tables built for lookups on one session, looked up in turn as a report with two
// detail tables does: each lookup replaces the other's statement and its bindings, and each
// still delivers its own columns.
TEST_F(LookupTest, TwoLookupTablesOnOneSessionInTurn) {
  HostTable& emp = open("SCOTT.EMP");
  choose(emp, {"EMPNO", "ENAME"});
  ASSERT_EQ(deferQuery(emp, "DEPTNO"), "");
  HostTable& dept = open("SCOTT.DEPT");
  choose(dept, {"DEPTNO", "DNAME", "LOC"});
  ASSERT_EQ(deferQuery(dept, "DEPTNO"), "");
  for (int32_t deptno : {10, 20, 30}) {
    SCOPED_TRACE(deptno);
    EXPECT_EQ(matches(emp, &deptno, 2, "EMPNO"), expected("DEPTNO = " + std::to_string(deptno)));
    EXPECT_EQ(matches(dept, &deptno, 2, "DEPTNO"), std::vector<int32_t>{deptno});
    bool delivered = false;
    ASSERT_EQ(lookup(dept, &deptno, 2, true, &delivered), ResultOk);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(
        getText(dept.record, dept.offsetOf("DNAME")),
        *database().query("SCOTT", "tiger",
                          "SELECT DNAME FROM DEPT WHERE DEPTNO = " + std::to_string(deptno))[0][0]);
  }
}

}  // namespace
}  // namespace xo::test
