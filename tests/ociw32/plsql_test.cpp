// PL/SQL in the stand-in: the cases of plsql_cases.txt (a script, a query, its rows or the
// script's error), and what OCI clients see of blocks: host variables written back through
// obndra, errors with their codes and texts, triggers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "case_file.h"
#include "oci_helpers.h"

using namespace ociw32_test;
using ociw32::testing::TestDatabase;

namespace {

const char* kSchema = R"(
CREATE TABLE EMP (EMPNO NUMBER(4) NOT NULL, ENAME VARCHAR2(10), SAL NUMBER(7,2),
  DEPTNO NUMBER(2));
INSERT INTO EMP VALUES (7369, 'SMITH', 800, 20);
INSERT INTO EMP VALUES (7499, 'ALLEN', 1600, 30);
INSERT INTO EMP VALUES (7566, 'JONES', 2975, 20);
INSERT INTO EMP VALUES (7839, 'KING', 5000, 10);
CREATE TABLE LOG (MSG VARCHAR2(200));
COMMIT;
)";

class PlsqlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TestDatabase();
    ASSERT_EQ(db_->error(), "");
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  // A user of its own with the schema.
  static std::string freshUser() {
    static int n = 0;
    std::string user = "U" + std::to_string(++n);
    EXPECT_EQ(db_->runAsSystem("CREATE USER " + user + " IDENTIFIED BY pw;\n" +
                               "GRANT CONNECT, RESOURCE TO " + user + ";"),
              "");
    EXPECT_EQ(db_->run(user, "pw", kSchema), "");
    return user;
  }
  static std::string rowsText(const std::vector<std::vector<std::optional<std::string>>>& rows) {
    std::string out;
    for (const auto& r : rows) {
      if (!out.empty())
        out += "\n";
      for (size_t i = 0; i < r.size(); ++i)
        out += (i ? "|" : "") + r[i].value_or("(null)");
    }
    return out;
  }
  static TestDatabase* db_;
};
TestDatabase* PlsqlTest::db_ = nullptr;

TEST_F(PlsqlTest, ScriptCases) {
  std::vector<xo::test::CaseBlock> cases = xo::test::readCaseFile(PLSQL_CASES_FILE);
  ASSERT_FALSE(cases.empty());
  for (const xo::test::CaseBlock& c : cases) {
    // Three sections: the script, the query that shows what it did, its rows or the error.
    ASSERT_EQ(c.sections.size(), 3u) << "case at line " << c.line;
    const std::string& script = c.sections[0];
    const std::string& query = c.sections[1];
    std::string user = freshUser();
    // As SQL*Plus ends a script: what succeeded is committed.
    std::string error = db_->run(user, "pw", script + "\nCOMMIT;\n");
    if (c.expected.rfind("ORA-", 0) == 0) {
      size_t at = error.find("ORA-");
      std::string got = at == std::string::npos ? error : error.substr(at);
      EXPECT_EQ(got.substr(0, c.expected.size()), c.expected)
          << "case at line " << c.line << ": " << error;
      continue;
    }
    EXPECT_EQ(error, "") << "case at line " << c.line;
    std::string qerror;
    auto rows = db_->query(user, "pw", query, &qerror);
    EXPECT_EQ(qerror, "") << "case at line " << c.line;
    EXPECT_EQ(rowsText(rows), c.expected) << "case at line " << c.line;
  }
}

