// qlnhost: plays the report engine. Loads the driver module by path and lists tables,
// describes one, shows a report's statement or runs a report.
//
//   qlnhost tables   [connection options] [--kind K ...] [--name LIKE] [--owner LIKE]
//   qlnhost describe NAME [connection options] [--param NAME=VALUE ...]
//   qlnhost sql      REPORT.json
//   qlnhost run      REPORT.json
//
// Exit status: 0 success, 1 a driver or server error (its message on stderr), 2 a bad command
// line or report definition.
//
// `run` writes the records as they are read, in chunks of whole records. A report that fails
// before its first chunk leaves nothing on standard output; one that fails later leaves the
// records of the chunks written, without the closing text, and its message on stderr ends
// with "(the output stops after N records)".
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// Maps the POSIX names to the Windows ones, so the terminal tests below are written once for both
// platforms.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "progress.h"
#include "report_definition.h"
#include "report_engine.h"
#include "result_table.h"
#include "user_agent.h"

namespace fs = std::filesystem;
using namespace xo::runner;

namespace {

// When the report ran, for the HTML page: local time with its offset from UTC.
std::string ranAt() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  // The Windows function takes the result first and the time second, the reverse of localtime_r.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[64];
  // strftime returns 0 when the text does not fit, and the buffer's contents are then unspecified,
  // so an empty text is returned instead.
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local) == 0)
    return "";
  return text;
}

// The singular is for exactly 1; 0 takes the plural, as 2 does.
std::string recordCount(uint64_t n) {
  return formatInteger(static_cast<int64_t>(n)) + (n == 1 ? " record" : " records");
}

// Returns the code it is given, so a caller can report and leave in one statement. With code 0 and
// the result ignored it serves as a notice on stderr, and the run goes on.
int complain(int code, const std::string& message) {
  std::fprintf(stderr, "qlnhost: %s\n", message.c_str());
  return code;
}

// The environment variable wins as soon as it is set, even to an empty text, since the test is for
// null. This runs as the initializer of Common::driver, before the command line is parsed, so
// --driver replaces whatever is found here.
std::string defaultDriver() {
  if (const char* env = std::getenv("QLNHOST_DRIVER"))
    return env;
#ifdef _WIN32
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return (fs::path(path).parent_path() / "xodrv32.dll").string();
#else
  std::error_code ec;
  // The link names the running executable. From /opt/x/bin/qlnhost, two parents up and down into
  // lib gives /opt/x/lib/xodrv32.so. If the link cannot be read, the bare file name is returned.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec)
    return "xodrv32.so";
  return (self.parent_path().parent_path() / "lib" / "xodrv32.so").string();
#endif
}

// The record limit lives in the host's qln.ini, in the Windows folder. Natively that folder is
// WINDIR, so a report with a limit runs with a private folder holding the user's win.ini and a
// qln.ini with the limit. (On Windows the runner stops reading at the limit itself.)
class LimitScope {
 public:
  // Without a limit, or when the private folder cannot be made, folder_ stays empty and the
  // environment is left as it was; the destructor takes that as nothing to undo.
  explicit LimitScope(std::optional<uint32_t> limit) {
#ifndef _WIN32
    if (!limit)
      return;
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char pattern[] = "/tmp/qlnhost-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      return;
    folder_ = pattern;
    const char* windir = std::getenv("WINDIR");
    if (windir != nullptr) {
      saved_ = windir;
      std::error_code ec;
      // The error code overload keeps a missing win.ini from throwing; the run then goes on with
      // qln.ini alone.
      fs::copy_file(fs::path(windir) / "win.ini", folder_ / "win.ini", ec);
    }
    // One more than the report's limit: the runner stops at the limit itself, and the extra
    // record tells it whether the limit withheld anything.
    std::ofstream(folder_ / "qln.ini")
        << "[Quillon Reports]\r\nMaxNumOfRecordsToRead=" << static_cast<uint64_t>(*limit) + 1
        << "\r\n";
    // WINDIR is switched last, when qln.ini is complete: the temporary stream above closes at the
    // end of its statement. A limit of 100 has written 101 there, and the 64-bit cast keeps the
    // largest 32-bit limit from wrapping to 0.
    setenv("WINDIR", folder_.c_str(), 1);
#else
    (void)limit;
#endif
  }
  // Puts WINDIR back before deleting the folder, so the variable does not name a folder that is
  // gone. The environment belongs to the whole process, so this must run after the last use of the
  // private folder.
  ~LimitScope() {
#ifndef _WIN32
    if (folder_.empty())
      return;
    if (saved_)
      setenv("WINDIR", saved_->c_str(), 1);
    else
      unsetenv("WINDIR");
    std::error_code ec;
    fs::remove_all(folder_, ec);
#endif
  }

