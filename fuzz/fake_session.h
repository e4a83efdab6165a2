// A driver session over the scripted OCI for the fuzz targets that feed the driver arbitrary
// server answers: the built module's texts, a fresh driver state and a logon through the
// fake, made once per process.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "fake_oci.h"
#include "interface/driver_api.h"
#include "interface/driver_state.h"

namespace xo::fuzz {

inline void allowAllCalls() {
  for (int f = 0; f < static_cast<int>(fake_oci::Fn::count); ++f)
    fake_oci::setExpect(static_cast<fake_oci::Fn>(f));
}

// The session, or exits when the driver cannot be started.
inline OraSession* fakeSession() {
  static OraSession* session = [] {
    const char* build = std::getenv("XO_BUILD_DIR");
    if (build == nullptr)
      build = XO_DEFAULT_BUILD_DIR;
    std::filesystem::path path = std::filesystem::path(build) / "lib" / "xodrv32.so";
    HMODULE module = LoadLibraryA(path.string().c_str());
    if (module == nullptr) {
      std::fprintf(stderr, "fuzz: cannot load %s\n", path.string().c_str());
      std::exit(2);
    }
    xo::resetDriverStateForTest();
    xo::driverState().ownModule = module;
    SQLInitPhysicalDatabase(nullptr);
    fake_oci::reset();
    allowAllCalls();
    fake_oci::acceptLogon("scott@demo", "tiger");
    fake_oci::queueResult({});               // the session's date format
    fake_oci::queueResult({{"7.3.4.0.0"}});  // the version query
    LogonInfo logon{};
    std::strcpy(logon.userId, "scott");
    std::strcpy(logon.serverName, "demo");
    char password[] = "tiger";
    char errorText[MessageBufferSize] = "";
    OraSession* made = nullptr;
    if (SQLLogOnSQLServerVer16(&logon, &made, password, 1, errorText) != ResultOk) {
      std::fprintf(stderr, "fuzz: no logon through the fake: %s\n", errorText);
      std::exit(2);
    }
    return made;
  }();
  return session;
}

// Forgets the previous input's scripts and calls, keeping the logon.
inline void resetScripts() {
  fake_oci::reset();
  allowAllCalls();
  fake_oci::acceptLogon("scott@demo", "tiger");
}

}  // namespace xo::fuzz
