// Server faults in the middle of a report, through the stand-in's fault injection: a fetch
// that fails after the first batch, an oflng that fails inside a long value, and a session
// that drops (ORA-03113, then ORA-03114). The read that meets the failure delivers nothing and
// answers 1 with Oracle's message, also when the failure cuts a long value short; the next
// call that needs the server reports Oracle's text; nothing leaks and no memo file stays
// behind.
#include <gtest/gtest.h>

#include <string>

#include "handle/data_file_handle.h"
#include "ociw32_faults.h"
#include "reliability_fixture.h"

namespace xo::reliability {
namespace {

class ServerFaultTest : public ReliabilityTest {
 protected:
  void SetUp() override {
    ReliabilityTest::SetUp();
    if (HasFatalFailure())
      return;
    // More rows than one array fetch brings, and a long value of 6000 bytes (three pieces).
    std::string script = "CREATE TABLE MANY (N NUMBER(6));\n";
    for (int i = 1; i <= 400; ++i)
      script += "INSERT INTO MANY VALUES (" + std::to_string(i) + ");\n";
    script +=
        "INSERT INTO NOTES VALUES (3, RPAD('x', 3000, 'y') || RPAD('z', 3000, 'z'));\nCOMMIT;\n";
    ASSERT_EQ(database.run("SCOTT", "tiger", script), "");
    ociw32_fault_reset();
    before = alloc_test::liveBlocks();
    logOn();
  }
  void TearDown() override {
    ociw32_fault_reset();
    closeTables();
    if (session != nullptr)
      SQLLogOffSQLServer(session, nullptr);
    session = nullptr;
    EXPECT_EQ(alloc_test::liveBlocks(), before) << "blocks leaked";
    EXPECT_TRUE(filesLeft().empty()) << "a memo file was left";
    ReliabilityTest::TearDown();
  }

  // Reads the first table to its end; answers how many records came. With `failure` null the
  // rows end normally: every read answers 0 and the message buffer stays as it was. Otherwise
  // the server fails a fetch: that read delivers nothing and answers 1 with Oracle's message,
  // which starts with `failure`, so the host never takes the cut report for a whole one.
  int readAll(HostTable& table, const char* failure = nullptr) {
    std::strcpy(errorText, "untouched");
    int records = 0;
    int32_t last = ResultOk;
    for (int guard = 0; guard < 1000; ++guard) {
      uint8_t record[64] = {};
      int16_t nulls[4] = {};
      int16_t delivered = -1;
      int32_t recurring = -1;
      last = SQLReadNextRecurringRecord(session, table.handle, record, nulls, nullptr, nullptr,
                                        &delivered, &recurring, errorText);
      if (delivered == 0)
        break;
      EXPECT_EQ(last, ResultOk) << "a delivered record answers 0";
      ++records;
    }
    if (failure == nullptr) {
      EXPECT_EQ(last, ResultOk);
      EXPECT_STREQ(errorText, "untouched") << "the end of the rows writes no message";
    } else {
      EXPECT_EQ(last, ResultError);
      EXPECT_EQ(std::string(errorText).rfind(failure, 0), 0u) << errorText;
    }
    return records;
  }

  int64_t before = 0;
};

TEST_F(ServerFaultTest, AFetchFailureEndsReadingAfterTheRowsAlreadyFetched) {
  HostTable& many = open("SCOTT.MANY", {{"N", Int32Field, 4, 2, 22}});
  Build b;
  ASSERT_EQ(build(b), ResultOk) << errorText;
  // The first batch came with the execution; the fetch of the second fails.
  ASSERT_EQ(ociw32_fault_fail_call("ofen", 1, 1013, 0), 0);
  EXPECT_EQ(readAll(many, "ORA-01013"), 150);
  // The session is still there: the next build runs.
  SQLTermDataFileForReading(many.handle, nullptr);
  ASSERT_EQ(build(b), ResultOk) << errorText;
  EXPECT_EQ(readAll(many), 400);
}

TEST_F(ServerFaultTest, AFailingOflngFailsTheReadLikeAFailedFetch) {
  HostTable& notes = openNotes();
  int32_t three = 3;
  SelectionRange range{&three, 1, &three, 1};
  char alias[] = "NOTES", field[] = "ID";
  SelectionCondition condition{alias, field, Int32Field, 0, 1, 1, &range};
  Build b;
  b.conditions = {&condition};
  ASSERT_EQ(build(b), ResultOk) << errorText;
  // The first piece comes with the row; the second oflng call (the third piece) fails.
  ASSERT_EQ(ociw32_fault_fail_call("oflng", 2, 3113, 0), 0);
  std::strcpy(errorText, "untouched");
  uint8_t record[64] = {};
  int16_t nulls[4] = {};
  int16_t delivered = -1;
  int32_t recurring = 0;
  EXPECT_EQ(SQLReadNextRecurringRecord(session, notes.handle, record, nulls, nullptr, nullptr,
                                       &delivered, &recurring, errorText),
            ResultError)
      << "a memo of 4000 of its 6000 bytes is not the value";
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(std::string(errorText).rfind("ORA-03113", 0), 0u) << errorText;

  // Without the fault the same value reads whole.
  SQLTermDataFileForReading(notes.handle, nullptr);
  ASSERT_EQ(build(b), ResultOk) << errorText;
  ASSERT_EQ(SQLReadNextRecurringRecord(session, notes.handle, record, nulls, nullptr, nullptr,
                                       &delivered, &recurring, errorText),
            ResultOk);
  ASSERT_EQ(delivered, 1);
  MemoReference reference;
  std::memcpy(&reference, record + 4, sizeof reference);
  char* text = nullptr;
  ASSERT_EQ(SQLFetchPersistentMemoField(notes.handle, &reference, &text, nullptr), ResultOk);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(std::string(text) == "x" + std::string(2999, 'y') + std::string(3000, 'z'));
  SQLFreePersistentMemoField(nullptr, &text, nullptr);
}

TEST_F(ServerFaultTest, ADroppedSessionEndsReadingAndTheNextCallSaysSo) {
  HostTable& many = open("SCOTT.MANY", {{"N", Int32Field, 4, 2, 22}});
  Build b;
  ASSERT_EQ(build(b), ResultOk) << errorText;
  ASSERT_EQ(ociw32_fault_drop_at_call("ofen", 1), 0);
  EXPECT_EQ(readAll(many, "ORA-03113"), 150);
  SQLTermDataFileForReading(many.handle, nullptr);
  EXPECT_EQ(build(b), ResultError);
  EXPECT_EQ(std::string(errorText).rfind("ORA-0311", 0), 0u) << errorText;

  constexpr uint16_t Capacity = 20;
  char* names[Capacity] = {};
  int16_t kinds[Capacity] = {};
  uint32_t count = 0;
  FetchOptions options{};
  options.tables = 1;
  EXPECT_EQ(SQLFetchTableNameListVer19(session, nullptr, names, kinds, Capacity, &count, &options,
                                       errorText),
            ResultError);
  EXPECT_EQ(std::string(errorText).rfind("ORA-03114", 0), 0u) << errorText;
  SQLFreeTableNameList(names, static_cast<int32_t>(count), nullptr);
}

}  // namespace
}  // namespace xo::reliability
