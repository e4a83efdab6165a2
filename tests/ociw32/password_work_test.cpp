// The work of the password hashes as a setting of the database: a new database keeps the
// count its users' hashes are made with, ociw32_set_hash_iterations changes it for the users
// created after, within its bounds, and every user logs on with the count stored with its
// own hash.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "ociw32_admin.h"
#include "oci_helpers.h"

using namespace ociw32_test;
using ociw32::testing::TestDatabase;

namespace {

// A value of the database file, read around the server.
std::string fileValue(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out = "(none)";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

std::string iterationsOf(const TestDatabase& db, const std::string& user) {
  return fileValue(db.path(),
                   "SELECT ITERATIONS FROM \"OCIW32$USERS\" WHERE NAME = '" + user + "'");
}

std::string setting(const TestDatabase& db) {
  return fileValue(db.path(),
                   "SELECT VALUE FROM \"OCIW32$SETTINGS\" WHERE NAME = 'PASSWORD_HASH_ITERATIONS'");
}

TEST(PasswordWorkTest, NewUsersTakeTheDatabasesSetting) {
  TestDatabase db;  // made with the test process's lowered count, 1,000
  ASSERT_EQ(db.error(), "");
  EXPECT_EQ(setting(db), "1000");
  EXPECT_EQ(iterationsOf(db, "SYSTEM"), "1000");

  char message[512];
  ASSERT_EQ(ociw32_set_hash_iterations(db.path().c_str(), 2500, message, sizeof message), 0)
      << message;
  EXPECT_EQ(setting(db), "2500");
  ASSERT_EQ(db.runAsSystem("CREATE USER ANN IDENTIFIED BY secret;\n"
                           "GRANT CREATE SESSION TO ANN;"),
            "");
  EXPECT_EQ(iterationsOf(db, "ANN"), "2500");
  EXPECT_EQ(iterationsOf(db, "SYSTEM"), "1000");  // hashes made before keep their count
  Conn ann(db.connectText("ANN"), "secret");
  EXPECT_TRUE(ann.ok);
  Conn wrong(db.connectText("ANN"), "public");
  EXPECT_FALSE(wrong.ok);
  Conn system(db.connectText("SYSTEM"), "system-test");
  EXPECT_TRUE(system.ok);
}

TEST(PasswordWorkTest, CountsOutsideTheBoundsAndMissingFilesAreRefused) {
  TestDatabase db;
  ASSERT_EQ(db.error(), "");
  char message[512];
  struct Case {
    std::string path;
    unsigned long iterations;
    int code;
  } cases[] = {
      {db.path(), 999, 2248}, {db.path(), 10000001, 2248}, {db.path() + ".none", 5000, 1110},
      {"", 5000, 1009},       {db.path(), 1000, 0},        {db.path(), 10000000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ociw32_set_hash_iterations(c.path.c_str(), c.iterations, message, sizeof message),
              c.code)
        << c.path << " " << c.iterations;
    if (c.code != 0) {
      EXPECT_EQ(std::string(message).substr(0, 4), "ORA-") << message;
    }
  }
  EXPECT_EQ(setting(db), "10000000");
}

// A setting that is not a count (a file changed around the server) falls back to the
// default count, not to a hash of no work.
TEST(PasswordWorkTest, ASettingThatIsNotACountFallsBack) {
  TestDatabase db;
  ASSERT_EQ(db.error(), "");
  sqlite3* file = nullptr;
  ASSERT_EQ(sqlite3_open(db.path().c_str(), &file), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(file,
                         "UPDATE \"OCIW32$SETTINGS\" SET VALUE = '12x' "
                         "WHERE NAME = 'PASSWORD_HASH_ITERATIONS'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(file);
  ASSERT_EQ(db.runAsSystem("CREATE USER BOB IDENTIFIED BY secret;\n"
                           "GRANT CREATE SESSION TO BOB;"),
            "");
  EXPECT_EQ(iterationsOf(db, "BOB"), "1000");
  Conn bob(db.connectText("BOB"), "secret");
  EXPECT_TRUE(bob.ok);
}

}  // namespace
