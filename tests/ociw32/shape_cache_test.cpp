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

#include "oci_helpers.h"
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
CREATE TABLE T (ID NUMBER(9) PRIMARY KEY, C CHAR(5), V VARCHAR2(10), D DATE, A NUMBER(5,2));
INSERT INTO T VALUES (1, 'AB', 'one', TO_DATE('2000-01-05', 'YYYY-MM-DD'), 1);
INSERT INTO T VALUES (2, 'ABC', 'two', TO_DATE('1999-12-31 10:20:30', 'YYYY-MM-DD HH24:MI:SS'),
  2.25);
INSERT INTO T VALUES (3, NULL, 'x''y', NULL, NULL);
INSERT INTO T VALUES (-4, 'AB', NULL, TO_DATE('1582-10-15', 'YYYY-MM-DD'), -1.5);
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
      // Literals against columns of other types, where SQLite's program for a parameter
      // tests and converts the value.
      "SELECT ID FROM SCOTT.T WHERE ID = '2'",
      "SELECT ID FROM SCOTT.T WHERE ID = ' 3'",
      "SELECT ID FROM SCOTT.T WHERE ID = 'x'",
      "SELECT ID FROM SCOTT.T WHERE V = 1",
      "SELECT ID FROM SCOTT.T WHERE C = 1",
      "SELECT ID, A FROM SCOTT.T WHERE A = 1",
      "SELECT ID, A FROM SCOTT.T WHERE A = 2",
      "SELECT ID, A FROM SCOTT.T WHERE A > 1",
      "SELECT ID, A FROM SCOTT.T WHERE A = '2.25'",
      "SELECT ID, A FROM SCOTT.T WHERE A = '1'",
      "SELECT ID FROM SCOTT.T WHERE ID BETWEEN 1 AND 2",
      "SELECT ID FROM SCOTT.T WHERE ID BETWEEN 2 AND 3",
      "SELECT ID FROM SCOTT.T WHERE V LIKE 'o%'",
      "SELECT ID FROM SCOTT.T WHERE V LIKE 't%'",
      "SELECT ID FROM SCOTT.T WHERE NVL(V, 'z') = 'z'",
      "SELECT ID FROM SCOTT.T WHERE NVL(V, 'z') = 'one'",
      "SELECT ID FROM SCOTT.T WHERE ID + 1 = 3",
      "SELECT ID FROM SCOTT.T WHERE ID + 1 = 2",
      "SELECT ID FROM SCOTT.T WHERE ID = 999999999999999",
      "SELECT ID FROM SCOTT.T WHERE ID = 2",
      "SELECT ID, V || 'x' FROM SCOTT.T WHERE ID = 1",
      "SELECT ID, V || 'yy' FROM SCOTT.T WHERE ID = 2",
      "SELECT ID, 5 + ID FROM SCOTT.T WHERE ID = 1",
      "SELECT ID, 6 + ID FROM SCOTT.T WHERE ID = 2",
      "SELECT ID FROM SCOTT.T WHERE ROWNUM <= 0",
      "SELECT ID FROM SCOTT.T WHERE ROWNUM <= 2",
  };
  // Each twice: a shape is kept when it comes the second time, so that the statements after
  // the first of each group are served from it.
  for (const char* sql : statements) {
    expectSame(p_, sql);
    expectSame(p_, sql);
  }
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

// A statement served from the kept shape is compiled against the tables as they are when
// it is described or first fetched, as Oracle parses a cursor again whose objects changed:
// a change another connection commits after the parse and before that is seen.
TEST_F(ShapeCacheTest, ChangesAfterTheParseAreSeenByTheDescribeAndTheFetch) {
  using ociw32_test::T;
  ociw32_test::Conn c(db_.connectText("ANN"), "ann");
  ASSERT_TRUE(c.ok);
  char v[32];
  sb2 ind = 0;
  ub2 len = 0, code = 0;
  const auto define = [&] {
    return odefin(&c.cda, 2, reinterpret_cast<ub1*>(v), sizeof v, 5, -1, &ind, nullptr, -1, -1,
                  &len, &code);
  };
  const auto fetchOne = [&](const char* sql) {
    if (oparse(&c.cda, T(sql), -1, 0, 2) != 0 || define() != 0 || oexec(&c.cda) != 0)
      return -1;
    return ofetch(&c.cda) == 0 ? 0 : static_cast<int>(c.cda.rc);
  };
  // Twice, so that the next statement of the shape is served from it.
  ASSERT_EQ(fetchOne("SELECT ID, V FROM SCOTT.T WHERE ID = 1"), 0);
  ASSERT_EQ(fetchOne("SELECT ID, V FROM SCOTT.T WHERE ID = 1"), 0);
  ASSERT_STREQ(v, "one");

  ASSERT_EQ(oparse(&c.cda, T("SELECT ID, V FROM SCOTT.T WHERE ID = 2"), -1, 0, 2), 0);
  ASSERT_EQ(db_.run("SCOTT", "tiger",
                    "DROP TABLE T;\nCREATE TABLE T (ID NUMBER(9) PRIMARY KEY, V NUMBER(5,2));\n"
                    "INSERT INTO T VALUES (2, 2.5);\nGRANT SELECT ON T TO ANN;\nCOMMIT;"),
            "");
  sb4 dbsize = 0;
  sb2 dbtype = 0;
  ASSERT_EQ(
      odescr(&c.cda, 2, &dbsize, &dbtype, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(dbtype, 2);  // NUMBER, as the table is now
  ASSERT_EQ(define(), 0);
  ASSERT_EQ(oexec(&c.cda), 0);
  ASSERT_EQ(ofetch(&c.cda), 0);
  EXPECT_STREQ(v, "2.5");

  // Without a describe: the first fetch. The table is made again with other rows, then without
  // ANN's right to read it.
  ASSERT_EQ(oparse(&c.cda, T("SELECT ID, V FROM SCOTT.T WHERE ID = 3"), -1, 0, 2), 0);
  ASSERT_EQ(define(), 0);
  ASSERT_EQ(oexec(&c.cda), 0);
  ASSERT_EQ(db_.run("SCOTT", "tiger", "INSERT INTO T VALUES (3, 3.75);\nCOMMIT;"), "");
  ASSERT_EQ(ofetch(&c.cda), 0);
  EXPECT_STREQ(v, "3.75");
  ASSERT_EQ(oparse(&c.cda, T("SELECT ID, V FROM SCOTT.T WHERE ID = 2"), -1, 0, 2), 0);
  ASSERT_EQ(define(), 0);
  ASSERT_EQ(oexec(&c.cda), 0);
  ASSERT_EQ(db_.run("SCOTT", "tiger",
                    "DROP TABLE T;\nCREATE TABLE T (ID NUMBER(9) PRIMARY KEY, V NUMBER(5,2));\n"
                    "INSERT INTO T VALUES (2, 4.5);\nCOMMIT;"),
            "");
  EXPECT_NE(ofetch(&c.cda), 0);
  EXPECT_EQ(c.cda.rc, 942);
}

}  // namespace
