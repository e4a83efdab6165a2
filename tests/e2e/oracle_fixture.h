// End-to-end fixture for the Oracle side of the driver: a private copy of the loaded module,
// a database of the ociw32 stand-in built from SQL text, and a scripted user for dialogs and
// message boxes. The schema is small and made for these tests: SCOTT owns tables, a view, a
// synonym, stand-alone procedures and a package; SYSTEM owns a table SCOTT may read.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "scripted_user.h"
#include "test_database.h"

namespace xo::e2e {

inline const char* const SchemaAsSystem = R"(
CREATE USER SCOTT IDENTIFIED BY tiger;
GRANT CONNECT, RESOURCE TO SCOTT;
CREATE TABLE HELP_TOPICS (TOPIC VARCHAR2(30));
GRANT SELECT ON SYSTEM.HELP_TOPICS TO SCOTT;
)";

inline const char* const SchemaAsScott = R"(
CREATE TABLE DEPT (DEPTNO NUMBER(2), DNAME VARCHAR2(14));
CREATE TABLE EMP (EMPNO NUMBER(4), ENAME VARCHAR2(10), DEPTNO NUMBER(2));
CREATE VIEW EMP_V AS SELECT EMPNO, ENAME FROM EMP;
CREATE SYNONYM STAFF FOR EMP;

CREATE OR REPLACE PACKAGE EMP_PKG AS
  TYPE EMP_CUR IS REF CURSOR;
  PROCEDURE LIST_ALL(C IN OUT EMP_CUR);
  -- PROCEDURE NOT_LISTED(C IN OUT EMP_CUR);
  FUNCTION HEAD_COUNT RETURN NUMBER;
  PROCEDURE
    IN_DEPT(C IN OUT EMP_CUR, D NUMBER);
END EMP_PKG;
/

CREATE OR REPLACE PACKAGE BODY EMP_PKG AS
  PROCEDURE LIST_ALL(C IN OUT EMP_CUR) IS
  BEGIN
    OPEN C FOR SELECT EMPNO, ENAME FROM EMP;
  END LIST_ALL;
  PROCEDURE IN_DEPT(C IN OUT EMP_CUR, D NUMBER) IS
  BEGIN
    OPEN C FOR SELECT EMPNO, ENAME FROM EMP WHERE DEPTNO = D;
  END IN_DEPT;
END EMP_PKG;
/

CREATE OR REPLACE PROCEDURE EMP_ROWS(C IN OUT EMP_PKG.EMP_CUR, D NUMBER) IS
BEGIN
  OPEN C FOR SELECT EMPNO, ENAME FROM EMP WHERE DEPTNO = D;
END EMP_ROWS;
/

CREATE OR REPLACE PROCEDURE GET_NAME(ID NUMBER, NAME OUT VARCHAR2) IS
BEGIN
  NULL;
END GET_NAME;
/
)";

class OracleFixture : public DriverFixture {
 protected:
  explicit OracleFixture(std::string serverVersion = "7.3.4.0.0")
      : serverVersion_(std::move(serverVersion)) {}

  void SetUp() override {
    DriverFixture::SetUp();
    setLanguage(std::nullopt);
    openDriver();
    ASSERT_EQ(api().SQLInitPhysicalDatabase(nullptr), ResultOk);
    started_ = true;
    ociw32::testing::TestDatabaseOptions options;
    options.serverVersion = serverVersion_;
    database_ = std::make_unique<ociw32::testing::TestDatabase>(options);
    ASSERT_EQ(database_->error(), "");
    ASSERT_EQ(database_->runAsSystem(SchemaAsSystem), "");
    ASSERT_EQ(database_->run("SCOTT", "tiger", SchemaAsScott), "");
    user = std::make_unique<xo::test::ScriptedUser>();
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.userId, "SCOTT");
    std::strcpy(info.serverName, database_->service().c_str());
    std::strcpy(password, "tiger");
    errorText[0] = '\0';
  }

  void TearDown() override {
    if (session != nullptr)
      api().SQLLogOffSQLServer(session, nullptr);
    session = nullptr;
    if (user != nullptr) {
      EXPECT_TRUE(user->clean()) << user->report();
    }
    user.reset();
    if (started_)
      api().SQLTermPhysicalDatabase(nullptr);
    DriverFixture::TearDown();
    database_.reset();
  }

  // A silent logon with the record's credentials; fails the test when refused.
  void logOn() {
    ASSERT_EQ(api().SQLLogOnSQLServerVer16(&info, &session, password, 1, errorText), ResultOk)
        << errorText;
    ASSERT_NE(session, nullptr);
  }

  ociw32::testing::TestDatabase& database() { return *database_; }

  std::unique_ptr<xo::test::ScriptedUser> user;
  LogonInfo info;
  char password[256];
  char errorText[256];
  OraSession* session = nullptr;

 private:
  std::string serverVersion_;
  bool started_ = false;
  std::unique_ptr<ociw32::testing::TestDatabase> database_;
};

}  // namespace xo::e2e
