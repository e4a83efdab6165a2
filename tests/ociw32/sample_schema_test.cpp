// Published-style sample schemas and report queries against the stand-in: the classic
// demonstration tables (demobld.sql), an order-entry schema (orders.sql) and a
// human-resources one (../schema/hr.sql) are loaded as SQL*Plus runs them, then the cases of
// sample/*_cases.txt run in order, each a statement and what Oracle 7 answers:
//
//   connect USER            (between cases: the next cases run as USER)
//   statement text, one or more lines
//   ----
//   the rows, one a line, columns separated by '|' (NULL for a null), "no rows selected" for
//   none; the SQL*Plus feedback line of other statements ("1 row updated."); or the start of
//   the error text ("ORA-00904" or the whole message)
//   ====
//
// Lines starting with '#' between cases are comments. Sessions stay logged on from case to
// case, so a transaction carries over until its COMMIT or ROLLBACK.
#include <gtest/gtest.h>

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
        out += "|";
      out += row[i] ? *row[i] : "NULL";
    }
  }
  return out.empty() ? "no rows selected" : out;
}

const std::map<std::string, std::string> kPasswords = {
    {"SCOTT", "tiger"},      {"HR", "hr"},    {"OE", "oe"}, {"ADAMS", "wood"},
    {"HR_READER", "reader"}, {"NEWBIE", "pw"}};

class SampleSchemas : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TestDatabase();
    ASSERT_EQ(db_->error(), "");
    ASSERT_EQ(db_->runAsSystem("CREATE USER SCOTT IDENTIFIED BY tiger;\n"
                               "GRANT CONNECT, RESOURCE TO SCOTT;\n"
                               "CREATE USER HR IDENTIFIED BY hr;\n"
                               "GRANT CONNECT, RESOURCE TO HR;\n"
                               "CREATE USER OE IDENTIFIED BY oe;\n"
                               "GRANT CONNECT, RESOURCE, CREATE PUBLIC SYNONYM TO OE;\n"
                               "CREATE USER ADAMS IDENTIFIED BY wood;\n"
                               "CREATE USER HR_READER IDENTIFIED BY reader;\n"
                               "GRANT CREATE SESSION TO HR_READER;\n"
                               "GRANT CONNECT TO ADAMS;\n"),
              "");
    // Scripts as SQL*Plus runs them: a failing statement is reported and the run goes on.
    std::string dir = std::string(SAMPLE_DIR) + "/";
    scriptErrors_ = new std::string;
    auto load = [&](const std::string& user, const std::string& path) {
      std::ostringstream out, err;
      ociw32::ScriptRunner runner(out, err, {true, true, db_->service()});
      ASSERT_TRUE(runner.connect(user, kPasswords.at(user))) << err.str();
      runner.runFile(path, "", 0);
      runner.finish();
      std::string text = err.str();
      // Keep the file's name only, so that the expected lines do not depend on the tree.
      for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at))
        text.replace(at, path.size(), path.substr(path.rfind('/') + 1));
      *scriptErrors_ += text;
    };
    load("SCOTT", dir + "demobld.sql");
    load("OE", dir + "orders.sql");
    load("HR", std::string(SCHEMA_DIR) + "/hr.sql");
  }
  static void TearDownTestSuite() {
    delete scriptErrors_;
    delete db_;
  }

  ociw32::ScriptSession& session(const std::string& user) {
    std::unique_ptr<ociw32::ScriptSession>& s = sessions_[user];
    if (!s) {
      s = std::make_unique<ociw32::ScriptSession>();
      std::string message;
      std::string password = user == "SYSTEM" ? db_->systemPassword() : kPasswords.at(user);
      EXPECT_EQ(s->logon(db_->connectText(user), password, message), 0) << user << ": " << message;
    }
    return *s;
  }

  void runCases(const std::string& file) {
    std::string path = std::string(SAMPLE_DIR) + "/" + file;
    std::vector<xo::test::CaseBlock> cases = xo::test::readCaseFile(path, "connect ", "SCOTT");
    ASSERT_FALSE(cases.empty()) << "no cases read from " << path;
    for (const xo::test::CaseBlock& c : cases) {
      const std::string& user = c.setting;  // the last "connect USER"
      std::string actual = describe(session(user).run(c.statement));
      if (c.expected.rfind("ORA-", 0) == 0 && actual.rfind("ORA-", 0) == 0)
        actual = actual.substr(0, c.expected.size());
      EXPECT_EQ(actual, c.expected) << path << ":" << c.line << " as " << user << "\n"
                                    << c.statement;
    }
  }

  static TestDatabase* db_;
  static std::string* scriptErrors_;
  std::map<std::string, std::unique_ptr<ociw32::ScriptSession>> sessions_;
};

TestDatabase* SampleSchemas::db_ = nullptr;
std::string* SampleSchemas::scriptErrors_ = nullptr;

