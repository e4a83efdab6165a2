// Helpers for the tests that drive the OCI functions directly.
#ifndef TESTS_OCIW32_OCI_HELPERS_H
#define TESTS_OCIW32_OCI_HELPERS_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "oci7.h"
#include "ociw32_faults.h"
#include "test_database.h"

namespace ociw32_test {

inline text* T(const char* s) {
  return reinterpret_cast<text*>(const_cast<char*>(s));
}
inline text* T(const std::string& s) {
  return T(s.c_str());
}

// A logged-on session with one open cursor.
struct Conn {
  Lda_Def lda{};
  Cda_Def cda{};
  ub1 hda[OCI7_HDA_SIZE]{};
  bool ok = false;

  Conn() = default;
  Conn(const std::string& connect, const std::string& password) { open(connect, password); }
  ~Conn() { close(); }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  sword open(const std::string& connect, const std::string& password) {
    sword rc = orlon(&lda, hda, T(connect), -1, T(password), -1, 0);
    if (rc != 0)
      return rc;
    rc = oopen(&cda, &lda, nullptr, -1, -1, nullptr, -1);
    ok = rc == 0;
    return rc;
  }
  void close() {
    if (!ok)
      return;
    oclose(&cda);
    ologof(&lda);
    ok = false;
  }
  // Parses (not deferred) and executes; answers the return code.
  sword exec(const std::string& sql) {
    if (oparse(&cda, T(sql), -1, 0, 2) != 0)
      return cda.rc;
    if (oexec(&cda) != 0)
      return cda.rc;
    return 0;
  }
  std::string message(int code) {
    char buf[512] = {0};
    oerhms(&lda, static_cast<sb2>(code), T(buf), sizeof buf);
    // Without the newline every message of the library ends in.
    std::string m = buf;
    if (!m.empty() && m.back() == '\n')
      m.pop_back();
    return m;
  }
};

}  // namespace ociw32_test

#endif
