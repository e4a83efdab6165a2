// The table-name list against the scripted OCI: what is listed from the catalogue rows and
// package sources, the count warning and its answers, capacity, retries and failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fake_session_fixture.h"
#include "oracle/session.h"
#include "resources/resource_ids.h"

namespace {

using fake_oci::Fn;
using fake_oci::Row;

// Runs SQLFetchTableNameListVer19 against a scripted OCI, where queued results play the server and
// recorded calls show what was asked of it. The fixture logs on, sets the options and fills the
// name slots with a marker; a test queues rows in the order the statements will run, calls list(),
// and checks names, kinds, messages and statements. Catalogue rows come first, and the source of
// each package found is read after them. Other tests cover the count warning, retries, server
// failures and failed allocations.
constexpr uint16_t Capacity = 20;

class TableListTest : public xo::fake::FakeSessionTest {
 protected:
  void SetUp() override {
    FakeSessionTest::SetUp();
    logOn();
    // Drops the calls made by the logon, so parsed() returns only the statements of the listing.
    fake_oci::clearCalls();
    options = FetchOptions{};
    options.tables = 1;
    options.views = 1;
    options.synonyms = 1;
    options.procedures = 1;
    for (auto& name : names)
      name = sentinel();
  }
  // Frees as many names as count says, so a test that frees them itself must set count to 0
  // afterwards or they would be released twice.
  void TearDown() override {
    SQLFreeTableNameList(names, static_cast<int32_t>(count), nullptr);
    FakeSessionTest::TearDown();
  }
  // An address that is neither null nor a listed name, which tells a slot never touched from one
  // set to null.
  static char* sentinel() { return reinterpret_cast<char*>(&sentinelByte); }

  int32_t list(uint16_t capacity = Capacity) {
    return SQLFetchTableNameListVer19(session, nullptr, names, kinds, capacity, &count, &options,
                                      errorText);
  }
  // Relies on the first count slots holding names, with no gaps between them.
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i)
      out.push_back(names[i]);
    return out;
  }
  std::vector<std::string> parsed() const {
    std::vector<std::string> out;
    for (const auto& c : fake_oci::callsOf(Fn::oparse))
      out.push_back(c.text);
    return out;
  }

  static inline char sentinelByte = 0;
  FetchOptions options;
  char* names[Capacity];
  int16_t kinds[Capacity] = {};
  // Starts at a value no test expects, so a call that leaves count unwritten is noticed.
  uint32_t count = 77;
};

// The columns are name, owner and type, in the order the catalogue statement selects them.
const std::vector<Row> catalogueRows = {
    {"EMP", "SCOTT", "TABLE"},         {"EMP_V", "SCOTT", "VIEW"},
    {"HR_PKG", "SCOTT", "PACKAGE"},    {"GET_EMPS", "SCOTT", "PROCEDURE"},
    {"SET_SAL", "SCOTT", "PROCEDURE"}, {"EMP_CUR", "SCOTT", "PROCEDURE"},
    {"TWO_CUR", "SCOTT", "PROCEDURE"}, {"EMPS", "PUBLIC", "SYNONYM"},
};

// Holds the layouts the scan has to cope with: a comment line that yields no name, the keyword
// late in a line, a name that follows its keyword three lines further on past a blank line and a
// comment, a null line, and a name of 90 characters.
const std::vector<Row> packageSource = {
    {"PACKAGE hr_pkg IS\n"},
    {"  -- procedure commented_out;\n"},
    {"  PROCEDURE list_all(c IN OUT emp_cur);\n"},
    {"  FUNCTION count_all RETURN NUMBER; -- Procedure helper\n"},
    {"  procedure\n"},
    {"\n"},
    {"    -- the name follows\n"},
    {"    late_name (x IN NUMBER);\n"},
    {std::nullopt},
    {"  PROCEDURE " + std::string(90, 'L') + ";\n"},
    {"END hr_pkg;\n"},
};

// Makes three procedures answer differently when described: EMP_CUR, with a single 102 entry, is
// listed, while SET_SAL without one and TWO_CUR with two are left out. GET_EMPS is given no
// description here and is listed.
void describeDemoProcedures() {
  fake_oci::describeProcedure("SCOTT.SET_SAL", {{0, 0, 2}, {0, 1, 2}});
  fake_oci::describeProcedure("SCOTT.EMP_CUR", {{0, 0, 2}, {0, 2, 102}, {1, 1, 2}});
  fake_oci::describeProcedure("SCOTT.TWO_CUR", {{0, 2, 102}, {0, 2, 102}});
}