// Only the DROP TABLEs of tables not there yet fail, as on a fresh Oracle schema.
TEST_F(SampleSchemas, ScriptsLoadWithOnlyTheExpectedErrors) {
  EXPECT_EQ(*scriptErrors_,
            "demobld.sql:19: ORA-00942: table or view does not exist\n"
            "demobld.sql:20: ORA-00942: table or view does not exist\n"
            "demobld.sql:21: ORA-00942: table or view does not exist\n"
            "demobld.sql:22: ORA-00942: table or view does not exist\n"
            "demobld.sql:23: ORA-00942: table or view does not exist\n");
}

TEST_F(SampleSchemas, ClassicDemonstrationTables) {
  runCases("scott_cases.txt");
}
TEST_F(SampleSchemas, OrderEntry) {
  runCases("orders_cases.txt");
}
TEST_F(SampleSchemas, HumanResources) {
  runCases("hr_cases.txt");
}

TEST_F(SampleSchemas, Users) {
  runCases("admin_cases.txt");
}

// The classic script that makes SCOTT and his tables as SYSTEM: users by GRANT ... IDENTIFIED
// BY, ALTER USER, CONNECT inside the script; only what is not there yet fails to be dropped.
TEST(SampleScripts, UtlsamplMakesItsUsersAndTables) {
  TestDatabase db;
  ASSERT_EQ(db.error(), "");
  std::string path = std::string(SAMPLE_DIR) + "/utlsampl.sql";
  std::ostringstream out, err;
  ociw32::ScriptRunner runner(out, err, {true, true, db.service()});
  ASSERT_TRUE(runner.connect("SYSTEM", db.systemPassword())) << err.str();
  runner.runFile(path, "", 0);
  runner.finish();
  std::string text = err.str();
  for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at))
    text.replace(at, path.size(), "utlsampl.sql");
  EXPECT_EQ(text,
            "utlsampl.sql:14: ORA-01918: user 'SCOTT' does not exist\n"
            "utlsampl.sql:15: ORA-01918: user 'ADAMS' does not exist\n"
            "utlsampl.sql:16: ORA-01918: user 'JONES' does not exist\n"
            "utlsampl.sql:17: ORA-01918: user 'CLARK' does not exist\n"
            "utlsampl.sql:18: ORA-01918: user 'BLAKE' does not exist\n"
            "utlsampl.sql:20: ORA-01432: public synonym to be dropped does not exist\n"
            "utlsampl.sql:29: ORA-00942: table or view does not exist\n"
            "utlsampl.sql:34: ORA-00942: table or view does not exist\n"
            "utlsampl.sql:79: ORA-00942: table or view does not exist\n"
            "utlsampl.sql:87: ORA-00942: table or view does not exist\n");
  std::string error;
  auto rows = db.query("SCOTT", "tiger", "SELECT COUNT(*), SUM(sal) FROM emp", &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].value_or(""), "14");
  EXPECT_EQ(rows[0][1].value_or(""), "29025");
  rows = db.query("BLAKE", "paper", "SELECT USER FROM dual", &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].value_or(""), "BLAKE");
}

// The cursor area's ft after each kind of statement: the SQL function codes of the OCI's
// table, which clients read to tell a query from the rest.
TEST_F(SampleSchemas, EachStatementLeavesItsFunctionCode) {
  const struct {
    const char* statement;
    uint16_t code;
  } kCases[] = {
      {"CREATE TABLE ft_t (n NUMBER)", 1},
      {"INSERT INTO ft_t VALUES (1)", 3},
      {"SELECT n FROM ft_t", 4},
      {"UPDATE ft_t SET n = 2", 5},
      {"DELETE FROM ft_t", 9},
      {"CREATE VIEW ft_v AS SELECT n FROM ft_t", 10},
      {"CREATE SEQUENCE ft_s", 13},
      {"CREATE INDEX ft_i ON ft_t (n)", 20},
      {"ALTER TABLE ft_t ADD (m NUMBER)", 26},
      {"GRANT SELECT ON ft_t TO adams", 28},
      {"REVOKE SELECT ON ft_t FROM adams", 29},
      {"CREATE SYNONYM ft_y FOR ft_t", 30},
      {"COMMENT ON TABLE ft_t IS 'x'", 38},
      {"ALTER SESSION SET NLS_DATE_FORMAT = 'DD-MON-YY'", 52},
      {"COMMIT", 54},
      {"ROLLBACK", 55},
      {"TRUNCATE TABLE ft_t", 85},
      {"DROP SYNONYM ft_y", 31},
      {"DROP INDEX ft_i", 21},
      {"DROP SEQUENCE ft_s", 16},
      {"DROP VIEW ft_v", 7},
      {"DROP TABLE ft_t", 8},
  };
  ociw32::ScriptSession& s = session("SCOTT");
  for (const auto& c : kCases) {
    ociw32::StatementOutcome o = s.run(c.statement);
    EXPECT_EQ(o.code, 0) << c.statement << ": " << o.message;
    EXPECT_EQ(o.functionCode, c.code) << c.statement;
  }
}

}  // namespace
