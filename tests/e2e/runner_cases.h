// The qlnhost cases both platforms run: the native test (runner_reports_test.cpp) starts
// qlnhost as a Linux process, the Win32 test (runner_reports_win32_test.cpp) starts
// qlnhost.exe under Wine through the Win32 DLLs. Each supplies how a command line runs and
// where the example reports are; the cases and their checks live here only, so the two sets
// say the same. Cases that need a dialog answered in a way only the native runner's agents
// can (from the definition, an answers file, a terminal) stay in the native test.
//
// Every case runs against the demo database of examples/demo, with SCOTT's password in
// DEMO_SCOTT_PASSWORD and the service named DEMO.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_env.h"

namespace xo::test::runner {

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

using Env = std::map<std::string, std::string>;

// Runs qlnhost with these arguments and the suite's environment plus `env`.
using Run = std::function<Outcome(const std::vector<std::string>& args, const Env& env)>;
// Writes a report definition of the case into the suite's folder and returns its path.
using Write =
    std::function<std::filesystem::path(const std::string& name, const std::string& text)>;

// A value a person types into the stored procedure's parameter prompt, by parameter name.
struct PromptAnswer {
  std::string parameter;
  std::string value;
};

// One run of an example report and the file in examples/reports/expected it must match byte
// for byte. `prompt`: what the parameter prompt is answered with where a person answers it
// (Windows); the definition's "parameters" say the same for the native runner.
struct ExampleRun {
  std::string command;
  std::string report;
  std::string expected;
  std::vector<PromptAnswer> prompt;
};

// The runs examples/reports/runs.txt lists (the one list, which the script that regenerates
// the expected files reads as well).
inline std::vector<ExampleRun> exampleRuns(const std::filesystem::path& reports) {
  std::vector<ExampleRun> runs;
  std::istringstream in(readFile(reports / "runs.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    ExampleRun run;
    if (!(words >> run.command) || run.command[0] == '#')
      continue;
    words >> run.report >> run.expected;
    for (std::string pair; words >> pair;) {
      size_t eq = pair.find('=');
      run.prompt.push_back(
          {pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1)});
    }
    runs.push_back(run);
  }
  return runs;
}

// Every definition of examples/reports is run by the list, and every run's files exist, so an
// example cannot be added (or renamed) without its expected output being checked.
inline void everyExampleIsRun(const std::filesystem::path& reports) {
  std::vector<ExampleRun> runs = exampleRuns(reports);
  EXPECT_FALSE(runs.empty());
  for (const auto& entry : std::filesystem::directory_iterator(reports)) {
    if (entry.path().extension() != ".json")
      continue;
    std::string stem = entry.path().stem().string();
    EXPECT_TRUE(std::any_of(runs.begin(), runs.end(),
                            [&](const ExampleRun& r) { return r.report == stem; }))
        << entry.path() << " is run by no line of runs.txt";
  }
  for (const ExampleRun& r : runs) {
    EXPECT_TRUE(r.command == "run" || r.command == "sql") << r.command;
    EXPECT_TRUE(std::filesystem::exists(reports / (r.report + ".json"))) << r.report;
    EXPECT_TRUE(std::filesystem::exists(reports / "expected" / r.expected)) << r.expected;
  }
}

inline std::vector<std::string> exampleArgs(const ExampleRun& run,
                                            const std::filesystem::path& reports) {
  return {"--format", "csv", run.command, (reports / (run.report + ".json")).string()};
}

inline void expectExampleOutput(const ExampleRun& run, const Outcome& o,
                                const std::filesystem::path& reports) {
  std::string what = run.command + " " + run.report;
  EXPECT_EQ(o.exitCode, 0) << what << ": " << o.err;
  EXPECT_EQ(o.err, "") << what;
  EXPECT_EQ(o.out, readFile(reports / "expected" / run.expected)) << what;
}

// A failure: its exit code, a one-line message holding `message` on stderr, nothing on
// standard output.
inline void expectFailure(const Outcome& o, int exitCode, const std::string& message,
                          const std::string& what) {
  EXPECT_EQ(o.exitCode, exitCode) << what << ": " << o.err;
  EXPECT_EQ(o.out, "") << what;
  EXPECT_NE(o.err.find(message), std::string::npos) << what << ": " << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << what << ": " << o.err;
}

inline void tablesAndDescribe(const Run& qln, const std::filesystem::path& reports) {
  Outcome tables = qln({"--format", "csv", "tables", "--service", "DEMO", "--user", "SCOTT",
                        "--password-env", "DEMO_SCOTT_PASSWORD", "--owner", "SCOTT", "--kind",
                        "table", "--kind", "procedure", "--name", "E%"},
                       {});
  ASSERT_EQ(tables.exitCode, 0) << tables.err;
  EXPECT_NE(tables.out.find("SCOTT.EMP,table\r\n"), std::string::npos) << tables.out;
  EXPECT_NE(tables.out.find("SCOTT.Proc(EMP_PKG.EMPS_IN_DEPT),procedure\r\n"), std::string::npos)
      << tables.out;
  EXPECT_EQ(tables.out.find("SCOTT.DEPT"), std::string::npos) << tables.out;

  Outcome describe = qln({"--format", "json", "describe", "SCOTT.NOTES", "--connection",
                          (reports / "notes.json").string()},
                         {});
  ASSERT_EQ(describe.exitCode, 0) << describe.err;
  EXPECT_NE(describe.out.find("\"COLUMN\": \"BODY\", \"TYPE\": \"Memo\", \"LENGTH\": 10, "
                              "\"DECLARED TYPE\": \"LONG\", \"ORACLE CODE\": 8"),
            std::string::npos)
      << describe.out;

  // The declared types come from the dictionary, as the schema script wrote them.
  Outcome emp = qln({"--format", "csv", "describe", "SCOTT.EMP", "--connection",
                     (reports / "notes.json").string()},
                    {});
  ASSERT_EQ(emp.exitCode, 0) << emp.err;
  for (const char* line : {"EMPNO,Int32,4,NUMBER(4),2,", "ENAME,String,11,VARCHAR2(10),1,",
                           "HIREDATE,Date,4,DATE,12,", "SAL,Number,8,\"NUMBER(7,2)\",2,"})
    EXPECT_NE(emp.out.find(line), std::string::npos) << line << "\n" << emp.out;

  // Without an owner pattern the dictionary's own objects are left out; --all shows them.
  Outcome mine = qln({"--format", "csv", "tables", "--service", "DEMO", "--user", "SCOTT",
                      "--password-env", "DEMO_SCOTT_PASSWORD"},
                     {});
  ASSERT_EQ(mine.exitCode, 0) << mine.err;
  EXPECT_NE(mine.out.find("SCOTT.EMP,\"table, view or synonym\"\r\n"), std::string::npos)
      << mine.out;
  EXPECT_NE(mine.out.find("PUBLIC.EMP,"), std::string::npos) << mine.out;
  EXPECT_EQ(mine.out.find("ALL_OBJECTS"), std::string::npos) << mine.out;
  EXPECT_EQ(mine.out.find("SYS."), std::string::npos) << mine.out;
  Outcome all = qln({"--format", "csv", "tables", "--service", "DEMO", "--user", "SCOTT",
                     "--password-env", "DEMO_SCOTT_PASSWORD", "--all", "--kind", "synonym"},
                    {});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_NE(all.out.find("PUBLIC.ALL_OBJECTS,synonym\r\n"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("PUBLIC.EMP,synonym\r\n"), std::string::npos) << all.out;
}

// Standard error as a Linux process writes it (a Windows one ends its lines in CR LF).
inline std::string withoutCr(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

inline const char* scottConnection() {
  return R"J("connection": {"service": "DEMO", "user": "SCOTT", "passwordEnv": "DEMO_SCOTT_PASSWORD"})J";
}

// The record limit: the runner reads no more than it (natively through the engine's qln.ini
// setting, on Windows by stopping itself), stops where the limit stopped the reading, and says
// so when the limit withheld records.
inline void recordLimit(const Run& qln, const Write& write) {
  const std::string notice =
      "qlnhost: the limit of 3 records was reached: the report is "
      "incomplete (3 records shown)\n";
  std::filesystem::path limited = write("limited.json", "{" + std::string(scottConnection()) + R"J(,
    "tables": [{"name": "SCOTT.EMP", "fields": ["EMPNO"]}], "sort": ["EMPNO"], "limit": 3})J");
  Outcome o = qln({"--format", "csv", "run", limited.string()}, {});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "EMPNO\r\n7369\r\n7499\r\n7521\r\n");
  EXPECT_EQ(withoutCr(o.err), notice);

  Outcome json = qln({"--format", "json", "run", limited.string()}, {});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.out,
            "{\"records\": [\n  {\"EMPNO\": 7369},\n  {\"EMPNO\": 7499},\n  {\"EMPNO\": 7521}\n], "
            "\"limit\": 3, \"limitReached\": true}\n");

