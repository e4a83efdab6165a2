// The table-name list and opening what it lists, through the loaded module against the
// stand-in: kinds, patterns, the SYS rule, packaged procedures, procedures left out, capacity,
// the count warning with each answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "oracle_fixture.h"
#include "resources/resource_ids.h"

namespace {

using xo::e2e::OracleFixture;

// Sizes both arrays and is the default capacity passed to the driver, so a full list ends where
// the arrays do.
constexpr uint16_t Capacity = 64;

// Holds one table-name list at a time: the driver fills the names, their kinds and the count, and
// the tests read them through listed(). The names are the driver's allocations and go back to it
// through SQLFreeTableNameList, either before the next fetch or at teardown.
class TableListTest : public OracleFixture {
 protected:
  void SetUp() override {
    OracleFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // logon would run on a fixture that is half built.
    if (HasFatalFailure())
      return;
    logOn();
  }
  void TearDown() override {
    // The names are freed first, while the base fixture that supplies the driver's functions is
    // still up.
    api().SQLFreeTableNameList(names, static_cast<int32_t>(count), nullptr);
    OracleFixture::TearDown();
  }
  FetchOptions kinds(int16_t tables, int16_t views, int16_t system, int16_t synonyms,
                     int16_t procedures, const char* name = "", const char* creator = "") {
    // Zeroing leaves countFirst and warnThreshold at 0, so a test that wants the count warning
    // sets them itself. The patterns are copied without a length check and must fit their fields.
    FetchOptions o{};
    o.tables = tables;
    o.views = views;
    o.systemTables = system;
    o.synonyms = synonyms;
    o.procedures = procedures;
    std::strcpy(o.tableNamePattern, name);
    std::strcpy(o.creatorPattern, creator);
    return o;
  }
  int32_t list(FetchOptions& options, uint16_t capacity = Capacity) {
    // The free needs the old count, so the count is reset only afterwards. This lets a test fetch
    // repeatedly. The options go in by reference because the fetch can change them, as the
    // threshold in CountWarningAnswers shows.
    api().SQLFreeTableNameList(names, static_cast<int32_t>(count), nullptr);
    count = 0;
    return api().SQLFetchTableNameListVer19(session, nullptr, names, kindOf, capacity, &count,
                                            &options, errorText);
  }
  // "NAME:kind" for each entry, in the order listed.
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    // The parentheses make a std::string first; names[i] + ":" alone would try to add two
    // pointers. SCOTT.EMP of kind 1 becomes "SCOTT.EMP:1".
    for (uint32_t i = 0; i < count; ++i)
      out.push_back(names[i] + (":" + std::to_string(kindOf[i])));
    return out;
  }
  static bool contains(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
  }

  char* names[Capacity] = {};
  int16_t kindOf[Capacity] = {};
  uint32_t count = 0;
};

TEST_F(TableListTest, ListsEachKindOfScott) {
  FetchOptions options = kinds(1, 1, 0, 1, 1, "", "SCOTT");
  ASSERT_EQ(list(options), ResultOk) << errorText;
  std::vector<std::string> got = listed();
  for (const char* expected :
       {"SCOTT.DEPT:1", "SCOTT.EMP:1", "SCOTT.EMP_V:1", "SCOTT.STAFF:1", "SCOTT.Proc(EMP_ROWS):2",
        "SCOTT.Proc(EMP_PKG.LIST_ALL):2", "SCOTT.Proc(EMP_PKG.IN_DEPT):2"})
    EXPECT_TRUE(contains(got, expected)) << expected;
  EXPECT_FALSE(contains(got, "SCOTT.Proc(GET_NAME):2")) << "an OUT argument leaves it out";
  EXPECT_FALSE(contains(got, "SCOTT.Proc(EMP_PKG.NOT_LISTED):2")) << "commented out";
  EXPECT_FALSE(contains(got, "SCOTT.Proc(EMP_PKG.HEAD_COUNT):2")) << "a function";
  // A packaged procedure has a dot after EMP_PKG, so "EMP_PKG:" could only come from the package
  // being listed under its bare name.
  for (const std::string& entry : got)
    EXPECT_EQ(entry.find("EMP_PKG:"), std::string::npos);
  // Packaged procedures come after everything else.
  auto firstPackaged = std::find_if(got.begin(), got.end(), [](const std::string& e) {
    return e.find("Proc(EMP_PKG.") != std::string::npos;
  });
  // From the first packaged procedure to the end, each entry must be a packaged one. The checks
  // above already require two of them, so this loop has entries to look at.
  for (auto it = firstPackaged; it != got.end(); ++it)
    EXPECT_NE(it->find("Proc(EMP_PKG."), std::string::npos) << *it;
}

