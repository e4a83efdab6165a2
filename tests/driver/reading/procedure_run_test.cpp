// A stored procedure as the data source, against the stand-in: the delivered columns of its
// result set read record by record, its block shown in display mode, the record limit, a
// memo column, and the blocks the server refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interface/allocator.h"
#include "oracle/session.h"
#include "procedures/procedure_source.h"
#include "reading_fixture.h"

namespace xo::test {
namespace {

class ProcedureRunTest : public ReadingFixture {
 protected:
  HostTable& openProcedure(const std::string& name) {
    return open("SCOTT.Proc(VALS_PKG." + name + ")", StoredProcedure);
  }
  int32_t run(HostTable& table, uint16_t display, SQLQuery& query, bool withList = true) {
    char errorText[MessageBufferSize] = "untouched";
    int32_t result = RunProcedure(session, table.handle, table.info,
                                  withList ? &table.handle->parameters : nullptr, display, nullptr,
                                  &query, errorText);
    EXPECT_STREQ(errorText, "untouched");
    return result;
  }
  bool readFlat(HostTable& table) {
    int16_t delivered = -1;
    EXPECT_EQ(
        SQLReadFlatRecord(session, table.handle, table.record.data(), table.nullFlags.data(),
                          table.extra.data(), table.extraNullFlags.data(), &delivered, nullptr),
        ResultOk);
    return delivered == 1;
  }
};

TEST_F(ProcedureRunTest, DeliveredColumnsOfTheResultSet) {
  HostTable& proc = openProcedure("ALL_VALS");
  ASSERT_NE(proc.info, nullptr);
  // AMOUNT and HIRED are mapped but not delivered; the flags count delivered fields only
  // (the flags array has exactly three entries).
  choose(proc, {"ID", "CODE", "NAME"});
  SQLQuery query{};
  ASSERT_EQ(run(proc, 0, query), ResultOk);
  char* block = query.selectKeyword;
  EXPECT_EQ(block, nullptr);
  ASSERT_NE(proc.handle->readState, nullptr);
  EXPECT_EQ(proc.handle->readState->fieldMapCount, 5);
  uint32_t count = 0;
  EXPECT_EQ(SQLNRecurringRecordsToRead(proc.handle, &count, nullptr), ResultOk);
  EXPECT_EQ(count, 1u);

  ASSERT_TRUE(readFlat(proc));
  EXPECT_EQ(get32(proc.record, proc.offsetOf("ID")), 1);
  EXPECT_EQ(getText(proc.record, proc.offsetOf("CODE")), "ab   ");  // a procedure keeps blanks
  EXPECT_EQ(getText(proc.record, proc.offsetOf("NAME")), "   ");
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(flag(proc, i), 7);
  ASSERT_TRUE(read(proc));
  EXPECT_EQ(get32(proc.record, proc.offsetOf("ID")), 2);
  EXPECT_EQ(flag(proc, 0), 7);
  EXPECT_EQ(flag(proc, 1), 1);
  EXPECT_EQ(flag(proc, 2), 1);
  EXPECT_EQ(proc.record[proc.offsetOf("CODE")], 0);
  EXPECT_FALSE(readFlat(proc));
  // A procedure's record never fills the second buffer.
  EXPECT_TRUE(proc.extraNullFlags.empty());
}

TEST_F(ProcedureRunTest, DisplayModeHandsOverTheBlock) {
  HostTable& proc = openProcedure("ALL_NOTES");
  choose(proc, {"NOTE_ID", "BODY"});
  SQLQuery query;
  std::memset(&query, 0x5A, sizeof query);
  ASSERT_EQ(run(proc, 1, query), ResultOk);
  // The record is packed: its members are copied out before they are compared.
  char* block = query.selectKeyword;
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "BEGIN SCOTT.VALS_PKG.ALL_NOTES( :C); END;");
  char* others[] = {query.selectList, query.fromKeyword,    query.fromList,   query.whereKeyword,
                    query.whereText,  query.orderByKeyword, query.orderByList};
  for (char* text : others)
    EXPECT_EQ(text, nullptr);
  int16_t reserved8 = query.reserved8, isProcedureCall = query.isProcedureCall;
  EXPECT_EQ(reserved8, 0);
  EXPECT_EQ(isProcedureCall, 1);
  release(block);
  // The reading state exists with the memo column's store.
  ASSERT_NE(proc.handle->readState, nullptr);
  ASSERT_NE(proc.handle->readState->memoStores, nullptr);
  EXPECT_EQ(proc.handle->readState->memoStores[0], nullptr);
  EXPECT_NE(proc.handle->readState->memoStores[1], nullptr);
  // Nothing was queued for the server: a query that follows on the session runs as usual.
  HostTable& emp = open("SCOTT.EMP");
  choose(emp, {"EMPNO", "ENAME"});
  ASSERT_EQ(runQuery({&emp}), "");
  ASSERT_TRUE(read(emp));
  EXPECT_FALSE(getText(emp.record, emp.offsetOf("ENAME")).empty());
}

TEST_F(ProcedureRunTest, MemoColumnsAndTheRecordLimit) {
  setRecordLimit("6");
  HostTable& proc = openProcedure("ALL_NOTES");
  choose(proc, {"NOTE_ID", "BODY"});
  SQLQuery query{};
  ASSERT_EQ(run(proc, 0, query), ResultOk);
  int records = 0;
  while (read(proc)) {
    ++records;
    int32_t size = get32(proc.record, proc.offsetOf("NOTE_ID"));
    char* text = nullptr;
    ASSERT_EQ(SQLFetchPersistentMemoField(proc.handle,
                                          reinterpret_cast<const MemoReference*>(
                                              proc.record.data() + proc.offsetOf("BODY")),
                                          &text, nullptr),
              ResultOk);
    if (size == 0) {
      EXPECT_EQ(text, nullptr);
      continue;
    }
    ASSERT_NE(text, nullptr) << size;
    EXPECT_TRUE(text == memoText(static_cast<std::size_t>(size))) << size;
    SQLFreePersistentMemoField(nullptr, &text, nullptr);
  }
  EXPECT_EQ(records, 6);  // seven notes, limit six
}

TEST_F(ProcedureRunTest, BlocksTheServerRefuses) {
  HostTable& proc = openProcedure("ALL_VALS");
  choose(proc, {"ID"});
  SQLQuery query{};
  // Without the parameter list the block has no cursor variable for the procedure.
  EXPECT_EQ(run(proc, 0, query, false), ResultFailed);
  EXPECT_EQ(proc.handle->readState, nullptr);
  // The session goes on working.
  HostTable& emp = open("SCOTT.EMP");
  choose(emp, {"EMPNO"});
  ASSERT_EQ(runQuery({&emp}), "");
  EXPECT_TRUE(read(emp));
}

// Out of memory at any allocation of a run: the memory code (or the server's refusal when
// the cursor's own memory ran out), nothing leaked; a pass without a failure reads the rows.
TEST_F(ProcedureRunTest, RunsUnderAllocationFailures) {
  HostTable& proc = openProcedure("ALL_NOTES");
  choose(proc, {"NOTE_ID", "BODY"});
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    int64_t live = alloc_test::liveBlocks();
    alloc_test::failAt(n, alloc_test::FailMode::Transient);
    SQLQuery query{};
    int32_t result = run(proc, 0, query);
    bool injected = alloc_test::failureInjected();
    alloc_test::reset();
    if (!injected) {
      ASSERT_EQ(result, ResultOk);
      int records = 0;
      while (read(proc))
        ++records;
      EXPECT_EQ(records, 7);
      break;
    }
    EXPECT_TRUE(result == ResultNoMemory || result == ResultFailed) << result;
    Deleter()(proc.handle->readState);
    proc.handle->readState = nullptr;
    // Bindings the cursor keeps for its statement are not a leak; drop them for the count.
    session->cursor.releaseBuffers();
    EXPECT_EQ(alloc_test::liveBlocks(), live);
  }
}

}  // namespace
}  // namespace xo::test
