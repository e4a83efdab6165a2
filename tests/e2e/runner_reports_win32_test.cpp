// qlnhost.exe end to end under Windows: the cases of runner_cases.h, with qlnhost.exe started
// as a Windows process of its own that loads the Win32 xodrv32.dll and OCIW32.dll, against the
// demo database built in this process through the stand-in.
//
// On Windows the driver's dialogs are real windows and qlnhost types nothing into them, so
// this test is the person in front of qlnhost: while qlnhost runs it watches the top-level
// windows of qlnhost's process. The stored procedure's parameter prompt of a case that
// expects it is answered as a person answers it: the value typed into the edit box, Update,
// OK. Any other window fails the case at once, naming it, and ends qlnhost; so does a run
// that has not ended after a minute.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "resources/resource_ids.h"
#include "runner_cases.h"
#include "test_database.h"
#include "test_env.h"

namespace fs = std::filesystem;
namespace cases = xo::test::runner;
using cases::Outcome;

namespace {

constexpr auto RunCap = std::chrono::seconds(60);
constexpr UINT SendTimeoutMs = 20000;
constexpr const char* PromptCaption = "Stored Procedure Input Parameters";

fs::path fromEnv(const char* name) {
  const char* value = std::getenv(name);
  return fs::absolute(value != nullptr ? value : ".");
}
fs::path reports() {
  return fromEnv("XO_SOURCE_DIR") / "examples" / "reports";
}
fs::path qlnhostExe() {
  return fromEnv("XO_BUILD_DIR") / "bin" / "qlnhost.exe";
}

// One argument as the C runtime's command-line parser takes it back.
std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
    return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

// This process's environment with `overrides` set, as CreateProcess takes it.
std::string environmentBlock(const cases::Env& overrides) {
  std::vector<std::string> entries;
  if (char* block = GetEnvironmentStringsA()) {
    for (const char* p = block; *p != '\0'; p += std::strlen(p) + 1) {
      std::string entry = p;
      size_t eq = entry.find('=', 1);
      if (eq != std::string::npos && overrides.count(entry.substr(0, eq)))
        continue;
      entries.push_back(entry);
    }
    FreeEnvironmentStringsA(block);
  }
  for (const auto& [name, value] : overrides)
    entries.push_back(name + "=" + value);
  std::string out;
  for (const std::string& e : entries)
    out += e + '\0';
  return out + '\0';
}

std::string windowText(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}
std::string windowClass(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

struct WindowsOf {
  DWORD process;
  std::vector<HWND> found;
};
BOOL CALLBACK collectWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowsOf*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == search->process && IsWindowVisible(window))
    search->found.push_back(window);
  return TRUE;
}

// The person's hands on a window of another process: every message goes to the window's own
// thread, which is in the dialog's modal loop.
class Hands {
 public:
  explicit Hands(HWND dialog) : dialog_(dialog) {}

