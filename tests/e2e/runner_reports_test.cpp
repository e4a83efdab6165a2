// qlnhost end to end: the example reports run against the demo database built with ora7sql,
// through the built driver module, compared with their expected output; bad input of each kind
// ends with its exit code, a one-line message and nothing on standard output; the logon dialog
// answered by a person at a terminal. The cases the Win32 build runs too are in runner_cases.h;
// the ones here need the native runner's agents (answers from the definition, an answers file,
// a terminal) for a dialog or message box on the way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runner_cases.h"
#include "test_env.h"

namespace fs = std::filesystem;

namespace {

using xo::test::runner::Outcome;

fs::path buildDir() {
  return std::getenv("XO_BUILD_DIR");
}
fs::path sourceDir() {
  return std::getenv("XO_SOURCE_DIR");
}
fs::path reports() {
  return sourceDir() / "examples" / "reports";
}

// Runs a program with the test's environment plus `env`, stdin from /dev/null.
Outcome runProgram(const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env = {}) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
    return {};
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    for (const auto& [k, v] : env)
      setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv;
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  Outcome result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && poll(fds, 2, 60000) > 0) {
    for (pollfd& p : fds) {
      if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP)))
        continue;
      char buffer[4096];
      ssize_t n = read(p.fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(p.fd);
        p.fd = -1;
        --open;
        continue;
      }
      (p.fd == outPipe[0] ? result.out : result.err).append(buffer, static_cast<size_t>(n));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string qlnhost() {
  return (buildDir() / "bin" / "qlnhost").string();
}

// One demo database for the whole suite, with passwords of the test's own.
class RunnerReports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new xo::test::TempDir();
    fs::path db = folder_->path() / "demo.db";
    std::map<std::string, std::string> passwords = {{"DEMO_SYS_PASSWORD", "SysTest1"},
                                                    {"DEMO_SYSTEM_PASSWORD", "SystemTest1"},
                                                    {"DEMO_SCOTT_PASSWORD", "ScottTest1"},
                                                    {"DEMO_SALES_PASSWORD", "SalesTest1"},
                                                    {"DEMO_GUEST_PASSWORD", "GuestTest1"}};
    passwords["ORA7SQL"] = (buildDir() / "bin" / "ora7sql").string();
    Outcome built =
        runProgram({"/bin/bash", (sourceDir() / "examples" / "demo" / "build_demo.sh").string(),
                    "--out", db.string()},
                   passwords);
    buildOutput_ = new std::string(built.out + built.err);
    built_ = built.exitCode == 0;
    folder_->write("ociw32/services.conf", "DEMO = " + db.string() + "\n");
    fs::create_directories(folder_->path() / "windows");
    env_ = new std::map<std::string, std::string>{
        {"OCIW32_HOME", (folder_->path() / "ociw32").string()},
        {"WINDIR", (folder_->path() / "windows").string()},
        {"DEMO_SCOTT_PASSWORD", "ScottTest1"}};
  }
  static void TearDownTestSuite() {
    delete env_;
    delete buildOutput_;
    delete folder_;
  }
  void SetUp() override { ASSERT_TRUE(built_) << *buildOutput_; }

  Outcome qln(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
    args.insert(args.begin(), qlnhost());
    std::map<std::string, std::string> env = *env_;
    for (auto& [k, v] : extra)
      env[k] = v;
    return runProgram(args, env);
  }
  fs::path write(const std::string& name, const std::string& text) {
    return folder_->write("reports/" + name, text);
  }
  // The shared cases' ways of running qlnhost and writing a definition.
  xo::test::runner::Run runner() {
    return [this](const std::vector<std::string>& args, const xo::test::runner::Env& env) {
      return qln(args, env);
    };
  }
  xo::test::runner::Write writer() {
    return [this](const std::string& name, const std::string& text) { return write(name, text); };
  }

  static xo::test::TempDir* folder_;
  static std::string* buildOutput_;
  static bool built_;
  static std::map<std::string, std::string>* env_;
};

xo::test::TempDir* RunnerReports::folder_ = nullptr;
std::string* RunnerReports::buildOutput_ = nullptr;
bool RunnerReports::built_ = false;
std::map<std::string, std::string>* RunnerReports::env_ = nullptr;

TEST_F(RunnerReports, ExampleReportsGiveTheirExpectedOutput) {
  for (const auto& run : xo::test::runner::exampleRuns(reports()))
    xo::test::runner::expectExampleOutput(run, qln(xo::test::runner::exampleArgs(run, reports())),
                                          reports());
}

TEST_F(RunnerReports, EveryExampleReportIsRun) {
  xo::test::runner::everyExampleIsRun(reports());
}

TEST_F(RunnerReports, TablesAndDescribe) {
  xo::test::runner::tablesAndDescribe(runner(), reports());
}

