// Sessions that come and go on one database: several processes each log on, read a table and
// log off again and again, and nothing else keeps the database open. The database is then
// often left by its last connection, which checkpoints and removes the WAL under the
// database's exclusive lock, at the moment another process logs on or begins its read; a
// session waits for that lock as for any other (up to its busy timeout) instead of failing with
// ORA-00054, and every read gives the whole table. Logons and reads write nothing (the
// database file is byte for byte what it was), so that readers never wait for each other
// longer than that moment.
//
// Native only: the processes are made with fork.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "script_runner.h"
#include "test_database.h"
#include "test_env.h"

namespace fs = std::filesystem;

namespace {

constexpr int kProcesses = 6;
constexpr int kSessions = 40;  // per process
constexpr int kRows = 50;
constexpr auto kDeadline = std::chrono::seconds(60);
const char* const kPassword = "come-go";

// One process: kSessions sessions one after the other, each a logon, a read and a logoff.
[[noreturn]] void comeAndGo(const std::string& connect, const fs::path& failures) {
  const std::string want = std::to_string(kRows) + " " + std::to_string(kRows * (kRows + 1) / 2);
  for (int i = 0; i < kSessions; ++i) {
    ociw32::ScriptSession session;
    std::string message;
    if (session.logon(connect, kPassword, message) != 0) {
      std::ofstream(failures, std::ios::app) << "logon " << i << ": " << message << '\n';
      _exit(1);
    }
    ociw32::StatementOutcome o = session.run("SELECT COUNT(*), SUM(N) FROM T");
    std::string got;
    if (o.code == 0 && o.result.rows.size() == 1 && o.result.rows[0].size() == 2 &&
        o.result.rows[0][0] && o.result.rows[0][1])
      got = *o.result.rows[0][0] + " " + *o.result.rows[0][1];
    if (got != want) {
      std::ofstream(failures, std::ios::app)
          << "read " << i << ": " << (o.code != 0 ? o.message : got) << '\n';
      _exit(1);
    }
    session.logoff();
  }
  _exit(0);
}

TEST(ClosingSessions, LogonsAndReadsWaitOutTheLastConnectionsClose) {
  ociw32::testing::TestDatabase database;
  ASSERT_EQ(database.error(), "");
  ASSERT_EQ(database.runAsSystem("CREATE USER COMEGO IDENTIFIED BY \"come-go\";\n"
                                 "GRANT CONNECT, RESOURCE TO COMEGO;"),
            "");
  std::string script = "CREATE TABLE T (N NUMBER(6));\n";
  for (int n = 1; n <= kRows; ++n)
    script += "INSERT INTO T VALUES (" + std::to_string(n) + ");\n";
  ASSERT_EQ(database.run("COMEGO", kPassword, script + "COMMIT;\n"), "");
  const std::string connect = database.connectText("COMEGO");
  xo::test::TempDir folder;
  // Every session so far is closed: the last one checkpointed the WAL into the file.
  ASSERT_FALSE(fs::exists(database.path() + "-wal"));
  const std::string before = xo::test::readFile(database.path());

  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    if (pid == 0)
      comeAndGo(connect, folder.path() / ("process" + std::to_string(p) + ".err"));
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  std::vector<bool> done(children.size(), false);
  size_t left = children.size();
  int status = 0;
  while (left > 0 && std::chrono::steady_clock::now() < deadline) {
    for (size_t i = 0; i < children.size(); ++i) {
      if (done[i] || waitpid(children[i], &status, WNOHANG) != children[i])
        continue;
      done[i] = true;
      --left;
      const fs::path err = folder.path() / ("process" + std::to_string(i) + ".err");
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "process " << i << ": " << (fs::exists(err) ? xo::test::readFile(err) : "no message");
    }
    usleep(10000);
  }
  for (size_t i = 0; i < children.size(); ++i) {
    if (!done[i]) {
      ADD_FAILURE() << "process " << i << " still running after the time limit";
      kill(children[i], SIGKILL);
      waitpid(children[i], &status, 0);
    }
  }
  EXPECT_FALSE(fs::exists(database.path() + "-wal")) << "the last session kept the WAL";
  EXPECT_TRUE(xo::test::readFile(database.path()) == before) << "a logon or a read wrote";
}

}  // namespace