  LRESULT send(HWND to, UINT message, WPARAM w, LPARAM l) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(to, message, w, l, SMTO_NORMAL, SendTimeoutMs, &result))
      hung_ = true;
    return static_cast<LRESULT>(result);
  }

  // Answers the parameter prompt; "" or what went wrong.
  std::string answer(const std::vector<cases::PromptAnswer>& answers) {
    HWND list = GetDlgItem(dialog_, IDC_PARAMS_LIST);
    HWND edit = GetDlgItem(dialog_, IDC_PARAMS_VALUE);
    HWND update = GetDlgItem(dialog_, IDC_PARAMS_UPDATE);
    HWND ok = GetDlgItem(dialog_, IDOK);
    if (!list || !edit || !update || !ok)
      return "the parameter prompt lacks its controls";
    for (const cases::PromptAnswer& a : answers) {
      int line = lineOf(list, a.parameter);
      if (line < 0)
        return "the parameter prompt has no line for " + a.parameter;
      // Click the line, then into the edit box, and type over what it shows.
      send(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
      send(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
      send(dialog_, WM_COMMAND, MAKEWPARAM(IDC_PARAMS_LIST, LBN_SELCHANGE),
           reinterpret_cast<LPARAM>(list));
      send(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
      send(edit, EM_SETSEL, 0, -1);
      for (char c : a.value)
        send(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
      if (hung_)
        return "the parameter prompt did not answer";
      if (!IsWindowEnabled(update))
        return "Update stayed disabled after typing " + a.value;
      send(update, BM_CLICK, 0, 0);
    }
    if (hung_)
      return "the parameter prompt did not answer";
    // OK may bring up a message box, which would hold a sent click: the click is posted.
    PostMessageA(ok, BM_CLICK, 0, 0);
    return "";
  }

 private:
  // The list's lines are read through the wide message: Wine hands an ANSI caller in another
  // process the line's UTF-16 text.
  int lineOf(HWND list, const std::string& parameter) {
    LRESULT count = send(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count && !hung_; ++i) {
      wchar_t text[512] = {};
      DWORD_PTR length = 0;
      if (!SendMessageTimeoutW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0, SMTO_NORMAL,
                               SendTimeoutMs, &length) ||
          length >= std::size(text))
        continue;
      DWORD_PTR copied = 0;
      SendMessageTimeoutW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text),
                          SMTO_NORMAL, SendTimeoutMs, &copied);
      std::string line;
      for (const wchar_t* c = text; *c != L'\0' && *c != L'\t'; ++c)
        line += *c < 128 ? static_cast<char>(*c) : '?';
      if (line == parameter)
        return static_cast<int>(i);
    }
    return -1;
  }

  HWND dialog_;
  bool hung_ = false;
};

bool isParameterPrompt(HWND window) {
  return windowClass(window) == "#32770" && windowText(window) == PromptCaption &&
         GetDlgItem(window, IDC_PARAMS_LIST) != nullptr;
}

// Reads a pipe to its end on a thread of its own.
class PipeReader {
 public:
  explicit PipeReader(HANDLE pipe) : pipe_(pipe), thread_([this] { read(); }) {}
  ~PipeReader() {
    if (thread_.joinable())
      thread_.join();
    CloseHandle(pipe_);
  }
  std::string take() {
    thread_.join();
    return std::move(text_);
  }

 private:
  void read() {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe_, buffer, sizeof buffer, &n, nullptr) && n > 0)
      text_.append(buffer, n);
  }
  HANDLE pipe_;
  std::string text_;
  std::thread thread_;
};

// Runs qlnhost.exe with `args` and the environment plus `env`, standard input empty, being the
// person in front of its windows. `problem` says what the person saw go wrong, "" if nothing.
Outcome runQlnhost(const std::vector<std::string>& args, const cases::Env& env,
                   const std::vector<cases::PromptAnswer>& prompt, std::string& problem) {
  problem.clear();
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) ||
      !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    problem = "CreatePipe failed";
    return {};
  }
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);

  std::string commandLine = quoted(qlnhostExe().string());
  for (const std::string& a : args)
    commandLine += " " + quoted(a);
  std::string environment = environmentBlock(env);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                CREATE_NO_WINDOW, environment.data(), nullptr, &startup, &process);
  DWORD startError = GetLastError();
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (input != INVALID_HANDLE_VALUE)
    CloseHandle(input);
  PipeReader out(outRead), err(errRead);
  if (!started) {
    problem = "cannot start " + commandLine + ": error " + std::to_string(startError);
    return {};
  }

  auto stop = [&](std::string why) {
    if (problem.empty())
      problem = std::move(why);
    TerminateProcess(process.hProcess, 99);
  };
  auto deadline = std::chrono::steady_clock::now() + RunCap;
  std::set<HWND> seen;
  int prompts = 0;
  while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
    if (std::chrono::steady_clock::now() > deadline) {
      stop("qlnhost had not ended after " + std::to_string(RunCap.count()) + " s");
      continue;
    }
    WindowsOf search{process.dwProcessId, {}};
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&search));
    for (HWND window : search.found) {
      if (!seen.insert(window).second)
        continue;
      if (isParameterPrompt(window) && !prompt.empty() && prompts++ == 0) {
        std::string refused = Hands(window).answer(prompt);
        if (!refused.empty())
          stop(refused);
        continue;
      }
      stop("unexpected window \"" + windowText(window) + "\" (class " + windowClass(window) + ")" +
           (isParameterPrompt(window) && prompts > 1 ? ", a second parameter prompt" : ""));
      break;
    }
  }
  if (problem.empty() && !prompt.empty() && prompts == 0)
    problem = "the parameter prompt never came up";
  Outcome result;
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  result.exitCode = static_cast<int>(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.out = out.take();
  result.err = err.take();
  return result;
}

