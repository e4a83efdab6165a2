// Logon and logoff against the scripted OCI: the attempts and dialogs a logon goes through,
// the statements of the session set-up, how failures are reported and undone, and the
// shared-connection counting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_session_fixture.h"
#include "interface/driver_state.h"
#include "oracle/session.h"
#include "resources/resource_ids.h"

namespace {

using fake_oci::Fn;
using xo::fake::FakeSessionTest;

// Checks the connect text and version helpers directly, then drives logon and logoff through the
// exported driver functions. The later tests script the fake OCI and the user's dialog answers
// first, make the call, and then compare the result code, the message buffer, the logged OCI calls
// and the shared driver state. Queue order matters: a session's set-up parses the date format
// statement first and the version query second, so result sets are queued in that order. The
// fixture's TearDown logs off only its own `session`, so tests holding other handles must log
// those off themselves.
TEST(ConnectText, JoinsUserServerAndDatabase) {
  struct Case {
    const char* user;
    const char* server;
    const char* database;
    const char* expected;
  };
  // The "@" appears once there is a server or a database, and the ":" only when both are present.
  const Case cases[] = {
      {"scott", "srv", "db", "scott@srv:db"},
      {"scott", "", "db", "scott@db"},
      {"scott", "srv", "", "scott@srv"},
      {"scott", "", "", "scott"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    LogonInfo info{};
    std::strcpy(info.userId, c.user);
    std::strcpy(info.serverName, c.server);
    std::strcpy(info.databaseName, c.database);
    char text[xo::ConnectTextSize];
    ASSERT_TRUE(xo::buildConnectText(info, text, sizeof text));
    EXPECT_STREQ(text, c.expected);
  }
}

TEST(ConnectText, RefusesWhatDoesNotFit) {
  LogonInfo info{};
  std::memset(info.userId, 'u', 200);
  std::memset(info.serverName, 's', 60);  // 200 + "@" + 60 = 261 characters
  char text[xo::ConnectTextSize];
  EXPECT_FALSE(xo::buildConnectText(info, text, sizeof text));
  // A refusal must also leave an empty string, not a partly built text.
  EXPECT_STREQ(text, "");
  std::memset(info.userId, 'u', sizeof info.userId);  // no terminator inside the field
  // With server and database both empty, the refusal can only come from the unterminated user
  // field.
  info.serverName[0] = '\0';
  EXPECT_FALSE(xo::buildConnectText(info, text, sizeof text));
}

TEST(ServerVersion, ProceduresFromVersion73On) {
  struct Case {
    const char* version;
    bool procedures;
  };
  // The table puts the boundary between 7.1 and 7.2: "7.1.6.2.0" is false and "7.2.3.0.0" is true.
  // A bare "7" without a minor number counts as true, and an empty version as false.
  const Case cases[] = {{"7.0.16.4.0", false}, {"7.1.6.2.0", false}, {"6.0.36", false},
                        {"7.2.3.0.0", true},   {"7.3.2.1.0", true},  {"8.0.5", true},
                        {"", false},           {"7", true}};
  for (const Case& c : cases)
    EXPECT_EQ(xo::versionHasProcedures(c.version), c.procedures) << c.version;
}

TEST_F(FakeSessionTest, SilentLogonRefusedGivesLogonFailedWithoutDialog) {
  // Only orlon is allowed, so the check of unexpected() at the end proves that a refused logon
  // makes no other OCI call, not even oerhms for a message.
  SET_EXPECT(orlon);
  std::strcpy(password, "wrong");
  // The fixture fills the buffer with 'x', so any write to it would show up in the comparison.
  std::string before = errorText;
  EXPECT_EQ(SQLLogOnSQLServerVer16(&info, &session, password, 1, errorText), ResultLogonFailed);
  EXPECT_EQ(session, nullptr);
  EXPECT_EQ(std::string(errorText), before) << "the message buffer is not written";
  EXPECT_TRUE(user->dialogsSeen().empty());
  EXPECT_TRUE(user->messageBoxes().empty());
  CHECK_CALLED(orlon);
  EXPECT_TRUE(fake_oci::unexpected().empty());
}

TEST_F(FakeSessionTest, AutomaticLogonSetsUpTheSession) {
  // Nonzero start values, so that the zeros checked after the logon must have been written by it.
  info.logonState1022 = 5;
  info.logonState1024 = 6;
  logOn("7.3.2.1.0");
  EXPECT_EQ(info.logonState1022, 0);
  EXPECT_EQ(info.logonState1024, 0);
  EXPECT_TRUE(user->dialogsSeen().empty());
  EXPECT_TRUE(session->cursor.isOpen());
  EXPECT_TRUE(session->cursor.proceduresAvailable());
  auto parses = fake_oci::callsOf(Fn::oparse);
  ASSERT_EQ(parses.size(), 2u);
  EXPECT_EQ(parses[0].text, "ALTER SESSION SET NLS_DATE_FORMAT='YYYY/MM/DD HH24:MI:SS'");
  // The date format statement has to run on the cursor's secondary area; comparing addresses tells
  // the two areas apart.
  EXPECT_EQ(parses[0].area, &session->cursor.secondaryArea());
  EXPECT_EQ(parses[1].text,
            "select version from product_component_version where product like 'Ora%'");
  auto logons = fake_oci::callsOf(Fn::orlon);
  ASSERT_EQ(logons.size(), 1u);
  EXPECT_EQ(logons[0].text, "scott@demo");
  EXPECT_STREQ(password, "tiger");
}

TEST_F(FakeSessionTest, ServerVersionDecidesProcedures) {
  struct Case {
    std::vector<fake_oci::Row> rows;
    bool procedures;
  };
  // The last case has a version query that succeeds but returns no row. The logon still goes
  // through, only without procedures, whereas a query that fails refuses the server.
  const Case cases[] = {{{{"7.1.6.2.0"}}, false}, {{{"7.3.4.0.0"}}, true}, {{}, false}};
  for (const Case& c : cases) {
    allowAll();
    fake_oci::queueResult({});
    fake_oci::queueResult(c.rows);
    OraSession* s = nullptr;
    ASSERT_EQ(SQLLogOnSQLServerVer16(&info, &s, password, 1, errorText), ResultOk);
    EXPECT_EQ(s->cursor.proceduresAvailable(), c.procedures);
    // `s` is local to the loop, so TearDown would not log it off.
    SQLLogOffSQLServer(s, nullptr);
  }
}

TEST_F(FakeSessionTest, DialogLoopShowsLoginErrorAndAsksAgain) {
  allowAll();
  password[0] = '\0';  // no automatic attempt without a password
  // The first dialog leads to "scott@other" with a wrong password, which the fake refuses with
  // 1017.
  user->onTemplate("SQL_SERVER_DLG")
      .expectText(IDC_LOGON_SERVER, "demo")
      .expectText(IDC_LOGON_USER, "scott")
      .expectText(IDC_LOGON_PASSWORD, "")
      .type(IDC_LOGON_PASSWORD, "wrong")
      .type(IDC_LOGON_SERVER, "other")
      .ok();
  // The second round must show the server typed in the first one, but with the password field
  // emptied.
  user->onTemplate("SQL_SERVER_DLG")
      .expectText(IDC_LOGON_SERVER, "other")
      .expectText(IDC_LOGON_PASSWORD, "")
      .type(IDC_LOGON_SERVER, "demo")
      .type(IDC_LOGON_PASSWORD, "tiger")
      .ok();
  // The refused attempt never reaches a parse, so both result sets are still queued for the second
  // one.
  fake_oci::queueResult({});
  fake_oci::queueResult({{"7.3.4.0.0"}});
  ASSERT_EQ(SQLLogOnSQLServerVer16(&info, &session, password, 0, errorText), ResultOk);
  auto boxes = user->messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Login Error");
  // The fake's message ends in a newline; the text in the box must come without it.
  EXPECT_EQ(boxes[0].text, "ORA-01017: fake message");
  EXPECT_EQ(boxes[0].type, static_cast<unsigned>(MB_OK));
  EXPECT_STREQ(errorText, "") << "emptied after the box";
  EXPECT_STREQ(info.serverName, "demo");
  EXPECT_STREQ(password, "tiger") << "the accepted password goes back to the host";
  auto logons = fake_oci::callsOf(Fn::orlon);
  // Exactly one logon per dialog: a third would mean that an automatic attempt was made with the
  // empty password.
  ASSERT_EQ(logons.size(), 2u);
  EXPECT_EQ(logons[0].text, "scott@other");
}

TEST_F(FakeSessionTest, CancelInTheDialogGivesCancelled) {
  allowAll();
  // Typing before the cancel gives the dialog something it could wrongly write back; the last
  // check looks for that.
  user->onTemplate("SQL_SERVER_DLG").type(IDC_LOGON_USER, "someone").cancel();
  EXPECT_EQ(SQLLogOnSQLServerVer16(&info, &session, nullptr, 0, errorText), ResultCancelled);
  EXPECT_EQ(session, nullptr);
  CHECK_NOT_CALLED(orlon);
  EXPECT_STREQ(info.userId, "scott") << "Cancel writes nothing back";
}

TEST_F(FakeSessionTest, FailedSetUpLogsOffAndReportsOracle) {
  allowAll();
  // The first execute is the date format statement, so the set-up breaks after the logon has
  // succeeded and there is a connection to undo.
  fake_oci::failNext(Fn::oexec, 2248);
  EXPECT_EQ(SQLLogOnSQLServerVer16(&info, &session, password, 1, errorText), ResultError);
  EXPECT_EQ(session, nullptr);
  EXPECT_STREQ(errorText, "ORA-02248: fake message");
  EXPECT_EQ(fake_oci::callCount(Fn::ologof), 1);
  // Two closes, next to the single logoff above, show that the opened cursors are released along
  // with the connection.
  EXPECT_EQ(fake_oci::callCount(Fn::oclose), 2);
}

TEST_F(FakeSessionTest, FailedVersionQueryRefusesTheServer) {
  allowAll();
  fake_oci::queueResult({});
  // Code 0 makes the fake return success without running the execute. Its purpose is to use up the
  // first place in the queue, so that 942 falls on the version query.
  fake_oci::failNext(Fn::oexec, 0);    // the date format goes through
  fake_oci::failNext(Fn::oexec, 942);  // product_component_version is missing
  EXPECT_EQ(SQLLogOnSQLServerVer16(&info, &session, password, 1, errorText), ResultError);
  EXPECT_EQ(session, nullptr);
  // The driver's own text is expected here, not the ORA-00942 message: without that view the
  // server counts as too old.
  EXPECT_STREQ(errorText, "Database Server must be version 7.0 or later");
  EXPECT_EQ(fake_oci::callCount(Fn::ologof), 1);
}

TEST_F(FakeSessionTest, OverLongPasswordIsRefusedNotCut) {
  allowAll();
  char longPassword[400];
  std::memset(longPassword, 'p', 300);
  longPassword[300] = '\0';
  EXPECT_EQ(SQLLogOnSQLServerVer16(&info, &session, longPassword, 1, errorText), ResultError);
  EXPECT_EQ(session, nullptr);
  EXPECT_NE(std::string(errorText).find("password"), std::string::npos) << errorText;
  // The length must be checked before the first attempt; a shortened password would otherwise be
  // sent to the server.
  CHECK_NOT_CALLED(orlon);
}

TEST_F(FakeSessionTest, SharedConnectionCountsSessionsAndNeverLogsOff) {
  allowAll();
  Lda_Def shared{};
  // A null logon area is refused, and the next check shows that it leaves shared mode off.
  EXPECT_EQ(SQLLogOnSQLServerWithPrivateInfo(nullptr, nullptr, nullptr, nullptr),
            ResultLogonFailed);
  EXPECT_EQ(xo::driverState().sharedLogon, nullptr);
  ASSERT_EQ(SQLLogOnSQLServerWithPrivateInfo(nullptr, nullptr, &shared, nullptr), ResultOk);
  OraSession* first = nullptr;
  OraSession* second = nullptr;
  ASSERT_EQ(SQLLogOnSQLServerVer16(&info, &first, password, 1, errorText), ResultOk);
  ASSERT_EQ(SQLLogOnSQLServerVer16(&info, &second, password, 1, errorText), ResultOk);
  // Each logon in shared mode adds one to the count without an orlon of its own.
  EXPECT_EQ(xo::driverState().sharedUseCount, 2);
  EXPECT_TRUE(first->cursor.isOpen()) << "the session's cursor opens on the shared area";
  EXPECT_EQ(first->logon, &shared);
  SQLLogOffSQLServer(first, nullptr);
  EXPECT_EQ(xo::driverState().sharedUseCount, 1);
  // While one session remains, the shared area must stay registered. Only the second logoff brings
  // the count from 1 to 0 and clears the pointer.
  EXPECT_EQ(xo::driverState().sharedLogon, &shared);
  SQLLogOffSQLServer(second, nullptr);
  EXPECT_EQ(xo::driverState().sharedUseCount, 0);
  EXPECT_EQ(xo::driverState().sharedLogon, nullptr);
  // allowAll() lets every function pass as expected, so the counts are what prove that the host's
  // connection was neither opened nor closed by the driver.
  CHECK_NOT_CALLED(orlon);
  CHECK_NOT_CALLED(ologof);
}

TEST_F(FakeSessionTest, SharedSessionWhoseCursorCannotOpenIsNotMade) {
  allowAll();
  Lda_Def shared{};
  SQLLogOnSQLServerWithPrivateInfo(nullptr, nullptr, &shared, nullptr);
  // The shared path skips orlon, so opening the cursor is where the session can fail here.
  fake_oci::failNext(Fn::oopen, 1000);
  EXPECT_EQ(SQLLogOnSQLServerVer16(&info, &session, password, 1, errorText), ResultError);
  EXPECT_EQ(session, nullptr);
  EXPECT_STREQ(errorText, "ORA-01000: fake message");
  // A session that was not made must not be counted, or the shared mode could not end with the
  // last real logoff.
  EXPECT_EQ(xo::driverState().sharedUseCount, 0);
}

// A session of its own is logged off from the server even when shared-connection mode was
// switched on after its logon.
TEST_F(FakeSessionTest, OwnSessionIsLoggedOffWhateverTheModeIsNow) {
  // Logged on before the switch, so this session owns its connection; the logoff must go by the
  // session, not by the current mode.
  logOn();
  Lda_Def shared{};
  SQLLogOnSQLServerWithPrivateInfo(nullptr, nullptr, &shared, nullptr);
  SQLLogOffSQLServer(session, nullptr);
  session = nullptr;
  EXPECT_EQ(fake_oci::callCount(Fn::ologof), 1);
  EXPECT_EQ(xo::driverState().sharedLogon, &shared) << "the shared mode is left alone";
  // Logging off a null session is accepted and does nothing harmful to the result code.
  EXPECT_EQ(SQLLogOffSQLServer(nullptr, nullptr), ResultOk);
}

TEST_F(FakeSessionTest, AllocationFailuresGiveNoMemoryAndLeakNothing) {
  allowAll();
  // The baseline that every round must return to, whether its logon succeeded or failed.
  std::int64_t before = xo::alloc_test::liveBlocks();
  for (auto mode : {xo::alloc_test::FailMode::Transient, xo::alloc_test::FailMode::Persistent}) {
    // Round n makes the nth allocation fail. The loop ends with the first round in which no
    // failure was injected, because n has then passed the last allocation a logon makes.
    for (std::uint64_t n = 1;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      fake_oci::queueResult({});
      fake_oci::queueResult({{"7.3.4.0.0"}});
      // A non-null dummy start value, so the null check after a failure proves that the logon
      // cleared the handle itself.
      OraSession* s = reinterpret_cast<OraSession*>(1);
      xo::alloc_test::failAt(n, mode);
      int32_t result = SQLLogOnSQLServerVer16(&info, &s, password, 1, errorText);
      bool injected = xo::alloc_test::failureInjected();
      // Injection has to be off before the logoff and the checks below, since a persistent failure
      // would otherwise hit their allocations too. The injected flag is read first, ahead of this
      // reset.
      xo::alloc_test::reset();
      // A logon may succeed although an allocation failed on the way; the round then only has to
      // log off without leaking, and the search goes on.
      if (result == ResultOk) {
        ASSERT_NE(s, nullptr);
        SQLLogOffSQLServer(s, nullptr);
      } else {
        EXPECT_EQ(result, ResultNoMemory);
        EXPECT_EQ(s, nullptr);
      }
      EXPECT_EQ(xo::alloc_test::liveBlocks(), before);
      if (!injected)
        break;
    }
  }
}

}  // namespace

namespace {

// The wait cursor goes up for the logon and the cursor it replaced comes back on every way
// out: success, refusal, cancel.
TEST_F(FakeSessionTest, WaitCursorIsRestoredOnEveryWayOut) {
  allowAll();
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  // Sets a known cursor, so that each later GetCursor() has a fixed handle to compare with.
  SetCursor(arrow);
  std::strcpy(password, "wrong");
  EXPECT_EQ(SQLLogOnSQLServerVer16(&info, &session, password, 1, errorText), ResultLogonFailed);
  EXPECT_EQ(GetCursor(), arrow);
  user->onTemplate("SQL_SERVER_DLG").cancel();
  // With no password and silent mode off, the logon goes to the dialog, which makes this the
  // cancel path.
  EXPECT_EQ(SQLLogOnSQLServerVer16(&info, &session, nullptr, 0, errorText), ResultCancelled);
  EXPECT_EQ(GetCursor(), arrow);
  std::strcpy(password, "tiger");
  logOn();
  EXPECT_EQ(GetCursor(), arrow);
}

}  // namespace
