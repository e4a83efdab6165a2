// The authorizer alone: SQL that reaches SQLite without going through the catalogue's checks
// still reads and writes only what the session's rights allow.
#include <gtest/gtest.h>

#include <memory>

#include "../../ociw32/src/session.h"
#include "test_database.h"

using ociw32::Session;
using ociw32::TableAccess;
using ociw32::testing::TestDatabase;

TEST(AuthorizerTest, OnlyRecordedTablesAndRightsPass) {
  TestDatabase db;
  ASSERT_EQ(db.error(), "");
  ASSERT_EQ(db.runAsSystem("CREATE USER SCOTT IDENTIFIED BY tiger;\n"
                           "GRANT CONNECT, RESOURCE TO SCOTT;\n"
                           "CREATE USER SALES IDENTIFIED BY sales;\n"
                           "GRANT CONNECT, RESOURCE TO SALES;"),
            "");
  ASSERT_EQ(db.run("SALES", "sales",
                   "CREATE TABLE T (N NUMBER);\nINSERT INTO T VALUES (1);\n"
                   "COMMIT;"),
            "");
  std::unique_ptr<Session> s;
  ASSERT_FALSE(Session::logon(db.connectText("SCOTT"), "tiger", s));
  struct Case {
    const char* sql;
    int code;
  } denied[] = {
      {"SELECT N FROM \"SALES.T\"", 942},     {"SELECT NAME, PWHASH FROM \"OCIW32$USERS\"", 942},
      {"SELECT * FROM sqlite_schema", 942},   {"DELETE FROM \"SALES.T\"", 1031},
      {"PRAGMA writable_schema = 1", 942},    {"ATTACH DATABASE ':memory:' AS x", 942},
      {"CREATE TABLE \"SCOTT.X\" (N)", 1031},
  };
  sqlite3_stmt* st = nullptr;
  for (const Case& c : denied) {
    s->clearAccess();
    EXPECT_EQ(s->prepareUserSql(c.sql, &st).code, c.code) << c.sql;
    EXPECT_EQ(st, nullptr);
  }
  // With a read right recorded for the table, reads pass and writes still do not.
  s->clearAccess();
  TableAccess readOnly;
  readOnly.select = true;
  s->noteAccess("SALES.T", readOnly);
  ASSERT_FALSE(s->prepareUserSql("SELECT N FROM \"SALES.T\"", &st));
  sqlite3_finalize(st);
  EXPECT_EQ(s->prepareUserSql("UPDATE \"SALES.T\" SET N = 2", &st).code, 1031);
}