TEST_F(TableListTest, ListsObjectsListableProceduresAndPackagedProcedures) {
  describeDemoProcedures();
  // Results are used up in the order they are queued, so the catalogue must come before the
  // package source.
  fake_oci::queueResult(catalogueRows);
  fake_oci::queueResult(packageSource);
  ASSERT_EQ(list(), ResultOk) << errorText;
  // HR_PKG gets no line of its own; its procedures follow all the catalogue objects, even the
  // synonym that comes after it in the rows. The package name keeps the catalogue's case and the
  // procedure name that of the source.
  const std::vector<std::string> expected = {
      "SCOTT.EMP",
      "SCOTT.EMP_V",
      "SCOTT.Proc(GET_EMPS)",
      "SCOTT.Proc(EMP_CUR)",
      "PUBLIC.EMPS",
      "SCOTT.Proc(HR_PKG.list_all)",
      "SCOTT.Proc(HR_PKG.helper)",
      "SCOTT.Proc(HR_PKG.late_name)",
      "SCOTT.Proc(HR_PKG." + std::string(90, 'L') + ")",
  };
  EXPECT_EQ(listed(), expected);
  // Tables, views and synonyms share kind 1, and procedures of either sort have kind 2.
  const int16_t expectedKinds[] = {1, 1, 2, 2, 1, 2, 2, 2, 2};
  for (std::size_t i = 0; i < std::size(expectedKinds); ++i)
    EXPECT_EQ(kinds[i], expectedKinds[i]);
  EXPECT_EQ(names[count], nullptr) << "unused slots are null";

  auto statements = parsed();
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(
      statements[1],
      "select text from sys.all_source where type = 'PACKAGE' AND name = 'HR_PKG' AND owner = "
      "'SCOTT'");
  std::vector<long> fetchSizes;
  // Both the call that executes and fetches and the plain fetch carry a row count, so the two are
  // gathered in call order.
  for (const auto& c : fake_oci::calls())
    if (c.fn == Fn::oexfet || c.fn == Fn::ofen)
      fetchSizes.push_back(c.number);
  EXPECT_EQ(fetchSizes.front(), 150) << "the catalogue comes 150 rows at a time";
  EXPECT_EQ(fetchSizes.back(), 1) << "package source comes row by row";
  std::vector<std::string> described;
  for (const auto& c : fake_oci::callsOf(Fn::odessp))
    described.push_back(c.text);
  // Only standalone procedures are described, one by one in row order; the package is not.
  EXPECT_EQ(described, (std::vector<std::string>{"SCOTT.GET_EMPS", "SCOTT.SET_SAL", "SCOTT.EMP_CUR",
                                                 "SCOTT.TWO_CUR"}));
}

TEST_F(TableListTest, PackageNamesAreQuotedInTheSourceStatement) {
  // Both the package and its owner hold a quote, and each must be doubled in the source
  // statement's literals.
  fake_oci::queueResult({{"O'PKG", "O'NEIL", "PACKAGE"}});
  fake_oci::queueResult({});
  ASSERT_EQ(list(), ResultOk);
  EXPECT_EQ(parsed().back(),
            "select text from sys.all_source where type = 'PACKAGE' AND name = 'O''PKG' AND owner "
            "= 'O''NEIL'");
}

TEST_F(TableListTest, StopsAtCapacityWithoutScanningPackages) {
  fake_oci::queueResult(catalogueRows);
  // The two slots are full before the package row matters, so one parse is all the server sees and
  // no source is queued.
  ASSERT_EQ(list(2), ResultOk);
  EXPECT_EQ(listed(), (std::vector<std::string>{"SCOTT.EMP", "SCOTT.EMP_V"}));
  EXPECT_EQ(parsed().size(), 1u);
  EXPECT_EQ(names[2], sentinel()) << "slots beyond capacity are not touched";
}

TEST_F(TableListTest, CapacityAlsoBoundsPackagedProcedures) {
  // The package comes first but takes no slot: EMP gets the first one, and only one of the
  // packaged procedures fits in the second.
  fake_oci::queueResult({{"HR_PKG", "SCOTT", "PACKAGE"}, {"EMP", "SCOTT", "TABLE"}});
  fake_oci::queueResult(packageSource);
  ASSERT_EQ(list(2), ResultOk);
  EXPECT_EQ(listed(), (std::vector<std::string>{"SCOTT.EMP", "SCOTT.Proc(HR_PKG.list_all)"}));
}

