// Schema DDL through the stand-in, as scripts bring it: cases of a statement and what Oracle 7
// answers (rows, the SQL*Plus feedback line, or the error), run in order on one database by
// sessions that stay logged on, so that transactions and CURRVAL carry from case to case.
//
// schema_ddl_cases.txt:
//
//   connect USER            (between cases: the next cases run as USER; password "pw",
//                            SYSTEM's is the test database's)
//   statement text, one or more lines
//   ----
//   the rows, one line each, values joined by " | " (NULL as <null>); or the feedback line
//   ("1 row created.", "Table created."); or the start of the error text ("ORA-02291")
//   ====
//
// Lines starting with '#' between cases are comments. The second test loads whole schema
// scripts of the classic demonstration tables and of a human-resources schema.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <sstream>

#include "case_file.h"
#include "script_runner.h"
#include "test_database.h"

namespace {

using ociw32::testing::TestDatabase;

std::string describe(const ociw32::StatementOutcome& o) {
  if (o.code != 0)
    return o.message;
  if (!o.isQuery)
    return ociw32::feedbackLine(o);
  std::string out;
  for (const auto& row : o.result.rows) {
    if (!out.empty())
      out += "\n";
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0)
        out += " | ";
      out += row[i] ? *row[i] : "<null>";
    }
  }
  return out.empty() ? "no rows selected" : out;
}

class SchemaDdl : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(db_.error(), ""); }

  ociw32::ScriptSession& session(const std::string& user) {
    std::unique_ptr<ociw32::ScriptSession>& s = sessions_[user];
    if (!s) {
      s = std::make_unique<ociw32::ScriptSession>();
      std::string message;
      std::string password = user == "SYSTEM" ? db_.systemPassword() : "pw";
      EXPECT_EQ(s->logon(db_.connectText(user), password, message), 0) << user << ": " << message;
    }
    return *s;
  }

  TestDatabase db_;
  std::map<std::string, std::unique_ptr<ociw32::ScriptSession>> sessions_;
};

TEST_F(SchemaDdl, EachCaseGivesOraclesAnswer) {
  std::vector<xo::test::CaseBlock> cases =
      xo::test::readCaseFile(SCHEMA_CASES_FILE, "connect ", "SYSTEM");
  ASSERT_FALSE(cases.empty()) << "no cases read from " << SCHEMA_CASES_FILE;
  for (const xo::test::CaseBlock& c : cases) {
    const std::string& user = c.setting;  // the last "connect USER"
    if (c.statement == "logon") {
      // The case is the logon itself (of a user who may not log on).
      ociw32::ScriptSession probe;
      std::string message;
      probe.logon(db_.connectText(user), "pw", message);
      EXPECT_EQ(message, c.expected) << "case at line " << c.line;
      continue;
    }
    ociw32::ScriptSession& s = session(user);
    std::string actual = describe(s.run(c.statement));
    if (c.expected.rfind("ORA-", 0) == 0)
      actual = actual.substr(0, c.expected.size());
    EXPECT_EQ(actual, c.expected) << "case at line " << c.line << " as " << user << ":\n"
                                  << c.statement;
  }
}

