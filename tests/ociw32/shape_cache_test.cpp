// The cursor's shape cache against full compiles: two sessions run the same statements, one
// compiling every query in full (ociw32_fault_full_compile), the other keeping the compiled
// form of its last query's shape; every outcome (code, message, columns, rows) must be the
// same. The statements vary only in their literals where the cache serves, and around them
// the session and other connections change what a kept form depends on: the session's date
// format, the table (dropped and made again with other types), the rights (the table made again
// without them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ociw32_faults.h"
#include "script_runner.h"
#include "test_database.h"

using ociw32::testing::TestDatabase;

namespace {

struct Pair {
  ociw32::ScriptSession full, kept;
};

void expectSame(Pair& p, const std::string& sql) {
  ociw32_fault_full_compile(1);
  ociw32::StatementOutcome a = p.full.run(sql);
  ociw32_fault_full_compile(0);
  ociw32::StatementOutcome b = p.kept.run(sql);
  EXPECT_EQ(a.code, b.code) << sql << ": " << a.message << " / " << b.message;
  EXPECT_EQ(a.message, b.message) << sql;
  EXPECT_EQ(a.result.columns, b.result.columns) << sql;
  EXPECT_EQ(a.result.types, b.result.types) << sql;
  EXPECT_EQ(a.result.rows, b.result.rows) << sql;
}

class ShapeCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_.error(), "");
    ASSERT_EQ(db_.runAsSystem("CREATE USER SCOTT IDENTIFIED BY tiger;\n"
                              "GRANT CONNECT, RESOURCE TO SCOTT;\n"
                              "CREATE USER ANN IDENTIFIED BY ann;\n"
                              "GRANT CONNECT, RESOURCE TO ANN;"),
              "");
    ASSERT_EQ(db_.run("SCOTT", "tiger", R"(
CREATE TABLE T (ID NUMBER(9) PRIMARY KEY, C CHAR(5), V VARCHAR2(10), D DATE);
INSERT INTO T VALUES (1, 'AB', 'one', TO_DATE('2000-01-05', 'YYYY-MM-DD'));
INSERT INTO T VALUES (2, 'ABC', 'two', TO_DATE('1999-12-31 10:20:30', 'YYYY-MM-DD HH24:MI:SS'));
INSERT INTO T VALUES (3, NULL, 'x''y', NULL);
INSERT INTO T VALUES (-4, 'AB', NULL, TO_DATE('1582-10-15', 'YYYY-MM-DD'));
GRANT SELECT ON T TO ANN;
COMMIT;
)"),
              "");
    std::string error;
    ASSERT_EQ(p_.full.logon(db_.connectText("ANN"), "ann", error), 0) << error;
    ASSERT_EQ(p_.kept.logon(db_.connectText("ANN"), "ann", error), 0) << error;
  }
  void TearDown() override { ociw32_fault_reset(); }

  TestDatabase db_;
  Pair p_;
};

