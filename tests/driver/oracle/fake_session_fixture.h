// A fixture for driver tests against the scripted OCI: the resources (texts and dialog
// templates) of the built driver module, a fresh driver state, a scripted user for dialogs
// and message boxes, and a session logged on through the fake when a test asks for one.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "built_driver.h"
#include "fake_oci.h"
#include "interface/allocator.h"
#include "interface/driver_api.h"
#include "interface/driver_state.h"
#include "scripted_user.h"

namespace xo::fake {

class FakeSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(driver_.open()) << xo::test::builtDriverPath();
    fake_oci::reset();
    user = std::make_unique<xo::test::ScriptedUser>();
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.userId, "scott");
    std::strcpy(info.serverName, "demo");
    std::strcpy(password, "tiger");
    std::memset(errorText, 'x', sizeof errorText);
    errorText[sizeof errorText - 1] = '\0';
    fake_oci::acceptLogon("scott@demo", "tiger");
  }
  void TearDown() override {
    if (session != nullptr) {
      allowAll();
      SQLLogOffSQLServer(session, nullptr);
      session = nullptr;
    }
    EXPECT_TRUE(user->clean()) << user->report();
    user.reset();
    xo::alloc_test::reset();
    driver_.close();
  }

  static void allowAll() {
    for (int f = 0; f < static_cast<int>(fake_oci::Fn::count); ++f)
      fake_oci::setExpect(static_cast<fake_oci::Fn>(f));
  }

  // Logs on through the fake with a server of this version; fails the test otherwise.
  void logOn(const char* version = "7.3.2.1.0") {
    allowAll();
    fake_oci::acceptLogon(info.userId + std::string("@") + info.serverName, password);
    fake_oci::queueResult({});           // the session's date format
    fake_oci::queueResult({{version}});  // the version query
    ASSERT_EQ(SQLLogOnSQLServerVer16(&info, &session, password, 1, errorText), ResultOk)
        << errorText;
    ASSERT_NE(session, nullptr);
  }

  std::unique_ptr<xo::test::ScriptedUser> user;
  LogonInfo info;
  char password[256];
  char errorText[256];
  OraSession* session = nullptr;

 private:
  xo::test::BuiltDriver driver_;
};

}  // namespace xo::fake