TEST_F(TableListTest, KindsAndTheSysRule) {
  // The lists test membership only: entries named in neither do not fail a case.
  struct Case {
    const char* label;
    FetchOptions options;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // "%E%" matches EMP, DEPT and HELP_TOPICS alike, so in those three cases only the flags decide
  // what is listed. In "E_P" the underscore stands for exactly one character, which fits EMP but
  // not DEPT.
  const Case cases[] = {
      {"views only", kinds(0, 1, 0, 0, 0, "EMP%"), {"SCOTT.EMP_V:1"}, {"SCOTT.EMP:1"}},
      {"tables leave SYS owners out",
       kinds(1, 0, 0, 0, 0, "%E%"),
       {"SCOTT.EMP:1", "SCOTT.DEPT:1"},
       {"SYSTEM.HELP_TOPICS:1"}},
      {"system tables only",
       kinds(0, 0, 1, 0, 0, "%E%"),
       {"SYSTEM.HELP_TOPICS:1"},
       {"SCOTT.EMP:1"}},
      {"both kinds of table",
       kinds(1, 0, 1, 0, 0, "%E%"),
       {"SYSTEM.HELP_TOPICS:1", "SCOTT.EMP:1"},
       {}},
      {"synonyms", kinds(0, 0, 0, 1, 0, "STAFF"), {"SCOTT.STAFF:1"}, {}},
      {"name pattern with _", kinds(1, 0, 0, 0, 0, "E_P"), {"SCOTT.EMP:1"}, {"SCOTT.DEPT:1"}},
  };
  // Each case is copied because list() takes options it may change, and the table is const.
  for (Case c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(list(c.options), ResultOk) << errorText;
    std::vector<std::string> got = listed();
    for (const auto& entry : c.present)
      EXPECT_TRUE(contains(got, entry)) << entry;
    for (const auto& entry : c.absent)
      EXPECT_FALSE(contains(got, entry)) << entry;
  }
}

TEST_F(TableListTest, PackagesOfOneNameUnderTwoOwnersListTheirOwnProcedures) {
  ASSERT_EQ(database().runAsSystem("CREATE USER BOB IDENTIFIED BY builder;\n"
                                   "GRANT CONNECT, RESOURCE TO BOB;"),
            "");
  // The grant at the end is what lets SCOTT's session see BOB's package.
  ASSERT_EQ(database().run("BOB", "builder", R"(
CREATE OR REPLACE PACKAGE SN AS
  PROCEDURE B_ONE(N NUMBER);
END SN;
/
CREATE OR REPLACE PACKAGE BODY SN AS
  PROCEDURE B_ONE(N NUMBER) IS BEGIN NULL; END B_ONE;
END SN;
/
GRANT EXECUTE ON SN TO SCOTT;
)"),
            "");
  ASSERT_EQ(database().run("SCOTT", "tiger", R"(
CREATE OR REPLACE PACKAGE SN AS
  PROCEDURE S_ONE(N NUMBER);
END SN;
/
CREATE OR REPLACE PACKAGE BODY SN AS
  PROCEDURE S_ONE(N NUMBER) IS BEGIN NULL; END S_ONE;
END SN;
/
)"),
            "");
  // A session sees the objects made before it logged on.
  api().SQLLogOffSQLServer(session, nullptr);
  session = nullptr;
  logOn();
  FetchOptions options = kinds(0, 0, 0, 0, 1, "SN");
  ASSERT_EQ(list(options), ResultOk) << errorText;
  std::vector<std::string> got = listed();
  // Sorting keeps the order of the two owners out of the test, while comparing whole vectors still
  // fails on a procedure listed under the wrong owner or listed twice.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"BOB.Proc(SN.B_ONE):2", "SCOTT.Proc(SN.S_ONE):2"}));
}

TEST_F(TableListTest, QuotesInPatternsReachTheServerSafely) {
  // Pasted unescaped into a statement, the quote after X would end the literal and OR 'A'='A'
  // would hold for each row. An OK result with no entries shows the quotes were matched as text.
  FetchOptions options = kinds(1, 1, 0, 1, 1, "X' OR 'A'='A", "S'%");
  ASSERT_EQ(list(options), ResultOk) << errorText;
  EXPECT_EQ(count, 0u) << "the pattern is a literal, not SQL";
}

TEST_F(TableListTest, CapacityCutsTheList) {
  FetchOptions options = kinds(1, 1, 0, 1, 1, "", "SCOTT");
  // The same options list at least seven entries in ListsEachKindOfScott. Here two are kept, and
  // the cut is reported as success, not as an error.
  ASSERT_EQ(list(options, 2), ResultOk) << errorText;
  EXPECT_EQ(count, 2u);
}

TEST_F(TableListTest, CountWarningAnswers) {
  // SCOTT's tables, view and synonym: 4 objects, above a threshold of 1.
  FetchOptions options = kinds(1, 1, 0, 1, 0, "", "SCOTT");
  options.countFirst = 1;
  options.warnThreshold = 1;

  // Answers are queued before the fetch that raises the box, since the fetch does not return until
  // it has one.
  user->answerMessageBox("Allow Reporting On", std::vector<int>{IDYES});
  ASSERT_EQ(list(options), ResultOk) << errorText;
  EXPECT_EQ(count, 4u);

  user->answerMessageBox("Allow Reporting On", std::vector<int>{IDCANCEL});
  EXPECT_EQ(list(options), ResultCancelled);
  EXPECT_EQ(count, 0u);

  // No, then OK with a higher threshold: counted again, no second warning.
  user->answerMessageBox("Allow Reporting On", std::vector<int>{IDNO});
  // No leads to the options dialog. The typed 10 is written back to the caller's options, and 4
  // names do not exceed it, so the recount passes without a box.
  user->onTemplate("FETCH_OPTIONS_DLG").type(IDC_OPTIONS_THRESHOLD, "10").ok();
  ASSERT_EQ(list(options), ResultOk) << errorText;
  EXPECT_EQ(options.warnThreshold, 10);
  EXPECT_EQ(count, 4u);

  // The previous round left the threshold at 10, which 4 names would not exceed; back at 1, the
  // warning comes up again.
  options.warnThreshold = 1;
  user->answerMessageBox("Allow Reporting On", std::vector<int>{IDNO});
  user->onTemplate("FETCH_OPTIONS_DLG").cancel();
  EXPECT_EQ(list(options), ResultCancelled);

  auto boxes = user->messageBoxes();
  // One box each for Yes, Cancel, No and No. A second warning after the threshold was raised to 10
  // would make five.
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].text, "Warning: 4 table names will be returned.\nProceed?");
}

