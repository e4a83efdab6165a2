// Running SQL scripts through the OCI functions, as ora7sql does.
//
// A script is split the way SQL*Plus splits it: a SQL statement ends with ';' at the end of a
// line (outside quotes and comments) or with a line holding only '/'; a PL/SQL unit (CREATE
// PROCEDURE / PACKAGE / PACKAGE BODY, BEGIN, DECLARE blocks) ends only with a line holding only
// '/'. Lines starting with REM, PROMPT or SET are SQL*Plus commands: PROMPT prints its text,
// the others are ignored. Comment lines and blank lines between statements are skipped.
#ifndef OCIW32_TOOLS_SCRIPT_RUNNER_H
#define OCIW32_TOOLS_SCRIPT_RUNNER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "oci7.h"

namespace ociw32 {

struct ScriptStatement {
  std::string text;  // without the terminating ';' of a SQL statement
  int line = 0;      // first line in the script, from 1
  bool prompt = false;  // a PROMPT line: text is what to print
};

// Splits a script; never fails (an unterminated last statement is taken as it is).
std::vector<ScriptStatement> splitScript(const std::string& script);

struct QueryResult {
  std::vector<std::string> columns;
  std::vector<int16_t> types;  // Oracle internal type codes
  std::vector<std::vector<std::optional<std::string>>> rows;
};

struct StatementOutcome {
  int32_t code = 0;      // Oracle's code, 0 on success
  std::string message;   // "ORA-nnnnn: ..." on failure
  bool isQuery = false;
  QueryResult result;    // a query's columns and rows (as text)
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

// The rows of a query as an aligned table: a header, a line of dashes, the rows; numbers are
// right-aligned, NULL is blank.
std::string formatTable(const QueryResult& result);

// The line SQL*Plus prints after a statement ("3 rows selected.", "1 row created.", ...).
std::string feedbackLine(const StatementOutcome& outcome);

}  // namespace ociw32

#endif
