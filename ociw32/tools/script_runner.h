// Running SQL scripts through the OCI functions, as ora7sql does.
//
// A script is split the way SQL*Plus splits it: a SQL statement ends with ';' at the end of a
// line (outside quotes and comments) or with a line holding only '/'; a PL/SQL unit (CREATE
// PROCEDURE / FUNCTION / PACKAGE [BODY] / TRIGGER, BEGIN, DECLARE blocks) ends only with a line
// holding only '/'. A '/' (or RUN) with no statement in progress runs the last statement again.
// At the start of a statement a line may be a SQL*Plus command instead: REM[ARK] lines,
// comment lines and the settings and report-formatting commands (SET, SPOOL, COLUMN, TTITLE,
// DEFINE, SHOW, ...) are skipped, PROMPT prints its text, and the commands that act (EXIT,
// QUIT, @, @@, START, CONNECT, DISCONNECT, WHENEVER, EXECUTE, and the ones ora7sql does not
// run) come out as commands for the runner. A command line ending in '-' goes on on the next.
#ifndef OCIW32_TOOLS_SCRIPT_RUNNER_H
#define OCIW32_TOOLS_SCRIPT_RUNNER_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "oci7.h"

namespace ociw32 {

struct ScriptStatement {
  enum class Kind { Sql, Prompt, Command };
  Kind kind = Kind::Sql;
  // Sql: the statement without its terminating ';'. Prompt: the text to print. Command: the
  // command's line(s), continuations joined, without a trailing ';'.
  std::string text;
  int line = 0;  // first line in the script, from 1
};

// Splits a script; never fails (an unterminated last statement is taken as it is).
std::vector<ScriptStatement> splitScript(const std::string& script);

// A SQL*Plus command line of a script, read.
struct PlusCommand {
  enum class Kind {
    Exit,         // EXIT / QUIT
    Whenever,     // WHENEVER SQLERROR / OSERROR
    Run,          // @file, @@file, START file
    Connect,      // CONNECT [user[/password][@service]]
    Disconnect,   // DISCONNECT
    Execute,      // EXECUTE statement: sql holds the block
    Unsupported,  // a SQL*Plus command ora7sql does not run (HOST, DESCRIBE, ...)
    Invalid       // a command whose arguments are wrong: message says how
  };
  Kind kind = Kind::Invalid;
  std::string name;  // the command as written, upper case (for messages)
  // EXIT and WHENEVER ... EXIT: the exit status to give.
  enum class Status { Default, Success, Failure, Warning, Value, SqlCode };
  Status status = Status::Default;
  int value = 0;
  // What to do with the transaction before exiting or continuing.
  enum class Action { Default, Commit, Rollback, None };
  Action action = Action::Default;
  bool whenExit = false;  // WHENEVER: EXIT (else CONTINUE)
  bool osError = false;   // WHENEVER OSERROR (accepted; ora7sql has no OS errors to act on)
  std::string file;       // Run: the file as written
  bool nested = false;    // Run: @@, relative to the including script's folder
  std::string user, password, service;  // Connect; service empty: the command line's
  std::string sql;                      // Execute
  std::string message;                  // Invalid
};

PlusCommand parseCommand(const std::string& text);

struct QueryResult {
  std::vector<std::string> columns;
  std::vector<int16_t> types;  // Oracle internal type codes
  std::vector<std::vector<std::optional<std::string>>> rows;
};

struct StatementOutcome {
  int32_t code = 0;     // Oracle's code, 0 on success
  std::string message;  // "ORA-nnnnn: ..." on failure
  bool isQuery = false;
  QueryResult result;  // a query's columns and rows (as text)
  uint32_t rowsProcessed = 0;
  uint16_t functionCode = 0;
};

// One logged-on session with one cursor.
class ScriptSession {
 public:
  ScriptSession() = default;
  ~ScriptSession();
  ScriptSession(const ScriptSession&) = delete;
  ScriptSession& operator=(const ScriptSession&) = delete;

  // connect is user[@service[:database]]; answers 0 or Oracle's code with the text in message.
  int32_t logon(const std::string& connect, const std::string& password, std::string& message);
  void logoff();
  bool loggedOn() const { return loggedOn_; }

  // Runs one statement; a query's rows are read completely (LONG values whole).
  StatementOutcome run(const std::string& statement);

  Lda_Def* logonArea() { return &lda_; }

 private:
  Lda_Def lda_{};
  Cda_Def cda_{};
  ub1 hda_[OCI7_HDA_SIZE]{};
  bool loggedOn_ = false;
};

// Runs scripts as ora7sql does: statements through one session, query results and feedback
// lines to out, error lines ("origin:line: ORA-nnnnn: ...") to err. A failing statement ends
// the run (rolled back) unless WHENEVER SQLERROR CONTINUE or continueOnError says to go on;
// at the end of the input what was done is committed, as SQL*Plus does when it exits.
class ScriptRunner {
 public:
  struct Options {
    bool continueOnError = false;  // as WHENEVER SQLERROR CONTINUE at the start
    bool quiet = false;            // no feedback lines
    std::string service;           // a CONNECT without @service connects here
  };
  ScriptRunner(std::ostream& out, std::ostream& err, Options options);

  // Logs on (user and password apart); false with the error line written when it fails.
  bool connect(const std::string& user, const std::string& password);
  // Runs a script's text; origin names it in error lines ("s.sql", "-e 2", "stdin") and
  // folder is where its @@ files are. Does nothing once the run has ended (EXIT, an error).
  void runText(const std::string& script, const std::string& origin, const std::string& folder);
  // Runs a file; origin and line name what asked for it in an error line (none: empty).
  void runFile(const std::string& path, const std::string& origin, int line);
  bool ended() const { return ended_; }
  // Ends the run if it is still going (a commit, as at the end of the input), logs off, and
  // answers the exit status: the EXIT's, else 1 when a statement failed, else 0.
  int finish();

  ScriptSession& session() { return session_; }

 private:
  void runStatement(const ScriptStatement& st, const std::string& origin,
                    const std::string& folder);
  void runSql(const std::string& sql, const std::string& origin, int line);
  void runCommand(const PlusCommand& c, const std::string& origin, int line,
                  const std::string& folder);
  // A statement failed: its line written, then WHENEVER SQLERROR's action.
  void failed(const std::string& origin, int line, int32_t code, const std::string& message);
  void endTransaction(PlusCommand::Action action);
  void end(int status, PlusCommand::Action action);
  int statusOf(PlusCommand::Status s, int value) const;

  std::ostream& out_;
  std::ostream& err_;
  Options options_;
  ScriptSession session_;
  std::string user_, password_;
  int depth_ = 0;
  bool ended_ = false;
  int status_ = 0;
  int failures_ = 0;
  int32_t lastCode_ = 0;
  // WHENEVER SQLERROR as it stands.
  bool exitOnError_ = true;
  PlusCommand::Status errorStatus_ = PlusCommand::Status::Failure;
  int errorValue_ = 0;
  PlusCommand::Action errorAction_ = PlusCommand::Action::Rollback;
};

// The rows of a query as an aligned table: a header, a line of dashes, the rows; numbers are
// right-aligned, NULL is blank.
std::string formatTable(const QueryResult& result);

// The line SQL*Plus prints after a statement ("3 rows selected.", "1 row created.", ...).
std::string feedbackLine(const StatementOutcome& outcome);

}  // namespace ociw32

#endif