// Whole scripts in the form they are published in: every statement must succeed, and the
// dictionary must show what they made.
TEST_F(SchemaDdl, SchemaScriptsLoadAndTheDictionaryShowsThem) {
  ASSERT_EQ(db_.runAsSystem("CREATE USER SCOTT IDENTIFIED BY tiger;\n"
                            "GRANT CONNECT, RESOURCE TO SCOTT;\n"
                            "CREATE USER HR IDENTIFIED BY hr;\n"
                            "GRANT CONNECT, RESOURCE TO HR;\n"
                            "CREATE USER HR_READER IDENTIFIED BY reader;\n"
                            "GRANT CREATE SESSION TO HR_READER;\n"),
            "");
  ASSERT_EQ(db_.loadScottTables("SCOTT", "tiger"), "");
  ASSERT_EQ(db_.runFile("HR", "hr", std::string(SCHEMA_SCRIPTS_DIR) + "/hr.sql"), "");

  auto rows = [&](const std::string& user, const std::string& pw, const std::string& sql) {
    std::string error;
    auto r = db_.query(user, pw, sql, &error);
    EXPECT_EQ(error, "") << sql;
    std::vector<std::string> out;
    for (const auto& row : r) {
      std::string line;
      for (size_t i = 0; i < row.size(); ++i)
        line += (i ? "|" : "") + row[i].value_or("<null>");
      out.push_back(line);
    }
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(rows("SCOTT", "tiger",
                 "SELECT table_name, constraint_name, constraint_type, r_constraint_name "
                 "FROM user_constraints ORDER BY 1, 2"),
            (V{"DEPT|PK_DEPT|P|<null>", "EMP|FK_DEPTNO|R|PK_DEPT", "EMP|PK_EMP|P|<null>"}));
  EXPECT_EQ(rows("SCOTT", "tiger",
                 "SELECT table_name, COUNT(*) FROM user_tables GROUP BY table_name ORDER BY 1"),
            (V{"BONUS|1", "DEPT|1", "EMP|1", "SALGRADE|1"}));
  EXPECT_EQ(rows("SCOTT", "tiger", "SELECT COUNT(*), SUM(sal) FROM emp"), (V{"14|29025"}));
  EXPECT_EQ(rows("HR", "hr",
                 "SELECT object_type, COUNT(*) FROM user_objects GROUP BY object_type ORDER BY 1"),
            (V{"INDEX|15", "SEQUENCE|3", "TABLE|7", "VIEW|1"}));
  EXPECT_EQ(rows("HR", "hr",
                 "SELECT constraint_type, COUNT(*) FROM user_constraints "
                 "GROUP BY constraint_type ORDER BY 1"),
            (V{"C|15", "P|7", "R|10", "U|1"}));
  EXPECT_EQ(rows("HR", "hr",
                 "SELECT constraint_name, delete_rule, r_constraint_name FROM user_constraints "
                 "WHERE table_name = 'EMPLOYEES' AND constraint_type = 'R' ORDER BY 1"),
            (V{"EMP_DEPT_FK|NO ACTION|DEPT_ID_PK", "EMP_JOB_FK|NO ACTION|JOB_ID_PK",
               "EMP_MANAGER_FK|NO ACTION|EMP_EMP_ID_PK"}));
  EXPECT_EQ(rows("HR", "hr",
                 "SELECT index_name, uniqueness FROM user_indexes WHERE table_name = 'EMPLOYEES' "
                 "ORDER BY 1"),
            (V{"EMP_DEPARTMENT_IX|NONUNIQUE", "EMP_EMAIL_UK|UNIQUE", "EMP_EMP_ID_PK|UNIQUE",
               "EMP_JOB_IX|NONUNIQUE", "EMP_MANAGER_IX|NONUNIQUE", "EMP_NAME_IX|NONUNIQUE"}));
  EXPECT_EQ(rows("HR", "hr",
                 "SELECT column_name, column_position FROM user_ind_columns "
                 "WHERE index_name = 'EMP_NAME_IX' ORDER BY 2"),
            (V{"LAST_NAME|1", "FIRST_NAME|2"}));
  EXPECT_EQ(rows("HR", "hr",
                 "SELECT sequence_name, increment_by, last_number FROM user_sequences ORDER BY 1"),
            (V{"DEPARTMENTS_SEQ|10|290", "EMPLOYEES_SEQ|1|208", "LOCATIONS_SEQ|100|3300"}));
  EXPECT_EQ(rows("HR", "hr", "SELECT comments FROM user_tab_comments WHERE table_name = 'REGIONS'"),
            (V{"Regions of the world."}));
  EXPECT_EQ(rows("HR", "hr",
                 "SELECT comments FROM user_col_comments WHERE table_name = 'EMPLOYEES' "
                 "AND column_name = 'SALARY'"),
            (V{"Monthly salary of the employee. Must be greater than zero."}));
  EXPECT_EQ(rows("HR", "hr", "SELECT view_name, text FROM user_views"),
            (V{"EMP_DETAILS_VIEW|SELECT e.employee_id, e.last_name, d.department_name, "
               "j.job_title\n  FROM employees e, departments d, jobs j\n WHERE e.department_id "
               "= d.department_id\n   AND j.job_id = e.job_id"}));
  // What the grants let the reader do.
  EXPECT_EQ(rows("HR_READER", "reader", "SELECT COUNT(*) FROM hr.employees"), (V{"8"}));
  EXPECT_EQ(rows("HR_READER", "reader", "SELECT COUNT(*) FROM all_tables WHERE owner = 'HR'"),
            (V{"2"}));
  std::string error;
  db_.query("HR_READER", "reader", "SELECT * FROM hr.jobs", &error);
  EXPECT_EQ(error.substr(0, 9), "ORA-00942");
  EXPECT_EQ(db_.run("HR_READER", "reader", "CREATE TABLE t (n NUMBER);"),
            "line 1: ORA-01031: insufficient privileges");
}

// A database of the first catalogue format (no constraint, sequence or privilege tables, users
// with implicit rights) is brought to the current one at the next logon, and its users keep
// what they could do.
TEST_F(SchemaDdl, DatabasesOfTheFirstFormatAreUpgraded) {
  ASSERT_EQ(db_.runAsSystem("CREATE USER OLD IDENTIFIED BY pw;\n"), "");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db_.path().c_str(), &raw), SQLITE_OK);
  const char* firstFormat = R"SQL(
    UPDATE "OCIW32$SETTINGS" SET VALUE = '1' WHERE NAME = 'FORMAT';
    DROP VIEW "SYS.USER_SEQUENCES";
    DELETE FROM "OCIW32$COLUMNS" WHERE OBJ_ID IN
      (SELECT OBJ_ID FROM "OCIW32$OBJECTS" WHERE NAME = 'USER_SEQUENCES');
    DELETE FROM "OCIW32$GRANTS" WHERE OBJ_ID IN
      (SELECT OBJ_ID FROM "OCIW32$OBJECTS" WHERE NAME = 'USER_SEQUENCES');
    DELETE FROM "OCIW32$SYNONYMS" WHERE OBJ_ID IN
      (SELECT OBJ_ID FROM "OCIW32$OBJECTS" WHERE NAME = 'USER_SEQUENCES');
    DELETE FROM "OCIW32$OBJECTS" WHERE NAME = 'USER_SEQUENCES';
    DROP TABLE "OCIW32$SEQUENCES";
  )SQL";
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(raw, firstFormat, nullptr, nullptr, &message), SQLITE_OK)
      << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(raw);

  EXPECT_EQ(db_.run("OLD", "pw", "CREATE SEQUENCE s START WITH 5;\nCREATE TABLE t (n NUMBER);"),
            "");
  auto rows = db_.query("OLD", "pw", "SELECT sequence_name, last_number FROM user_sequences");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].value_or(""), "S");
  EXPECT_EQ(rows[0][1].value_or(""), "5");
  EXPECT_EQ(db_.query("OLD", "pw", "SELECT granted_role FROM user_role_privs").size(), 2u);
}

}  // namespace