TEST_F(TableListTest, OpenAndCloseWhatIsListed) {
  FetchOptions options = kinds(1, 1, 0, 1, 1, "", "SCOTT");
  ASSERT_EQ(list(options), ResultOk) << errorText;
  // Without this an empty list would skip the loop and pass.
  ASSERT_GT(count, 0u);
  QueryOptions dates{AsDateTime, 0, 0};
  OpenRequest request{};
  // The request only points at the date options, so they must live as long as it is used.
  request.queryOptions = &dates;
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(names[i]);
    int16_t recognised = 0;
    DataFileHandle* handle = nullptr;
    ASSERT_EQ(api().SQLOpenDataFileIfRecognizedVer19(session, &request, names[i], kindOf[i],
                                                     nullptr, &recognised, &handle, nullptr),
              ResultOk);
    EXPECT_EQ(recognised, 1);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(api().SQLCloseDataFile(nullptr, &handle, nullptr), ResultOk);
    // Closing clears the caller's handle, so the second way of opening starts from null with the
    // same variable.
    EXPECT_EQ(handle, nullptr);

    // The kind is passed by pointer here, so a copy keeps the listed value unchanged whatever the
    // call writes.
    int16_t kind = kindOf[i];
    ASSERT_EQ(api().SQLOpenDataFileAndIndexChoice(session, nullptr, names[i], &kind, nullptr,
                                                  &handle, nullptr),
              ResultOk);
    EXPECT_EQ(api().SQLCloseDataFile(nullptr, &handle, nullptr), ResultOk);
  }
  // Starting at 1 proves that the call itself writes the 0, even with its other arguments null.
  int16_t answer = 1;
  EXPECT_EQ(api().SQLOpenDataAndIndexFileIfRecog(nullptr, nullptr, nullptr, nullptr, &answer,
                                                 nullptr, nullptr, nullptr),
            ResultOk);
  EXPECT_EQ(answer, 0);
}

}  // namespace
