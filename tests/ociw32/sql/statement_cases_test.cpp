// Oracle statements and the SQLite text (or the Oracle error) the front end makes of them,
// one case per block of statement_cases.txt:
//
//   statement text, one or more lines
//   ----
//   expected SQLite text, or the expected "ORA-nnnnn: ..." message
//   ====
//
// Lines starting with '#' between cases are comments. Set XO_SQL_CASES_PRINT=1 to print what
// the front end produced for every case.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "case_file.h"
#include "fixture.h"

namespace ociw32::sql::testing {
namespace {

std::string produce(TestCatalogue& catalogue, const SessionContext& context,
                    const std::string& text) {
  Statement st;
  if (SqlError e = parseStatement(text, st))
    return e.text;
  CompiledStatement c;
  if (SqlError e = compileStatement(st, catalogue, context, {}, c))
    return e.text;
  return c.sqliteText;
}

TEST(StatementCases, EachCaseGivesItsSqliteTextOrError) {
  std::vector<xo::test::CaseBlock> cases = xo::test::readCaseFile(SQL_CASES_FILE);
  ASSERT_FALSE(cases.empty()) << "no cases read from " << SQL_CASES_FILE;
  TestCatalogue catalogue;
  SessionContext context;
  context.user = "SCOTT";
  bool print = std::getenv("XO_SQL_CASES_PRINT") != nullptr;
  for (const xo::test::CaseBlock& c : cases) {
    std::string actual = produce(catalogue, context, c.statement);
    if (print)
      std::printf("%s\n----\n%s\n====\n\n", c.statement.c_str(), actual.c_str());
    EXPECT_EQ(actual, c.expected) << "case at line " << c.line << ":\n" << c.statement;
  }
}

// Every SQLite text the cases expect must also be accepted by SQLite itself.
TEST(StatementCases, ExpectedTextsPrepareInSqlite) {
  TestDatabase db;
  for (const xo::test::CaseBlock& c : xo::test::readCaseFile(SQL_CASES_FILE)) {
    if (c.expected.rfind("ORA-", 0) == 0)
      continue;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db.db, c.expected.c_str(), -1, &stmt, nullptr);
    EXPECT_EQ(rc, SQLITE_OK) << "case at line " << c.line << ": " << sqlite3_errmsg(db.db);
    sqlite3_finalize(stmt);
  }
}

}  // namespace
}  // namespace ociw32::sql::testing