TEST_F(ShapeCacheTest, QueriesThatDifferInTheirLiteralsGiveWhatAFullCompileGives) {
  const char* statements[] = {
      "SELECT ID, V FROM SCOTT.T WHERE ID = 1",
      "SELECT ID, V FROM SCOTT.T WHERE ID = 2",
      "SELECT ID, V FROM SCOTT.T WHERE ID = 99",
      "SELECT ID, V FROM SCOTT.T WHERE ID = -4",
      "SELECT ID, V FROM SCOTT.T WHERE ID = 000000000000003",
      "SELECT ID, V FROM SCOTT.T WHERE ID = 1.5",
      "SELECT ID FROM SCOTT.T WHERE C = 'AB'",
      "SELECT ID FROM SCOTT.T WHERE C = 'AB   '",
      "SELECT ID FROM SCOTT.T WHERE C = 'ABC'",
      "SELECT ID FROM SCOTT.T WHERE V = 'x''y'",
      "SELECT ID FROM SCOTT.T WHERE V = ''",
      "SELECT 'abc', ID FROM SCOTT.T WHERE ID = 1",
      "SELECT 'abcdef', ID FROM SCOTT.T WHERE ID = 2",
      "SELECT 7, ID FROM SCOTT.T WHERE ID = 2",
      "SELECT 12345678, ID FROM SCOTT.T WHERE ID = 1",
      "SELECT ID, V FROM SCOTT.T ORDER BY 1",
      "SELECT ID, V FROM SCOTT.T ORDER BY 2",
      "SELECT ID, V FROM SCOTT.T ORDER BY 3",
      "SELECT ID FROM SCOTT.T WHERE ROWNUM <= 1",
      "SELECT ID FROM SCOTT.T WHERE ROWNUM <= 3",
      "SELECT ID FROM SCOTT.T WHERE ID IN (1, 2)",
      "SELECT ID FROM SCOTT.T WHERE ID IN (1, 3)",
      "SELECT ID FROM SCOTT.T WHERE ID = 1 /* 2 */",
      "SELECT ID FROM SCOTT.T WHERE ID = 2 -- 3",
      "SELECT ID, SUBSTR(V, 1, 2) FROM SCOTT.T WHERE ID = 1",
      "SELECT ID, SUBSTR(V, 2, 1) FROM SCOTT.T WHERE ID = 2",
      "SELECT ID FROM SCOTT.T WHERE D = '2000/01/05 00:00:00'",
      "SELECT ID FROM SCOTT.T WHERE D = '1582/10/15 00:00:00'",
      "SELECT ID FROM SCOTT.T WHERE D < '1999/12/31 10:20:31'",
      "SELECT ID FROM SCOTT.T WHERE V = 'one' AND ID = 1",
      "SELECT ID FROM SCOTT.T WHERE V = 'two' AND ID = 1",
      "SELECT ID FROM SCOTT.T WHERE V = 'two' AND ID = 2",
      "SELECT ID FROM SCOTT.T WHERE ID = 1 OR ID = 2",
      "SELECT ID FROM SCOTT.T WHERE ID = 2 OR ID = 1",
  };
  for (const char* sql : statements)
    expectSame(p_, sql);
  // The session's date format changes how a text compares with a date.
  expectSame(p_, "ALTER SESSION SET NLS_DATE_FORMAT = 'DD-MM-YYYY'");
  expectSame(p_, "SELECT ID FROM SCOTT.T WHERE D = '05-01-2000'");
  expectSame(p_, "SELECT ID FROM SCOTT.T WHERE D = '15-10-1582'");
}

TEST_F(ShapeCacheTest, ChangesByOtherConnectionsAreSeen) {
  expectSame(p_, "SELECT ID, V FROM SCOTT.T WHERE ID = 1");
  expectSame(p_, "SELECT ID, V FROM SCOTT.T WHERE ID = 2");
  // The table made again with another type for V.
  ASSERT_EQ(db_.run("SCOTT", "tiger", R"(
DROP TABLE T;
CREATE TABLE T (ID NUMBER(9) PRIMARY KEY, V NUMBER(5,2));
INSERT INTO T VALUES (1, 1.5);
INSERT INTO T VALUES (2, NULL);
GRANT SELECT ON T TO ANN;
COMMIT;
)"),
            "");
  expectSame(p_, "SELECT ID, V FROM SCOTT.T WHERE ID = 1");
  expectSame(p_, "SELECT ID, V FROM SCOTT.T WHERE ID = 2");
  // Made again without the right to read it.
  ASSERT_EQ(db_.run("SCOTT", "tiger",
                    "DROP TABLE T;\nCREATE TABLE T (ID NUMBER(9) PRIMARY KEY, V NUMBER(5,2));\n"
                    "INSERT INTO T VALUES (1, 2.5);\nCOMMIT;"),
            "");
  expectSame(p_, "SELECT ID, V FROM SCOTT.T WHERE ID = 1");
  expectSame(p_, "SELECT ID, V FROM SCOTT.T WHERE ID = 2");
}

}  // namespace
