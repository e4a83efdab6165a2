// The options dialog as the user sees it, through the table list that shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_session_fixture.h"
#include "oracle/session.h"
#include "resources/resource_ids.h"

namespace {

// Drives the options dialog through SQLFetchTableNameListVer19, which shows it when showDialog is
// set. SetUp logs on and fills a record; each test scripts what the user sees and does, calls
// list(), and looks at the record afterwards. OK stores the user's choices and goes on to the
// catalogue query, so those tests queue a server result first, while Cancel ends the call before
// any query.
class FetchOptionsTest : public xo::fake::FakeSessionTest {
 protected:
  void SetUp() override {
    FakeSessionTest::SetUp();
    logOn();
    options = FetchOptions{};
    options.tables = 1;
    options.synonyms = 1;
    options.procedures = 1;
    options.showDialog = 1;
    options.warnThreshold = 250;
    // A marker in a field the dialog has no control for; it must come back unchanged.
    options.reserved10 = 0x5A5A;
    std::strcpy(options.tableNamePattern, "EMP%");
    std::strcpy(options.creatorPattern, "SCOTT");
  }
  // Frees the names at once, because the tests here look only at the record, the result and the
  // OCI calls.
  int32_t list() {
    int32_t result =
        SQLFetchTableNameListVer19(session, nullptr, names, kinds, 4, &count, &options, errorText);
    SQLFreeTableNameList(names, static_cast<int32_t>(count), nullptr);
    return result;
  }
  FetchOptions options;
  char* names[4] = {};
  int16_t kinds[4] = {};
  uint32_t count = 0;
};

TEST_F(FetchOptionsTest, ShowsTheRecordAndStoresWhatTheUserChose) {
  user->onTemplate("FETCH_OPTIONS_DLG")
      .expectChecked(IDC_OPTIONS_TABLES, true)
      .expectChecked(IDC_OPTIONS_VIEWS, false)
      .expectChecked(IDC_OPTIONS_SYNONYMS, true)
      .expectEnabled(IDC_OPTIONS_PROCEDURES, true)
      .expectChecked(IDC_OPTIONS_PROCEDURES, true)
      .expectText(IDC_OPTIONS_TABLE_NAME, "EMP%")
      .expectText(IDC_OPTIONS_CREATOR, "SCOTT")
      .expectText(IDC_OPTIONS_THRESHOLD, "250")
      .check(IDC_OPTIONS_VIEWS)
      .uncheck(IDC_OPTIONS_SYNONYMS)
      .type(IDC_OPTIONS_CREATOR, "S'X%")
      .type(IDC_OPTIONS_THRESHOLD, "-7")
      .ok();
  // An empty result is enough: the listing only has to run to its end after OK.
  fake_oci::queueResult({});
  ASSERT_EQ(list(), ResultOk);
  EXPECT_EQ(options.views, 1);
  EXPECT_EQ(options.synonyms, 0);
  EXPECT_STREQ(options.creatorPattern, "S'X%");
  EXPECT_EQ(options.warnThreshold, -7);
  EXPECT_EQ(options.showDialog, 1);
  EXPECT_EQ(options.reserved10, 0x5A5A);
  // The logon's own parses are recorded as well, so the listing's statement is the last one.
  auto parses = fake_oci::callsOf(fake_oci::Fn::oparse);
  ASSERT_FALSE(parses.empty());
  // The record keeps S'X% as typed; the quote is doubled only in the SQL text.
  EXPECT_NE(parses.back().text.find(" owner LIKE 'S''X%' AND "), std::string::npos)
      << parses.back().text;
}

TEST_F(FetchOptionsTest, ProceduresBoxIsOffWithoutProcedureSupport) {
  // The record still asks for procedures, but the box is shown disabled and unchecked, and OK then
  // stores 0.
  session->cursor.setProceduresAvailable(false);
  user->onTemplate("FETCH_OPTIONS_DLG")
      .expectEnabled(IDC_OPTIONS_PROCEDURES, false)
      .expectChecked(IDC_OPTIONS_PROCEDURES, false)
      .ok();
  fake_oci::queueResult({});
  ASSERT_EQ(list(), ResultOk);
  EXPECT_EQ(options.procedures, 0);
}

TEST_F(FetchOptionsTest, CancelLeavesTheRecordAsItWas) {
  FetchOptions before = options;
  user->onTemplate("FETCH_OPTIONS_DLG")
      .check(IDC_OPTIONS_VIEWS)
      .type(IDC_OPTIONS_TABLE_NAME, "X")
      .type(IDC_OPTIONS_THRESHOLD, "1")
      .cancel();
  EXPECT_EQ(list(), ResultCancelled);
  // Compares the whole record byte for byte, so a change to a field not named in this test shows
  // too.
  EXPECT_EQ(std::memcmp(&before, &options, sizeof options), 0);
  EXPECT_TRUE(fake_oci::callsOf(fake_oci::Fn::oparse).size() == 2u) << "only the logon's";
}

TEST_F(FetchOptionsTest, ThresholdTextAndPatternLength) {
  struct Case {
    const char* threshold;
    int16_t stored;
  };
  // Leading blanks are skipped and reading stops at the first character that is no digit, so "
  // 42x" gives 42 and plain letters give 0. The value is kept in 16 bits: 70000 - 65536 = 4464.
  const Case cases[] = {{"letters", 0}, {"-12", -12}, {" 42x", 42}, {"70000", 4464}};
  for (const Case& c : cases) {
    user->onTemplate("FETCH_OPTIONS_DLG")
        .type(IDC_OPTIONS_THRESHOLD, c.threshold)
        .type(IDC_OPTIONS_TABLE_NAME, std::string(200, 'N'))
        .ok();
    fake_oci::queueResult({});
    ASSERT_EQ(list(), ResultOk);
    EXPECT_EQ(options.warnThreshold, c.stored) << c.threshold;
    // Of the 200 characters typed, 127 are kept.
    EXPECT_EQ(std::string(options.tableNamePattern), std::string(127, 'N'));
  }
}

}  // namespace