// The call block as OCI clients send it: OUT and IN OUT scalars written back through
// obndra's buffers and indicators; an error's code and text through oerhms.
TEST_F(PlsqlTest, HostVariablesAreWrittenBack) {
  std::string user = freshUser();
  ASSERT_EQ(db_->run(user, "pw",
                     "CREATE PROCEDURE get_emp (p_empno IN NUMBER, p_name OUT VARCHAR2,\n"
                     "  p_sal IN OUT NUMBER, p_dept OUT NUMBER) IS\n"
                     "BEGIN\n"
                     "  SELECT ename, sal + p_sal, NULL INTO p_name, p_sal, p_dept FROM emp\n"
                     "  WHERE empno = p_empno;\n"
                     "END;\n/\n"),
            "");
  Conn c(db_->connectText(user), "pw");
  ASSERT_TRUE(c.ok);
  ASSERT_EQ(oparse(&c.cda, T("BEGIN get_emp(:e, :n, :s, :d); END;"), -1, 0, 2), 0);
  sword empno = 7566;
  char name[11] = "garbage";
  double sal = 25;
  sword dept = 99;
  sb2 nameInd = 0, salInd = 0, deptInd = 0;
  ASSERT_EQ(obndra(&c.cda, T(":e"), -1, reinterpret_cast<ub1*>(&empno), sizeof empno, 3, -1,
                   nullptr, nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
            0);
  ASSERT_EQ(obndra(&c.cda, T(":n"), -1, reinterpret_cast<ub1*>(name), sizeof name, 5, -1, &nameInd,
                   nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
            0);
  ASSERT_EQ(obndra(&c.cda, T(":s"), -1, reinterpret_cast<ub1*>(&sal), sizeof sal, 4, -1, &salInd,
                   nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
            0);
  ASSERT_EQ(obndra(&c.cda, T(":d"), -1, reinterpret_cast<ub1*>(&dept), sizeof dept, 3, -1, &deptInd,
                   nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
            0);
  ASSERT_EQ(oexec(&c.cda), 0) << c.message(c.cda.rc);
  EXPECT_STREQ(name, "JONES");
  EXPECT_EQ(nameInd, 0);
  EXPECT_EQ(sal, 3000);
  EXPECT_EQ(deptInd, -1);
  EXPECT_EQ(dept, 99);  // a NULL leaves the buffer; the indicator tells

  // A block of its own writes its host variables too; one it does not assign keeps its value.
  char text[8] = "";
  sword untouched = 5;
  ASSERT_EQ(oparse(&c.cda, T("DECLARE x NUMBER := :u; BEGIN :t := 'x' || x; END;"), -1, 0, 2), 0);
  ASSERT_EQ(obndra(&c.cda, T(":t"), -1, reinterpret_cast<ub1*>(text), sizeof text, 5, -1, nullptr,
                   nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
            0);
  ASSERT_EQ(obndra(&c.cda, T(":u"), -1, reinterpret_cast<ub1*>(&untouched), sizeof untouched, 3, -1,
                   nullptr, nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
            0);
  ASSERT_EQ(oexec(&c.cda), 0) << c.message(c.cda.rc);
  EXPECT_STREQ(text, "x5");
  EXPECT_EQ(untouched, 5);

  // RAISE_APPLICATION_ERROR reaches the client with its code and text; nothing is written.
  ASSERT_EQ(
      oparse(&c.cda, T("BEGIN :t := 'set'; RAISE_APPLICATION_ERROR(-20042, 'no ' || :u); END;"), -1,
             0, 2),
      0);
  std::strcpy(text, "before");
  ASSERT_EQ(obndra(&c.cda, T(":t"), -1, reinterpret_cast<ub1*>(text), sizeof text, 5, -1, nullptr,
                   nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
            0);
  ASSERT_EQ(obndra(&c.cda, T(":u"), -1, reinterpret_cast<ub1*>(&untouched), sizeof untouched, 3, -1,
                   nullptr, nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
            0);
  EXPECT_NE(oexec(&c.cda), 0);
  EXPECT_EQ(c.cda.rc, 20042);
  EXPECT_EQ(c.message(20042).substr(0, 20), "ORA-20042: no 5");
  EXPECT_STREQ(text, "before");

  // A block's syntax error comes with oparse, with its line and column.
  EXPECT_NE(oparse(&c.cda, T("BEGIN\n  x := ;\nEND;"), -1, 0, 2), 0);
  EXPECT_EQ(c.cda.rc, 6550);
  EXPECT_NE(c.message(6550).find("line 2, column 8"), std::string::npos) << c.message(6550);
}

// A session keeps what it read and compiled of the functions its SQL calls, and reads them
// again when they may have changed: replaced in this session or by another one.
TEST_F(PlsqlTest, FunctionsSqlCallsFollowTheirReplacement) {
  std::string user = freshUser();
  const char* version = "CREATE OR REPLACE FUNCTION ver RETURN NUMBER IS BEGIN RETURN %d; END;";
  auto define = [&](Conn& c, int v) {
    char text[128];
    std::snprintf(text, sizeof text, version, v);
    return c.exec(text);
  };
  auto current = [&](Conn& c) {
    sword value = -1;
    EXPECT_EQ(oparse(&c.cda, T("SELECT ver FROM dual"), -1, 0, 2), 0);
    EXPECT_EQ(odefin(&c.cda, 1, reinterpret_cast<ub1*>(&value), sizeof value, 3, -1, nullptr,
                     nullptr, -1, -1, nullptr, nullptr),
              0);
    EXPECT_EQ(oexfet(&c.cda, 1, 0, 0), 0) << c.message(c.cda.rc);
    return value;
  };
  Conn a(db_->connectText(user), "pw"), b(db_->connectText(user), "pw");
  ASSERT_TRUE(a.ok && b.ok);
  ASSERT_EQ(define(a, 1), 0);
  EXPECT_EQ(current(a), 1);
  ASSERT_EQ(define(a, 2), 0);
  EXPECT_EQ(current(a), 2);
  ASSERT_EQ(define(b, 3), 0);
  EXPECT_EQ(current(a), 3);
  EXPECT_EQ(current(b), 3);
}

}  // namespace