TEST_F(RunnerReports, TheRecordLimit) {
  xo::test::runner::recordLimit(runner(), writer());
}

TEST_F(RunnerReports, ALookupUnderALimitStopsWhereTheRowsStop) {
  xo::test::runner::lookupUnderALimit(runner(), reports());
}

// The "Proceed?" warning answered No from the definition (on Windows a person answers it).
TEST_F(RunnerReports, TheCountWarningAnsweredNo) {
  fs::path counted = write("counted.json", R"J({
    "connection": {"service": "DEMO", "user": "SCOTT", "passwordEnv": "DEMO_SCOTT_PASSWORD"},
    "tables": [{"name": "SCOTT.EMP", "fields": ["EMPNO"]}], "countFirst": {"threshold": 10},
    "answers": {"proceed": {"recordCount": "no"}}})J");
  xo::test::runner::expectFailure(qln({"--format", "csv", "run", counted.string()}), 1,
                                  "record count warning was No", "count warning");
}

TEST_F(RunnerReports, BadInputEndsWithOneLineAndNoOutput) {
  std::vector<xo::test::runner::BadDefinition> cases = xo::test::runner::badDefinitions();
  const std::string connection = xo::test::runner::scottConnection();
  // A dialog comes up on the way to these: the logon dialog after the refused attempt (the
  // agent does not try twice), the parameter prompt without a value to give.
  cases.push_back({"wrong password",
                   "{" + connection + R"J(, "tables": ["SCOTT.EMP"]})J",
                   {{"DEMO_SCOTT_PASSWORD", "wrong"}},
                   1,
                   "ORA-01017"});
  cases.push_back({"missing parameter value",
                   "{" + connection + R"J(, "tables": ["SCOTT.Proc(EMP_PKG.EMPS_BY_JOB)"]})J",
                   {},
                   2,
                   "JOB_NAME"});
  xo::test::runner::runBadDefinitions(cases, runner(), writer());
}

TEST_F(RunnerReports, BadCommandLines) {
  xo::test::runner::badCommandLines(runner());
}

TEST_F(RunnerReports, FieldOrderAndTheSecondBuffer) {
  xo::test::runner::fieldOrderAndTheSecondBuffer(runner(), writer());
}

// Without a password in the connection the logon dialog comes up; an answers file logs on
// through it and gives the procedure's parameter, over the definition's value.
TEST_F(RunnerReports, AnswersFileForTheDialogs) {
  fs::path report = write("dialogs.json", R"J({
    "connection": {"user": "SCOTT"},
    "tables": [{"name": "SCOTT.Proc(EMP_PKG.EMPS_IN_DEPT)", "fields": ["ENAME"]}],
    "parameters": {"DEPT_NO": 30}})J");
  fs::path answers = write("answers.json", R"J({
    "logon": {"server": "DEMO", "passwordEnv": "DEMO_SCOTT_PASSWORD"},
    "parameters": {"DEPT_NO": 10}})J");
  Outcome o = qln({"--format", "csv", "--answers", answers.string(), "run", report.string()});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "ENAME\r\nCLARK\r\nKING\r\nMILLER\r\n");

  // Without the answers the agent has no password to type and says so.
  o = qln({"--format", "csv", "run", report.string()});
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("no password"), std::string::npos) << o.err;
}

// A person logs on at a terminal: the logon dialog appears as a form, the password is masked.
TEST_F(RunnerReports, InteractiveLogonAtATerminal) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (const auto& [k, v] : *env_)
      setenv(k.c_str(), v.c_str(), 1);
    unsetenv("DEMO_SCOTT_PASSWORD");
    std::string program = qlnhost();
    execl(program.c_str(), program.c_str(), "--interactive", "--format", "csv", "tables", "--user",
          "SCOTT", "--owner", "SCOTT", "--kind", "view", static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::pair<std::string, std::string> script[] = {{"User ID [SCOTT]: ", ""},
                                                        {"Password: ", "ScottTest1"},
                                                        {"Server: ", "DEMO"},
                                                        {"to cancel: ", ""}};
  std::string screen;
  size_t next = 0, seen = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0)
      continue;
    char buffer[1024];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0)
      break;
    screen.append(buffer, static_cast<size_t>(n));
    while (next < std::size(script)) {
      size_t at = screen.find(script[next].first, seen);
      if (at == std::string::npos)
        break;
      seen = at + script[next].first.size();
      std::string reply = script[next].second + "\n";
      ASSERT_EQ(::write(master, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
      ++next;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
  EXPECT_NE(screen.find("== Oracle SQL =="), std::string::npos) << screen;
  EXPECT_NE(screen.find("**********"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("ScottTest1"), std::string::npos) << screen;
  EXPECT_NE(screen.find("SCOTT.EMP_DEPT_V,view"), std::string::npos) << screen;
}

}  // namespace