TEST_F(TableListTest, NoKindRequestedListsNothing) {
  // Also clears the kinds chosen in SetUp; with nothing to list, the call returns before it
  // reaches the server.
  options = FetchOptions{};
  ASSERT_EQ(list(), ResultOk);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(names[0], sentinel()) << "the name array is not touched";
  EXPECT_TRUE(fake_oci::calls().empty());
}

TEST_F(TableListTest, RetriesAFailedExecutionOnce) {
  // The failed execution uses up this result, so the names must come from the DEPT row queued for
  // the retry.
  fake_oci::queueResult(catalogueRows);
  fake_oci::queueResult({{"DEPT", "SCOTT", "TABLE"}});
  fake_oci::failNext(Fn::oexfet, 1012);
  ASSERT_EQ(list(), ResultOk) << errorText;
  EXPECT_EQ(listed(), (std::vector<std::string>{"SCOTT.DEPT"}));
  EXPECT_EQ(parsed().size(), 2u);
  // The retry parses the same text again rather than only executing it again.
  EXPECT_EQ(parsed()[0], parsed()[1]);
}

TEST_F(TableListTest, ServerFailuresReturnTheOracleMessage) {
  struct Case {
    const char* label;
    Fn fn;
    std::vector<uint16_t> codes;
  };
  // Listed codes are raised one after another and the last one is reported: the execution fails
  // with 1012, is tried again and fails with 1013, so the message names ORA-01013.
  const Case cases[] = {
      {"parse", Fn::oparse, {942}},
      {"second execution", Fn::oexfet, {1012, 1013}},
      {"fetch while listing", Fn::ofen, {3113}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fake_oci::reset();
    allowAll();
    // Packages fill no slot, so the listing reads on past its first batch.
    std::vector<Row> rows;
    // 200 rows are more than one batch of 150, so the listing needs a further fetch, the call that
    // the third case makes fail.
    for (int i = 0; i < 200; ++i)
      rows.push_back({"P" + std::to_string(i), "SCOTT", "PACKAGE"});
    fake_oci::queueResult(rows);
    // A second copy for the case where the statement is executed again.
    fake_oci::queueResult(rows);
    for (uint16_t code : c.codes)
      fake_oci::failNext(c.fn, code);
    EXPECT_EQ(list(), ResultError);
    char expected[64];
    std::snprintf(expected, sizeof expected, "ORA-%05u: fake message", c.codes.back());
    EXPECT_STREQ(errorText, expected);
    SQLFreeTableNameList(names, static_cast<int32_t>(count), nullptr);
    // The names are already freed, so neither the next pass nor TearDown may free them again.
    count = 0;
  }
}

TEST_F(TableListTest, ClosedCursorGivesInvalidCursor) {
  // The session stays logged on with its cursor closed, and the failure arrives as Oracle's own
  // ORA-01001 with nothing listed.
  session->cursor.close();
  ASSERT_EQ(list(), ResultError);
  EXPECT_EQ(std::string(errorText), "ORA-01001: fake message");
  EXPECT_EQ(count, 0u);
}

TEST_F(TableListTest, SourceThatCannotBeReadFailsAfterListingTheRest) {
  fake_oci::queueResult(
      {{"A_PKG", "SCOTT", "PACKAGE"}, {"B_PKG", "SCOTT", "PACKAGE"}, {"EMP", "SCOTT", "TABLE"}});
  fake_oci::queueResult({{"  procedure from_a;\n"}, {"  procedure lost;\n"}});
  fake_oci::queueResult({{"  procedure from_b;\n"}});
  // The catalogue ends with its first batch; A_PKG's second line never comes.
  fake_oci::failNext(Fn::ofen, 3113);
  EXPECT_EQ(list(), ResultError);
  EXPECT_EQ(std::string(errorText), "ORA-03113: fake message");
  EXPECT_EQ(listed(), (std::vector<std::string>{"SCOTT.EMP", "SCOTT.Proc(A_PKG.from_a)",
                                                "SCOTT.Proc(B_PKG.from_b)"}));
}

TEST_F(TableListTest, SourceStatementThatFailsIsNotRunAgain) {
  fake_oci::queueResult({{"A_PKG", "SCOTT", "PACKAGE"}, {"EMP", "SCOTT", "TABLE"}});
  fake_oci::queueResult({{"  procedure from_a;\n"}});
  // Waits for a second execution that must not happen; the counts below would show one.
  fake_oci::queueResult({{"  procedure from_a;\n"}});
  // The catalogue's execution succeeds; A_PKG's source execution fails once.
  fake_oci::failCall(Fn::oexfet, 2, 1013);
  EXPECT_EQ(list(), ResultError);
  EXPECT_EQ(std::string(errorText), "ORA-01013: fake message");
  EXPECT_EQ(listed(), (std::vector<std::string>{"SCOTT.EMP"}));
  EXPECT_EQ(parsed().size(), 2u) << "the listing and A_PKG's source, each parsed once";
  EXPECT_EQ(fake_oci::callsOf(Fn::oexfet).size(), 2u);
}

TEST_F(TableListTest, DescribeFailureListsTheProcedureWithTheMessage) {
  fake_oci::queueResult({{"GET_EMPS", "SCOTT", "PROCEDURE"}});
  // When a procedure cannot be described it is listed rather than dropped, and the call still
  // succeeds. The Oracle text is left in errorText, so a message there does not by itself mean
  // failure.
  fake_oci::failNext(Fn::odessp, 4043);
  ASSERT_EQ(list(), ResultOk);
  EXPECT_EQ(listed(), (std::vector<std::string>{"SCOTT.Proc(GET_EMPS)"}));
  EXPECT_EQ(std::string(errorText), "ORA-04043: fake message");
}

TEST_F(TableListTest, ProceduresAreLeftOutOnA71Server) {
  session->cursor.setProceduresAvailable(false);
  // Leaves procedures as the only kind asked for, and this server cannot give them, so the call
  // ends like one with no kind chosen.
  options.tables = options.views = options.synonyms = 0;
  ASSERT_EQ(list(), ResultOk);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(parsed().empty()) << "nothing to ask the server";
}

// The count warning and what each answer leads to.
TEST_F(TableListTest, CountWarningAndItsAnswers) {
  struct Case {
    const char* label;
    int16_t threshold;
    std::vector<int> answers;  // to the warning, in turn
    bool dialogOk;             // after No: OK (with threshold 10) or Cancel
    int32_t result;
    std::size_t counts;  // count statements run
  };
  // The warning appears only when the count is above the threshold: 5 against 5 is silent, while 5
  // against 4 or -1 asks. No leads to the options dialog, and OK there counts again, now 5 against
  // 10, so no second warning comes.
  const Case cases[] = {
      {"count equal to the threshold", 5, {}, false, ResultOk, 1},
      {"yes", 4, {IDYES}, false, ResultOk, 1},
      {"cancel", 4, {IDCANCEL}, false, ResultCancelled, 1},
      {"no, then OK", 4, {IDNO}, true, ResultOk, 2},
      {"no, then Cancel", 4, {IDNO}, false, ResultCancelled, 1},
      {"negative threshold", -1, {IDYES}, false, ResultOk, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fake_oci::clearCalls();
    // A fresh script for each pass, so that clean() and the recorded boxes speak for this case
    // alone.
    xo::test::ScriptedUser scripted;
    if (!c.answers.empty())
      scripted.answerMessageBox("Allow Reporting On", c.answers);
    if (!c.answers.empty() && c.answers[0] == IDNO) {
      if (c.dialogOk)
        scripted.onTemplate("FETCH_OPTIONS_DLG").type(IDC_OPTIONS_THRESHOLD, "10").ok();
      else
        scripted.onTemplate("FETCH_OPTIONS_DLG").cancel();
    }
    options.countFirst = 1;
    options.warnThreshold = c.threshold;
    // One count row for each count statement the case will run; the extra one is queued only when
    // the dialog is accepted.
    fake_oci::queueResult({{"5"}});
    if (c.dialogOk)
      fake_oci::queueResult({{"5"}});
    fake_oci::queueResult({{"EMP", "SCOTT", "TABLE"}});
    EXPECT_EQ(list(), c.result);
    std::size_t counts = 0;
    // Matches at the very start of the text, so the listing statement is not counted.
    for (const auto& statement : parsed())
      if (statement.rfind("SELECT COUNT(*) FROM sys.all_objects WHERE ", 0) == 0)
        ++counts;
    EXPECT_EQ(counts, c.counts);
    auto boxes = scripted.messageBoxes();
    EXPECT_EQ(boxes.size(), c.answers.size());
    if (!boxes.empty()) {
      EXPECT_EQ(boxes[0].text, "Warning: 5 table names will be returned.\nProceed?");
      EXPECT_EQ(boxes[0].type, static_cast<unsigned>(MB_YESNOCANCEL | MB_ICONQUESTION));
    }
    EXPECT_TRUE(scripted.clean()) << scripted.report();
    // A cancelled call has to report no names, not the count left by an earlier pass.
    EXPECT_EQ(count, c.result == ResultOk ? 1u : 0u);
    SQLFreeTableNameList(names, static_cast<int32_t>(count), nullptr);
    count = 0;
    // A cancelled pass never reads its EMP row, which must not be left for the next case's count.
    fake_oci::reset();
    allowAll();
  }
}

TEST_F(TableListTest, CountThatFailsSkipsTheWarning) {
  options.countFirst = 1;
  // With threshold 0 a count of 5 would ask the user, but no answer is scripted: the listing must
  // go ahead unasked.
  options.warnThreshold = 0;
  // Both count rows go to the two failing executions, the first try and its retry, which leaves
  // EMP for the listing.
  fake_oci::queueResult({{"5"}});
  fake_oci::queueResult({{"5"}});
  fake_oci::queueResult({{"EMP", "SCOTT", "TABLE"}});
  fake_oci::failNext(Fn::oexec, 942);
  fake_oci::failNext(Fn::oexec, 942);
  ASSERT_EQ(list(), ResultOk);
  EXPECT_EQ(fake_oci::callCount(Fn::ocan), 1) << "the count is cancelled before its retry";
  EXPECT_EQ(listed(), (std::vector<std::string>{"SCOTT.EMP"}));
}

// Each pass logs on afresh, so that what the cursor keeps of its last statement goes with
// the logoff and every block of the pass is accounted for.
TEST_F(TableListTest, AllocationFailuresReleaseEverything) {
  // The fixture's session is given up first, so the number of live blocks taken below includes no
  // session.
  SQLLogOffSQLServer(session, nullptr);
  session = nullptr;
  std::int64_t before = xo::alloc_test::liveBlocks();
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    fake_oci::reset();
    logOn();
    describeDemoProcedures();
    fake_oci::queueResult(catalogueRows);
    fake_oci::queueResult(packageSource);
    // Set only after the logon and the scripting, so n counts from the first allocation made by
    // list().
    xo::alloc_test::failAt(n, xo::alloc_test::FailMode::Transient);
    int32_t result = list();
    bool injected = xo::alloc_test::failureInjected();
    xo::alloc_test::reset();
    // Running out of memory inside the listing gives back no names at all, with each slot set to
    // null rather than left at a partial list.
    if (result == ResultNoMemory) {
      EXPECT_EQ(count, 0u);
      for (uint16_t i = 0; i < Capacity; ++i)
        EXPECT_EQ(names[i], nullptr);
    } else if (result == ResultError) {
      // The cursor could not queue or bind a column: Oracle's out-of-memory code and text.
      EXPECT_NE(std::string(errorText).find("ORA-01019"), std::string::npos) << errorText;
    } else {
      EXPECT_EQ(result, ResultOk);
      // Success has to mean the complete list of nine, even in a pass where an allocation failed.
      EXPECT_EQ(count, 9u);
    }
    SQLFreeTableNameList(names, static_cast<int32_t>(count), nullptr);
    count = 0;
    SQLLogOffSQLServer(session, nullptr);
    session = nullptr;
    // Checked after the names are freed and the session is logged off, for each of the three
    // outcomes.
    EXPECT_EQ(xo::alloc_test::liveBlocks(), before) << "leak";
    if (!injected)
      break;
  }
}

}  // namespace

