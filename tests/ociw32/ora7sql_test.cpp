// ora7sql from the outside: its exit codes, its output and its error text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "script_runner.h"
#include "test_database.h"

namespace fs = std::filesystem;

namespace {

// Runs the ora7sql executable as a child process and checks what a shell user would get from it:
// exit status, standard output and standard error. The helper sends both streams to files in a
// given directory and reads them back into an Outcome. The first test takes one database through a
// fixed sequence, so later runs depend on the rows that earlier ones left. The second test has the
// demo script build a database, then logs on to it through ScriptSession with passwords from the
// file that the build leaves beside it.
struct Outcome {
  int status;
  std::string out, err;
};

// A file that cannot be opened yields an empty string, so a missing file looks the same as an
// empty one.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// args goes into the shell command as it stands, so callers quote their own paths and may add a
// redirection such as "< file". The paths quoted here must not contain a single quote. Each call
// overwrites out.txt and err.txt, but the Outcome keeps its own copy of the text.
Outcome ora7sql(const fs::path& dir, const std::string& args) {
  fs::path out = dir / "out.txt", err = dir / "err.txt";
  std::string cmd = std::string("'") + ORA7SQL_PATH + "' " + args + " >'" + out.string() + "' 2>'" +
                    err.string() + "'";
  int rc = std::system(cmd.c_str());
  Outcome r;
#ifdef _WIN32
  r.status = rc;
#else
  // On POSIX, std::system returns a wait status, which has to be unpacked before it compares with
  // an exit code. -1 marks a shell that did not exit normally and matches no status expected
  // below.
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
#endif
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

TEST(Ora7sqlTest, CreatesRunsAndReportsErrors) {
#ifdef _WIN32
  GTEST_SKIP() << "runs the tool through a POSIX shell";
#endif
  ociw32::testing::TestDatabase home;  // for its temporary folder and environment
  ASSERT_EQ(home.error(), "");
  fs::path dir = home.home();
  fs::path db = dir / "made.db";

  // The child inherits this process's environment, so passwords set there could let the first
  // --create succeed.
  ociw32::testing::setEnvironment("OCIW32_SYS_PASSWORD", "");
  ociw32::testing::setEnvironment("OCIW32_SYSTEM_PASSWORD", "");
  Outcome r = ora7sql(dir, "'" + db.string() + "' --create");
  EXPECT_EQ(r.status, 2) << r.err;  // no passwords given
  // A refused create must leave no file, also because the next run creates the same path and an
  // existing file makes that fail.
  EXPECT_FALSE(fs::exists(db));

  // The SQL contains single quotes, so this -e text is wrapped in double quotes for the shell.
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
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before the tool reads it.
  std::ofstream(script) << "create table t (n number(9), s varchar2(5));\n"
                           "insert into t values (1, 'a');\n"
                           "insert into t values (22, 'bb');\n"
                           "select n, s from t order by n;\n"
                           "select * from no_such_table;\n"
                           "select 1 from dual;\n";
  r = ora7sql(dir, "'" + db.string() + "' -u system/s2 -f '" + script.string() + "'");
  EXPECT_EQ(r.status, 1);
  // Column widths follow the widest value: 22 makes N two wide, so its heading and the 1 are
  // padded on the left, while text is left-aligned.
  EXPECT_NE(r.out.find(" N S\n-- --\n 1 a\n22 bb\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("ORA-00942: table or view does not exist"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("1 row selected"), std::string::npos);  // stopped at the error

  // A failed run left nothing behind; a run that succeeds is committed.
  // (the CREATE TABLE committed itself, as DDL does; the two rows were rolled back)
  r = ora7sql(dir, "'" + db.string() + "' -u system/s2 -q -e 'select count(*) from t'");
  // With -q the row count line is gone, so the whole output can be compared. Here the heading is
  // the widest text, and 0 is padded to its eight characters.
  EXPECT_EQ(r.out, "COUNT(*)\n--------\n       0\n");
  r = ora7sql(dir, "'" + db.string() + "' -u system/s2 -e 'insert into t values (3, null)'");
  ASSERT_EQ(r.status, 0) << r.err;
  r = ora7sql(dir, "'" + db.string() + "' -u system/s2 -e 'select n from t'");
  // Only 3 appears because rows 1 and 22 were rolled back. Without -q, a blank line and the row
  // count follow the rows.
  EXPECT_EQ(r.out, "N\n-\n3\n\n1 row selected.\n");

  // Without -f or -e the statements come from standard input; the password from the
  // environment.
  std::ofstream(dir / "in.sql") << "insert into t values (4, 'x');\nselect count(*) from t;\n";
  ociw32::testing::setEnvironment("OCIW32_PASSWORD", "s2");
  r = ora7sql(dir, "'" + db.string() + "' -u system -q < '" + (dir / "in.sql").string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // The two rows are the 3 committed earlier and the 4 that this same input has just inserted.
  EXPECT_EQ(r.out, "COUNT(*)\n--------\n       2\n");
  ociw32::testing::setEnvironment("OCIW32_PASSWORD", "");
  // An error line names the -e it comes from.
  r = ora7sql(
      dir, "'" + db.string() + "' -u system/s2 -q -e 'select 1 from dual' -e 'select * from nope'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "-e 2:1: ORA-00942: table or view does not exist\n");

  r = ora7sql(dir, "'" + db.string() + "' -u system/wrong -e 'select 1 from dual'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ORA-01017"), std::string::npos);
  r = ora7sql(dir, "NO_SUCH_SERVICE -u system/s2 -e 'select 1 from dual'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ORA-12154"), std::string::npos);
}

}  // namespace

namespace {

// Returns what follows the equals sign on the first matching line, without unquoting: "export A=b"
// gives "b" for A. The key includes the equals sign, so a longer name with the same beginning does
// not match. A missing file, a missing name and an empty value all give "".
std::string envValue(const std::string& file, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  // Each line exports its variable, so that sourcing the file hands it on to child processes.
  const std::string key = "export " + name + "=";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0)
      return line.substr(key.size());
  }
  return "";
}

// The demo schema builds, and its pieces behave as the driver's tests expect of them.
TEST(DemoSchemaTest, BuildsWithItsLongValuesAndRights) {
#ifdef _WIN32
  GTEST_SKIP() << "the demo is built by a bash script";
#endif
  const char* src = std::getenv("XO_SOURCE_DIR");
  // Checked before the command is built, since appending a null pointer to a string is undefined.
  ASSERT_NE(src, nullptr);
  ociw32::testing::TestDatabase home;
  ASSERT_EQ(home.error(), "");
  fs::path dir = home.home();
  fs::path db = dir / "demo" / "demo.db";
  std::string cmd = std::string("ORA7SQL='") + ORA7SQL_PATH + "' '" + src +
                    "/examples/demo/build_demo.sh' --out '" + db.string() + "' >'" +
                    (dir / "demo.log").string() + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir / "demo.log");
  std::string pw = (dir / "demo" / "passwords.env").string();
  std::string scott = envValue(pw, "DEMO_SCOTT_PASSWORD");
  std::string guest = envValue(pw, "DEMO_GUEST_PASSWORD");
  ASSERT_FALSE(scott.empty());
  EXPECT_EQ(fs::status(pw).permissions() & fs::perms::others_read, fs::perms::none);

  // Every call logs on in a session of its own. EXPECT is used because gtest's ASSERT macros
  // return without a value, which this lambda cannot do; a failed logon is therefore recorded and
  // the SQL is still tried.
  auto run = [&](const std::string& user, const std::string& password, const std::string& sql) {
    ociw32::ScriptSession s;
    std::string message;
    EXPECT_EQ(s.logon(user + "@" + db.string(), password, message), 0) << message;
    return s.run(sql);
  };
  auto notes = run("SCOTT", scott, "select note_id, body from notes order by note_id");
  ASSERT_EQ(notes.code, 0) << notes.message;
  std::vector<size_t> sizes;
  // A NULL body counts as size 0, which is the first size expected below.
  for (auto& r : notes.result.rows)
    sizes.push_back(r[1] ? r[1]->size() : 0);
  EXPECT_EQ(sizes, (std::vector<size_t>{0, 1999, 2000, 2001, 4500, 100000}));
  // Every position of every value holds the alphabet letter of its offset.
  for (auto& r : notes.result.rows) {
    if (!r[1])
      continue;
    // Counting the mismatches gives one failure per note instead of one per character. The pattern
    // wraps every 26 characters, so offset 26 holds 'a' again.
    size_t bad = 0;
    for (size_t i = 0; i < r[1]->size(); ++i)
      bad += (*r[1])[i] != static_cast<char>('a' + i % 26);
    EXPECT_EQ(bad, 0u) << *r[0];
  }

  EXPECT_EQ(run("SCOTT", scott, "select name from customers").result.rows.size(), 3u);
  EXPECT_EQ(run("SCOTT", scott, "select * from sales.orders").code, 942);
  EXPECT_EQ(run("GUEST", guest, "select * from scott.emp").code, 0);  // granted to PUBLIC
  EXPECT_EQ(run("GUEST", guest, "select * from scott.notes").code, 942);
  auto emp = run("SCOTT", scott, "select count(*) from emp");
  ASSERT_EQ(emp.result.rows.size(), 1u);
  EXPECT_EQ(*emp.result.rows[0][0], "14");
}

}  // namespace