  // A limit the report stays within withholds nothing: the output is whole and says so.
  Outcome whole = qln({"--format", "json", "run", "--limit", "14", limited.string()}, {});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(whole.err, "");
  EXPECT_NE(whole.out.find("\"limit\": 14, \"limitReached\": false}"), std::string::npos)
      << whole.out;
  EXPECT_EQ(std::count(whole.out.begin(), whole.out.end(), '{'), 15) << whole.out;
}

// A lookup report under a limit: the lookups together deliver at most the limit's records, and
// the report stops where they stop, so that no master is shown without the details it has.
inline void lookupUnderALimit(const Run& qln, const std::filesystem::path& reports) {
  const std::string report = (reports / "departments_and_staff.json").string();
  std::string whole = readFile(reports / "expected" / "departments_and_staff.csv");
  auto firstLines = [&](size_t n) {
    size_t at = 0;
    for (size_t i = 0; i < n; ++i)
      at = whole.find("\r\n", at) + 2;
    return whole.substr(0, at);
  };
  struct Case {
    const char* limit;
    size_t lines;  // of the expected output, the heading included
    bool reached;
  };
  for (const Case& c :
       {Case{"4", 5, true}, Case{"1", 2, true}, Case{"13", 14, true}, Case{"14", 16, false}}) {
    Outcome o = qln({"--format", "csv", "run", "--limit", c.limit, report}, {});
    ASSERT_EQ(o.exitCode, 0) << c.limit << ": " << o.err;
    EXPECT_EQ(o.out, firstLines(c.lines)) << "limit " << c.limit;
    EXPECT_EQ(o.err.find("the limit of " + std::string(c.limit) + " record") != std::string::npos,
              c.reached)
        << "limit " << c.limit << ": " << o.err;
  }
}

