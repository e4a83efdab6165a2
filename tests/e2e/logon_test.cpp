// Logon and logoff through the loaded module against the stand-in server: silent logons, the
// logon dialog with a refused attempt, cancel, 7.1 and 7.3 servers, shared connections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "oracle_fixture.h"
#include "resources/resource_ids.h"

namespace {

using xo::e2e::OracleFixture;

// Drives logon and logoff through the driver's exported functions, with OracleFixture supplying
// the database, the logon record and the scripted user. Silent logons pass 1 as the fourth
// argument and expect no dialog. The dialog tests pass 0 and queue the user's actions first,
// because the dialog runs inside the call. A session left in the fixture's session field is logged
// off by TearDown, so a test that logs off itself must clear the field.
class LogonTest : public OracleFixture {};

TEST_F(LogonTest, SilentLogonWithRightAndWrongPassword) {
  logOn();
  EXPECT_TRUE(user->dialogsSeen().empty());
  EXPECT_EQ(api().SQLLogOffSQLServer(session, nullptr), ResultOk);
  // TearDown logs off a session that is not null, so clearing it prevents a second logoff of the
  // same handle.
  session = nullptr;

  std::strcpy(password, "wrong");
  // The start value is a marker other than null, so the null check below proves that a refused
  // logon writes its output.
  OraSession* refused = reinterpret_cast<OraSession*>(1);
  EXPECT_EQ(api().SQLLogOnSQLServerVer16(&info, &refused, password, 1, errorText),
            ResultLogonFailed);
  EXPECT_EQ(refused, nullptr);
  EXPECT_TRUE(user->dialogsSeen().empty());
  EXPECT_TRUE(user->messageBoxes().empty());
}

TEST_F(LogonTest, DialogLoopReportsTheRefusalAndAsksAgain) {
  std::strcpy(info.serverName, "");  // no automatic attempt without a server
  // The password box is expected empty although the caller's buffer already holds "tiger": the
  // dialog does not prefill it.
  user->onTemplate("SQL_SERVER_DLG")
      .expectText(IDC_LOGON_USER, "SCOTT")
      .expectText(IDC_LOGON_PASSWORD, "")
      .type(IDC_LOGON_SERVER, database().service())
      .type(IDC_LOGON_PASSWORD, "wrong")
      .ok();
  // After the refusal the typed server is kept and the password is not, so just the password is
  // typed again.
  user->onTemplate("SQL_SERVER_DLG")
      .expectText(IDC_LOGON_SERVER, database().service())
      .expectText(IDC_LOGON_PASSWORD, "")
      .type(IDC_LOGON_PASSWORD, "tiger")
      .ok();
  ASSERT_EQ(api().SQLLogOnSQLServerVer16(&info, &session, password, 0, errorText), ResultOk)
      << errorText;
  auto boxes = user->messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Login Error");
  // rfind with position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(boxes[0].text.rfind("ORA-01017", 0), 0u) << boxes[0].text;
  EXPECT_STREQ(info.serverName, database().service().c_str());
  EXPECT_STREQ(password, "tiger");
  EXPECT_STREQ(errorText, "");
}

TEST_F(LogonTest, CancelEndsTheLogon) {
  user->onTemplate("SQL_SERVER_DLG").cancel();
  EXPECT_EQ(api().SQLLogOnSQLServerVer16(&info, &session, nullptr, 0, errorText), ResultCancelled);
  EXPECT_EQ(session, nullptr);
}

// The server version shows in the options dialog: procedures are offered from 7.2 on.
class Logon71Test : public OracleFixture {
 protected:
  Logon71Test() : OracleFixture("7.1.6.2.0") {}
};

// Opens the options dialog through the table list call and cancels it, so no names come back that
// would need freeing.
void expectProceduresBox(OracleFixture& fixture, xo::test::ScriptedUser& user, OraSession* session,
                         const xo::host::DriverExports& api, bool enabled) {
  (void)fixture;
  FetchOptions options{};
  options.tables = 1;
  // Procedures are requested for both versions, so a disabled box comes from the server version
  // and not from the request.
  options.procedures = 1;
  options.showDialog = 1;
  user.onTemplate("FETCH_OPTIONS_DLG").expectEnabled(IDC_OPTIONS_PROCEDURES, enabled).cancel();
  char* names[4] = {};
  int16_t kinds[4] = {};
  uint32_t count = 0;
  char errorText[256] = {};
  EXPECT_EQ(api.SQLFetchTableNameListVer19(session, nullptr, names, kinds, 4, &count, &options,
                                           errorText),
            ResultCancelled);
}

TEST_F(LogonTest, Server73OffersProcedures) {
  logOn();
  expectProceduresBox(*this, *user, session, api(), true);
}

TEST_F(Logon71Test, Server71OffersNoProcedures) {
  logOn();
  expectProceduresBox(*this, *user, session, api(), false);
}

TEST_F(LogonTest, SharedConnectionSessionsUseTheHostsLogon) {
  Lda_Def shared{};
  unsigned char hostData[OCI7_HDA_SIZE] = {};
  std::string connect = database().connectText("SCOTT");
  // The length -1 tells OCI that the strings end with a null.
  ASSERT_EQ(orlon(&shared, hostData, reinterpret_cast<text*>(connect.data()), -1,
                  reinterpret_cast<text*>(password), -1, 0),
            0);
  ASSERT_EQ(api().SQLLogOnSQLServerWithPrivateInfo(nullptr, nullptr, &shared, nullptr), ResultOk);
  OraSession* first = nullptr;
  OraSession* second = nullptr;
  char nothing[1] = {'\0'};
  ASSERT_EQ(api().SQLLogOnSQLServerVer16(&info, &first, nothing, 1, errorText), ResultOk);
  ASSERT_EQ(api().SQLLogOnSQLServerVer16(&info, &second, nothing, 1, errorText), ResultOk);

  // A shared session works like any other.
  FetchOptions options{};
  options.tables = 1;
  std::strcpy(options.tableNamePattern, "DEPT");
  char* names[4] = {};
  int16_t kinds[4] = {};
  uint32_t count = 0;
  // Uses the second session while the first is still open on the same host logon.
  ASSERT_EQ(api().SQLFetchTableNameListVer19(second, nullptr, names, kinds, 4, &count, &options,
                                             errorText),
            ResultOk)
      << errorText;
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(names[0], "SCOTT.DEPT");
  api().SQLFreeTableNameList(names, static_cast<int32_t>(count), nullptr);

  api().SQLLogOffSQLServer(first, nullptr);
  api().SQLLogOffSQLServer(second, nullptr);
  // The host's logon is still its own and still logged on.
  Cda_Def cursor{};
  // Opening a cursor on the host's own Lda_Def works only if the two logoffs above left its
  // connection alone.
  EXPECT_EQ(oopen(&cursor, &shared, nullptr, -1, -1, nullptr, -1), 0);
  oclose(&cursor);
  ologof(&shared);

  // Shared mode ended with the last logoff: a silent logon checks credentials again.
  std::strcpy(password, "wrong");
  EXPECT_EQ(api().SQLLogOnSQLServerVer16(&info, &session, password, 1, errorText),
            ResultLogonFailed);
  EXPECT_EQ(api().SQLLogOnSQLServerWithPrivateInfo(nullptr, nullptr, nullptr, nullptr),
            ResultLogonFailed);
}

}  // namespace
