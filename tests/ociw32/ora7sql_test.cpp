// ora7sql from the outside: its exit codes, its output and its error text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_database.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Outcome ora7sql(const fs::path& dir, const std::string& args) {
  fs::path out = dir / "out.txt", err = dir / "err.txt";
  std::string cmd = std::string("'") + ORA7SQL_PATH + "' " + args + " >'" + out.string() +
                    "' 2>'" + err.string() + "'";
  int rc = std::system(cmd.c_str());
  Outcome r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

TEST(Ora7sqlTest, CreatesRunsAndReportsErrors) {
  ociw32::testing::TestDatabase home;  // for its temporary folder and environment
  ASSERT_EQ(home.error(), "");
  fs::path dir = home.home();
  fs::path db = dir / "made.db";

  ociw32::testing::setEnvironment("OCIW32_SYS_PASSWORD", "");
  ociw32::testing::setEnvironment("OCIW32_SYSTEM_PASSWORD", "");
  Outcome r = ora7sql(dir, "'" + db.string() + "' --create");
  EXPECT_EQ(r.status, 2) << r.err;  // no passwords given
  EXPECT_FALSE(fs::exists(db));

  r = ora7sql(dir, "'" + db.string() +
                       "' --create --sys-password s1 --system-password s2 "
                       "--server-version 7.1.6.2.0 -u system/s2 "
                       "-e \"select version from product_component_version where product like "
                       "'Ora%'\"");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("VERSION\n---------\n7.1.6.2.0\n"), std::string::npos) << r.out;

  r = ora7sql(dir, "'" + db.string() + "' --create --sys-password s1 --system-password s2");
  EXPECT_EQ(r.status, 1);  // the file exists already

  fs::path script = dir / "s.sql";
  std::ofstream(script) << "create table t (n number(9), s varchar2(5));\n"
                           "insert into t values (1, 'a');\n"
                           "insert into t values (22, 'bb');\n"
                           "select n, s from t order by n;\n"
                           "select * from no_such_table;\n"
                           "select 1 from dual;\n";
  r = ora7sql(dir, "'" + db.string() + "' -u system/s2 -f '" + script.string() + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(" N S\n-- --\n 1 a\n22 bb\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("ORA-00942: table or view does not exist"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("1 row selected"), std::string::npos);  // stopped at the error

  r = ora7sql(dir, "'" + db.string() + "' -u system/wrong -e 'select 1 from dual'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ORA-01017"), std::string::npos);
  r = ora7sql(dir, "NO_SUCH_SERVICE -u system/s2 -e 'select 1 from dual'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ORA-12154"), std::string::npos);
}

}  // namespace