// Fields come out in the order the report names them, the second buffer's after the record's;
// an absent value in either buffer is an empty cell.
inline void fieldOrderAndTheSecondBuffer(const Run& qln, const Write& write) {
  std::filesystem::path report = write("second.json", "{" + std::string(scottConnection()) + R"J(,
    "tables": [{"name": "SCOTT.EMP", "fields": ["COMM", "ENAME"], "dateMode": "datetime",
                "extraFields": ["HIREDATE", "COMM"]}],
    "selection": [{"field": "EMPNO", "values": [7499, 7698]}], "sort": ["ENAME"]})J");
  Outcome o = qln({"--format", "csv", "run", report.string()}, {});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out,
            "COMM,ENAME,HIREDATE (2nd),COMM (2nd)\r\n"
            "300.00,ALLEN,1981-02-20 00:00:00,300.00\r\n"
            ",BLAKE,1981-05-01 00:00:00,\r\n");
}

// A definition qlnhost refuses, or that fails at the server, before any record is written.
struct BadDefinition {
  const char* name;
  std::string definition;
  Env env;
  int exitCode;
  const char* message;
};

// The bad definitions that show no dialog on the way to their failure.
inline std::vector<BadDefinition> badDefinitions() {
  const std::string connection = scottConnection();
  return {
      {"unknown field",
       "{" + connection +
           R"J(, "tables": [{"name": "SCOTT.EMP", "fields": ["ENAME", "SALARY"]}]})J",
       {},
       2,
       "tables[0].fields[1]: SCOTT.EMP has no column SALARY"},
      {"unknown table",
       "{" + connection + R"J(, "tables": ["SCOTT.NOSUCH"]})J",
       {},
       1,
       "SCOTT.NOSUCH: "},
      {"table without the right to read it",
       "{" + connection + R"J(, "tables": ["SALES.ORDERS"]})J",
       {},
       1,
       "SALES.ORDERS: "},
      // One attempt and no dialog: the refusal is the answer.
      {"wrong password with a silent logon",
       R"J({"connection": {"service": "DEMO", "user": "SCOTT",
                           "passwordEnv": "DEMO_SCOTT_PASSWORD", "silent": true},
            "tables": ["SCOTT.EMP"]})J",
       {{"DEMO_SCOTT_PASSWORD", "wrong"}},
       1,
       "logon as SCOTT@DEMO: the server refused the user or password"},
      {"value of the wrong type",
       "{" + connection + R"J(, "tables": ["SCOTT.EMP"],
        "selection": [{"field": "HIREDATE", "value": "yesterday"}]})J",
       {},
       2,
       "selection[0].value: HIREDATE expects a date written YYYY-MM-DD"},
      {"selection on a memo",
       "{" + connection + R"J(, "tables": ["SCOTT.NOTES"],
        "selection": [{"field": "BODY", "like": "a*"}]})J",
       {},
       2,
       "selection[0].like"},
      {"definition with the wrong types",
       "{" + connection + R"J(, "tables": [{"name": 7}]})J",
       {},
       2,
       "tables[0].name: expected a text"},
      // Both tables are called EMP in the statement: the server refuses it when it runs.
      {"server error when the report runs",
       "{" + connection + R"J(, "tables": ["SCOTT.EMP", "PUBLIC.EMP"],
        "links": [{"from": "SCOTT.EMP.EMPNO", "to": "PUBLIC.EMP.EMPNO"}]})J",
       {},
       1,
       "ORA-"},
  };
}

inline void runBadDefinitions(const std::vector<BadDefinition>& cases, const Run& qln,
                              const Write& write) {
  int n = 0;
  for (const BadDefinition& c : cases) {
    std::filesystem::path file = write("bad" + std::to_string(n++) + ".json", c.definition);
    expectFailure(qln({"run", file.string()}, c.env), c.exitCode, c.message, c.name);
  }
}

// Command lines qlnhost refuses before it loads the driver.
struct BadCommandLine {
  std::vector<std::string> args;
  const char* message;
};

inline void badCommandLines(const Run& qln) {
  const BadCommandLine cases[] = {
      {{"run"}, "REPORT is required"},
      {{"--format", "xml", "tables"}, "--format"},
      {{"frobnicate"}, "A subcommand is required"},
      {{"tables", "--user", "SCOTT", "--silent"}, "--silent needs --password-env"},
  };
  for (const BadCommandLine& c : cases) {
    std::string what;
    for (const std::string& a : c.args)
      what += (what.empty() ? "" : " ") + a;
    expectFailure(qln(c.args, {}), 2, c.message, what);
  }
  Outcome help = qln({"run", "--help"}, {});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("REPORT"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

}  // namespace xo::test::runner