 private:
  fs::path folder_;
  // No value means WINDIR was not set at all, and it is then unset again rather than set to an
  // empty text.
  std::optional<std::string> saved_;
};

// The options are bound to these fields by reference in main, so the object has to live until
// parsing is done. In the text fields without a default, runCommand takes an empty text as "not
// given".
struct Common {
  std::string driver = defaultDriver();
  std::string format;
  std::string answersFile;
  bool interactive = false;
  // Connection options.
  std::string connectionFile, service, database, user, passwordEnv;
  bool silent = false;
  std::optional<uint32_t> limit;  // --limit: the report's record limit for this run
  size_t maxWidth = TableMaxWidth;
};

// Carries out one parsed command and returns the exit status. The report is taken by value because
// --limit is written into it; for tables and describe it holds at most answers, and describedTable
// matters to describe alone.
int runCommand(const Common& common, const std::string& command, ReportDefinition report,
               const TableListOptions& listOptions, const ReportTable& describedTable) {
  std::optional<OutputFormat> format;
  if (!common.format.empty())
    format = parseOutputFormat(common.format);
  else
    format = isatty(fileno(stdout)) ? OutputFormat::Table : OutputFormat::Csv;

  // The connection: the definition's or --connection's, then the command line's.
  Connection connection = report.connection.value_or(Connection{});
  if (!common.connectionFile.empty()) {
    DefinitionError error;
    auto fromFile = loadConnection(common.connectionFile, error);
    if (!fromFile)
      return complain(2, common.connectionFile + ": " + error.text());
    // The file's connection replaces the definition's as a whole, with no merging by field: a
    // service given only in the report is lost here. The single options that follow then override
    // one field each.
    connection = *fromFile;
  }
  if (!common.service.empty())
    connection.service = common.service;
  if (!common.database.empty())
    connection.database = common.database;
  if (!common.user.empty())
    connection.user = common.user;
  if (!common.passwordEnv.empty())
    connection.passwordEnv = common.passwordEnv;
  if (common.silent)
    connection.silent = true;
  if (connection.user.empty())
    return complain(2,
                    "no connection: give --user (and --service, --password-env) or a report "
                    "with \"connection\"");
  // getConnection makes the same check for a file, but --silent can be added on the command line
  // to a connection that had no passwordEnv, so the combined result is tested again.
  if (connection.silent && connection.passwordEnv.empty())
    return complain(2, "--silent needs --password-env");

  // Answers are layered: the definition's first, the --answers file over them, and the
  // connection's values for what is still open.
  Answers answers = report.answers;
  if (!common.answersFile.empty()) {
    DefinitionError error;
    auto file = loadAnswers(common.answersFile, error);
    if (!file)
      return complain(2, common.answersFile + ": " + error.text());
    mergeAnswers(answers, *file);
  }
  // Filled in only where no answer was given. A server answered with an empty text counts as given
  // and is kept, so the connection's service does not replace it.
  if (!answers.user)
    answers.user = connection.user;
  if (!answers.server)
    answers.server = connection.service;
  if (!answers.passwordEnv && !connection.passwordEnv.empty())
    answers.passwordEnv = connection.passwordEnv;

  // Declared before the agent and the driver session, both of which are handed it, so it is
  // destroyed after them.
  AgentLog log;
#ifndef _WIN32
  std::unique_ptr<winapi::UserAgent> agent;
  if (common.interactive) {
    // The forms use descriptors 0 and 2. Standard output is not tested, so the records can still
    // go to a file during an interactive run.
    if (!isatty(0) || !isatty(2))
      return complain(2, "--interactive needs a terminal");
    agent = std::make_unique<TerminalAgent>(0, 2, log);
  } else {
    agent = std::make_unique<AnswerAgent>(answers, log);
  }
  // Declared after the agent it points to, so it is destroyed first and does not outlast it.
  winapi::ScopedAgent scoped(agent.get());
#endif

  // Must come before LimitScope, which writes this value into qln.ini.
  if (common.limit)
    report.limit = common.limit;
  // Set up before the driver is opened. Locals are destroyed in reverse order, so the session ends
  // while the private folder still exists.
  LimitScope limit(report.limit);
  RunFailure failure;
  auto driver = DriverSession::open(common.driver, failure);
  if (!driver)
    return complain(failure.exitCode, failure.message);
  if (!driver->logon(connection, &log, failure))
    return complain(failure.exitCode, failure.message);

  auto emit = [](const char* data, size_t size) {
    // Each chunk reaches the output whole, so a failure after it leaves whole records only.
    return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
  };
  ResultTable result;
  if (command == "tables") {
    TableListSummary summary;
    if (!listTables(*driver, listOptions, &log, result, failure, &summary))
      return complain(failure.exitCode, failure.message);
    // The notice goes to stderr and for table output only; the status stays 0.
    if (summary.dictionaryHidden > 0 && *format == OutputFormat::Table)
      complain(0, formatInteger(static_cast<int64_t>(summary.dictionaryHidden)) +
                      " objects of the data dictionary not shown (--all shows them)");
  } else if (command == "describe") {
    if (!describeTable(*driver, describedTable, &log, result, failure))
      return complain(failure.exitCode, failure.message);
  } else if (command == "sql") {
    // The statement is written as it comes, with no RecordWriter, so --format and --max-width have
    // no effect on it.
    std::string text;
    if (!reportSql(*driver, report, &log, text, failure))
      return complain(failure.exitCode, failure.message);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  } else {
    // Off in interactive mode, where the dialogs are drawn on the same stderr and the redrawn line
    // would cut into them.
    ProgressLine progress(stderr, isatty(fileno(stderr)) && !common.interactive);
    // Only when both streams are terminals is the line taken away before each chunk. With the
    // records going to a file, the line can stay in place.
    bool sharedTerminal = isatty(fileno(stdout)) && isatty(fileno(stderr));
    RecordWriter out(*format, [&](const char* data, size_t size) {
      if (sharedTerminal)
        progress.clear();
      return emit(data, size);
    });
    out.setMaxWidth(common.maxWidth);
    // 0 stands for no limit. It cannot be mistaken for a real one, since both --limit and the
    // definition start at 1.
    out.setLimit(report.limit.value_or(0));
    out.setPage(report.title.empty() ? "Report" : report.title, ranAt());
    RunOutcome outcome;
    bool ok = runReport(
        *driver, report, &log, [&](uint64_t n) { progress.update(n); }, out, outcome, failure);
    // Ends the progress line before the closing text and any message, so that they do not land
    // behind it on the same line.
    progress.finish(ok);
    // The closing text is written only after a successful run. If that last write fails, the
    // success turns into exit status 1.
    if (ok && !out.finish(outcome.limitReached)) {
      ok = false;
      failure = {1, "cannot write the output"};
    }
    // Reaching the limit is still a success: the notice goes to stderr and the status is 0.
    if (ok && outcome.limitReached)
      complain(0, "the limit of " + recordCount(*report.limit) +
                      " was reached: the report is incomplete (" + recordCount(out.records()) +
                      " shown)");
    if (!ok) {
      // Counts the records that reached the output, not those added to the writer, so the number
      // matches what the reader finds there. With none written the message stays as it is.
      if (out.recordsWritten() > 0)
        failure.message += " (the output stops after " +
                           formatInteger(static_cast<int64_t>(out.recordsWritten())) + " records)";
      return complain(failure.exitCode, failure.message);
    }
    return 0;
  }
  // tables and describe arrive here with the whole result in memory, so a driver error in them has
  // left before anything was written.
  RecordWriter out(*format, emit);
  out.setMaxWidth(common.maxWidth);
  out.setPage(command == "tables" ? "The objects " + connection.user + " may report on"
                                  : "The columns of " + describedTable.name,
              ranAt());
  out.begin(result.columns);
  for (const auto& row : result.rows)
    out.add(row);
  return out.finish() ? 0 : complain(1, "cannot write the output");
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Text mode would turn each line feed into CR LF on its way out; binary mode leaves the written
  // bytes alone.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  CLI::App app{
      "qlnhost: runs reports through the Oracle 7 driver module as the report engine does"};
  // Exactly one subcommand is required, which is what lets the code after parsing take the front
  // of the list without a test.
  app.require_subcommand(1);
  // Lets the general options follow the subcommand, as in "qlnhost run r.json --format csv".
  // Subcommands inherit the setting when they are added, so it has to come before them.
  app.fallthrough();
  Common common;
  app.add_option("--driver", common.driver, "the driver module (default beside qlnhost)");
  app.add_option("--format", common.format,
                 "output: table, csv, json or html (a page of its own; table on a terminal)")
      ->check(CLI::IsMember({"table", "csv", "json", "html"}));
  app.add_option("--max-width", common.maxWidth,
                 "the table's widest cell in characters, longer values cut with an ellipsis "
                 "(default 60; 0: whole values; CSV and JSON are never cut)");
  app.add_option("--answers", common.answersFile, "answers for the dialogs (JSON)")
      ->check(CLI::ExistingFile);
  app.add_flag("--interactive", common.interactive,
               "show the dialogs as text forms on the terminal");

  // Binds the same Common fields for every subcommand. They cannot collide, since one subcommand
  // is parsed in a run.
  auto connectionOptions = [&](CLI::App* sub) {
    sub->add_option("--connection", common.connectionFile,
                    "a report or {\"connection\": ...} file to log on with")
        ->check(CLI::ExistingFile);
    sub->add_option("--service", common.service, "server (service) name");
    sub->add_option("--database", common.database, "database name");
    sub->add_option("--user", common.user, "user name");
    sub->add_option("--password-env", common.passwordEnv,
                    "environment variable holding the password");
    sub->add_flag("--silent", common.silent, "one logon attempt, no dialog");
  };

  TableListOptions listOptions;
  // Held apart from listOptions until parsing is over, because a --kind has to switch the default
  // kinds off first.
  std::vector<std::string> kinds;
  std::optional<int16_t> countFirst;
  CLI::App* tables =
      app.add_subcommand("tables", "list the tables, views, synonyms and procedures");
  connectionOptions(tables);
  tables->add_option("--kind", kinds, "table, view, system, synonym, procedure (repeatable)")
      ->check(CLI::IsMember({"table", "view", "system", "synonym", "procedure"}));
  tables->add_option("--name", listOptions.namePattern, "object name LIKE pattern (% and _)");
  tables->add_option("--owner", listOptions.ownerPattern,
                     "owner LIKE pattern (shows the dictionary's objects too when they match)");
  tables->add_flag("--all", listOptions.dictionary,
                   "also the data dictionary's objects (owned by SYS or SYSTEM, and the public "
                   "synonyms of its views)");
  tables->add_option("--count-first", countFirst, "count first, warn above this many");
  tables->add_flag("--dialog", listOptions.showDialog, "show the options dialog first");

  std::string describeName, dateMode = "date";
  std::vector<std::string> params;
  CLI::App* describe = app.add_subcommand(
      "describe",
      "the columns of a table or procedure: TYPE and LENGTH as the engine receives them, "
      "DECLARED TYPE as the server declares the column, ORACLE CODE the server's type code, "
      "OFFSET and SIZE in the driver's buffers, DECIMALS the scale (127: floating), KEY yes "
      "when the column can be a lookup's key (the driver offers every column but LONG ones; "
      "it does not read the server's indexes)");
  connectionOptions(describe);
  describe->add_option("NAME", describeName, "as listed: OWNER.NAME or OWNER.Proc(NAME)")
      ->required();
  describe->add_option("--date-mode", dateMode, "date, string or datetime")
      ->check(CLI::IsMember({"date", "string", "datetime"}));
  describe->add_option("--param", params, "a procedure's parameter value NAME=VALUE");

  std::string reportFile;
  CLI::App* sql = app.add_subcommand("sql", "the statement of a report, as the engine shows it");
  connectionOptions(sql);
  sql->add_option("REPORT", reportFile, "report definition (JSON)")
      ->required()
      ->check(CLI::ExistingFile);
  CLI::App* run = app.add_subcommand("run", "run a report and print its records");
  connectionOptions(run);
  run->add_option("REPORT", reportFile, "report definition (JSON)")
      ->required()
      ->check(CLI::ExistingFile);
  // The range is the same as for "limit" in a definition, so the override cannot bring in a value
  // the file could not hold.
  run->add_option("--limit", common.limit,
                  "read at most this many records per table (the definition's \"limit\")")
      ->check(CLI::Range(1u, 2147483647u));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help prints the usage; a mistake is one line, as every other error is.
    if (e.get_exit_code() == 0)
      return app.exit(e);
    return complain(2, std::string(e.what()) + " (qlnhost --help lists the options)");
  }

  ReportDefinition report;
  ReportTable describedTable;
  std::string command = app.get_subcommands().front()->get_name();
  if (command == "sql" || command == "run") {
    DefinitionError error;
    auto parsed = loadDefinition(reportFile, error);
    if (!parsed)
      return complain(2, reportFile + ": " + error.text());
    report = std::move(*parsed);
  } else if (command == "tables") {
    if (!kinds.empty()) {
      // The first --kind ends the default selection: "--kind view --kind synonym" clears these
      // four and then turns two of them on again. Using |= keeps what an earlier turn of the loop
      // has set.
      listOptions.tables = listOptions.views = listOptions.synonyms = listOptions.procedures =
          false;
      for (const auto& k : kinds) {
        listOptions.tables |= k == "table";
        listOptions.views |= k == "view";
        listOptions.systemTables |= k == "system";
        listOptions.synonyms |= k == "synonym";
        listOptions.procedures |= k == "procedure";
      }
    }
    listOptions.countFirst = countFirst;
  } else {
    // describe: the same checks as a report's table.
    std::ostringstream text;
    // Builds a small definition and parses it, so describe gets the same name checks and parameter
    // handling as a report. "HR.Proc(P)" with --param N=5 becomes {"tables": [{"name":
    // "HR.Proc(P)", "dateMode": "date"}], "parameters": {"N": 5}}.
    text << "{\"tables\": [{\"name\": " << jsonQuote(describeName) << ", \"dateMode\": \""
         << dateMode << "\"}]";
    if (!params.empty()) {
      text << ", \"parameters\": {";
      for (size_t i = 0; i < params.size(); ++i) {
        // Splits at the first equals sign, so A=b=c gives A the value "b=c". An empty name is
        // refused, an empty value is accepted.
        size_t eq = params[i].find('=');
        if (eq == std::string::npos || eq == 0)
          return complain(2, "--param " + params[i] + ": expected NAME=VALUE");
        std::string value = params[i].substr(eq + 1);
        // Follows JSON's number form without exponents, because the match is inserted unquoted.
        // -0.5 and 12 become numbers; 007, +5 and 1e5 stay texts.
        static const std::regex numberForm("-?(0|[1-9][0-9]*)(\\.[0-9]+)?");
        bool number = std::regex_match(value, numberForm);
        text << (i ? ", " : "") << jsonQuote(params[i].substr(0, eq)) << ": "
             << (number ? value : jsonQuote(value));
      }
      text << "}";
    }
    text << "}";
    DefinitionError error;
    auto parsed = parseDefinition(text.str(), error);
    if (!parsed)
      return complain(2, describeName + ": " + error.text());
    describedTable = parsed->tables.front();
    report.answers = parsed->answers;
    // The paths point into the definition built above, which the user did not write.
    // "parameters.N" becomes "--param N", so a later message names the option.
    for (auto& [name, path] : report.answers.parameterPaths)
      path = "--param " + name;
  }
  return runCommand(common, command, std::move(report), listOptions, describedTable);
}