namespace {

TEST_F(TableListTest, CountBeyondSixteenBitsIsComparedAndShownInFull) {
  options.countFirst = 1;
  // The largest value a signed 16-bit threshold can hold. Cut to 16 bits, 70000 would be 4464,
  // which is below it, and the warning would not appear.
  options.warnThreshold = 32767;
  user->answerMessageBox("Allow Reporting On", IDYES);
  fake_oci::queueResult({{"70000"}});
  fake_oci::queueResult({});
  ASSERT_EQ(list(), ResultOk);
  auto boxes = user->messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Warning: 70000 table names will be returned.\nProceed?");
}

TEST_F(TableListTest, AtMostOneHundredPackagesAreScanned) {
  std::vector<Row> rows;
  // One package more than the limit, all within the first batch of 150 rows.
  for (int i = 1; i <= 101; ++i)
    rows.push_back({"PKG" + std::to_string(i), "SCOTT", "PACKAGE"});
  fake_oci::queueResult(rows);
  ASSERT_EQ(list(), ResultOk);
  std::size_t sourceStatements = 0;
  for (const auto& statement : parsed())
    if (statement.find("sys.all_source") != std::string::npos)
      ++sourceStatements;
  EXPECT_EQ(sourceStatements, 100u);
  // The scan goes in catalogue order, so PKG100 is the last one read and PKG101 is passed over
  // without an error.
  EXPECT_NE(parsed().back().find("'PKG100'"), std::string::npos);
}

}  // namespace
