// Oracle statements run on the stand-in through the OCI functions, with the rows or the error
// Oracle 7 gives for them, one case per block of query_cases.txt:
//
//   statement text, one or more lines
//   ----
//   the rows, one a line, columns separated by '|' (NULL for a null); or the "ORA-nnnnn: ..."
//   message; nothing for a statement that succeeds without rows
//   ====
//
// Lines starting with '#' between cases are comments. The cases run in order in one session of
// SCOTT, who owns the classic DEPT and EMP, so a case may build on the ones before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_file.h"
#include "script_runner.h"
#include "test_database.h"

namespace {

std::string produce(const ociw32::StatementOutcome& o) {
  if (o.code != 0)
    return o.message;
  std::string out;
  for (const auto& row : o.result.rows) {
    if (!out.empty())
      out += "\n";
    for (size_t i = 0; i < row.size(); ++i) {
      if (i)
        out += "|";
      out += row[i] ? *row[i] : "NULL";
    }
  }
  return out;
}

TEST(QueryCases, EachStatementGivesOraclesRowsOrError) {
  std::vector<xo::test::CaseBlock> cases = xo::test::readCaseFile(QUERY_CASES_FILE);
  ASSERT_FALSE(cases.empty()) << "no cases read from " << QUERY_CASES_FILE;
  ociw32::testing::TestDatabase db;
  ASSERT_EQ(db.error(), "");
  ASSERT_EQ(db.runAsSystem("CREATE USER SCOTT IDENTIFIED BY tiger;\n"
                           "GRANT CONNECT, RESOURCE TO SCOTT;"),
            "");
  ASSERT_EQ(db.loadScottTables("SCOTT", "tiger"), "");
  ociw32::ScriptSession session;
  std::string message;
  ASSERT_EQ(session.logon(db.connectText("SCOTT"), "tiger", message), 0) << message;
  for (const xo::test::CaseBlock& c : cases) {
    std::string actual = produce(session.run(c.statement));
    EXPECT_EQ(actual, c.expected) << QUERY_CASES_FILE << ":" << c.line << "\n" << c.statement;
  }
}

}  // namespace