// One demo database for the whole suite, with passwords of the test's own.
class RunnerReportsWin32 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ociw32::testing::TestDatabaseOptions options;
    options.service = "DEMO";
    database_ = new ociw32::testing::TestDatabase(options);
    folder_ = new xo::test::TempDir();
    built_ = database_->error().empty()
                 ? database_->loadDemoSchema({"ScottTest1", "SalesTest1", "GuestTest1"})
                 : database_->error();
  }
  static void TearDownTestSuite() {
    delete folder_;
    delete database_;
  }
  void SetUp() override { ASSERT_EQ(built_, "") << "the demo database"; }

  // What qlnhost.exe sees besides this process's environment.
  cases::Env environment(const cases::Env& extra) {
    cases::Env env = {{"OCIW32_HOME", database_->home()}, {"DEMO_SCOTT_PASSWORD", "ScottTest1"}};
    if (const char* iterations = std::getenv("OCIW32_HASH_ITERATIONS"))
      env["OCIW32_HASH_ITERATIONS"] = iterations;
    for (const auto& [k, v] : extra)
      env[k] = v;
    return env;
  }

  Outcome qln(const std::vector<std::string>& args, const cases::Env& extra = {},
              const std::vector<cases::PromptAnswer>& prompt = {}) {
    std::string problem;
    Outcome o = runQlnhost(args, environment(extra), prompt, problem);
    std::string what;
    for (const std::string& a : args)
      what += " " + a;
    EXPECT_EQ(problem, "") << "qlnhost" << what;
    return o;
  }
  cases::Run runner() {
    return [this](const std::vector<std::string>& args, const cases::Env& env) {
      return qln(args, env);
    };
  }
  cases::Write writer() {
    return [](const std::string& name, const std::string& text) {
      return fs::absolute(folder_->write("reports/" + name, text));
    };
  }

  static ociw32::testing::TestDatabase* database_;
  static xo::test::TempDir* folder_;
  static std::string built_;
};

ociw32::testing::TestDatabase* RunnerReportsWin32::database_ = nullptr;
xo::test::TempDir* RunnerReportsWin32::folder_ = nullptr;
std::string RunnerReportsWin32::built_;

TEST_F(RunnerReportsWin32, ExampleReportsGiveTheirExpectedOutput) {
  for (const cases::ExampleRun& run : cases::exampleRuns(reports()))
    cases::expectExampleOutput(run, qln(cases::exampleArgs(run, reports()), {}, run.prompt),
                               reports());
}

TEST_F(RunnerReportsWin32, TablesAndDescribe) {
  cases::tablesAndDescribe(runner(), reports());
}

TEST_F(RunnerReportsWin32, TheRecordLimit) {
  cases::recordLimit(runner(), writer());
}

TEST_F(RunnerReportsWin32, ALookupUnderALimitStopsWhereTheRowsStop) {
  cases::lookupUnderALimit(runner(), reports());
}

TEST_F(RunnerReportsWin32, BadInputEndsWithOneLineAndNoOutput) {
  cases::runBadDefinitions(cases::badDefinitions(), runner(), writer());
}

TEST_F(RunnerReportsWin32, BadCommandLines) {
  cases::badCommandLines(runner());
}

TEST_F(RunnerReportsWin32, FieldOrderAndTheSecondBuffer) {
  cases::fieldOrderAndTheSecondBuffer(runner(), writer());
}

}  // namespace
