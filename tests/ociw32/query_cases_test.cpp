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

#include <fstream>
#include <string>
#include <vector>

#include "script_runner.h"
#include "test_database.h"

namespace {

struct Case {
  int line = 0;
  std::string statement;
  std::string expected;
};

std::vector<Case> readCases(const char* path) {
  std::ifstream in(path);
  std::vector<Case> cases;
  std::string line;
  Case current;
  int state = 0;  // 0 between cases, 1 statement, 2 expected
  int number = 0;
  auto append = [](std::string& to, const std::string& l) {
    if (!to.empty()) to += "\n";
    to += l;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (state == 0) {
      if (line.empty() || line[0] == '#') continue;
      current = Case{};
      current.line = number;
      state = 1;
    }
    if (line == "----") {
      state = 2;
    } else if (line == "====") {
      cases.push_back(current);
      state = 0;
    } else if (state == 1) {
      append(current.statement, line);
    } else {
      append(current.expected, line);
    }
  }
  return cases;
}

std::string produce(const ociw32::StatementOutcome& o) {
  if (o.code != 0) return o.message;
  std::string out;
  for (const auto& row : o.result.rows) {
    if (!out.empty()) out += "\n";
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) out += "|";
      out += row[i] ? *row[i] : "NULL";
    }
  }
  return out;
}

TEST(QueryCases, EachStatementGivesOraclesRowsOrError) {
  std::vector<Case> cases = readCases(QUERY_CASES_FILE);
  ASSERT_FALSE(cases.empty()) << "no cases read from " << QUERY_CASES_FILE;
  ociw32::testing::TestDatabase db;
  ASSERT_EQ(db.error(), "");
  ASSERT_EQ(db.runAsSystem("CREATE USER SCOTT IDENTIFIED BY tiger;\n"
                           "GRANT CONNECT, RESOURCE TO SCOTT;"), "");
  ASSERT_EQ(db.createDeptEmp("SCOTT", "tiger"), "");
  ociw32::ScriptSession session;
  std::string message;
  ASSERT_EQ(session.logon(db.connectText("SCOTT"), "tiger", message), 0) << message;
  for (const Case& c : cases) {
    std::string actual = produce(session.run(c.statement));
    EXPECT_EQ(actual, c.expected) << QUERY_CASES_FILE << ":" << c.line << "\n" << c.statement;
  }
}

}  // namespace
