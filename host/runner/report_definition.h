/*
 * Report definitions: what a report reads, written in JSON. The loader checks the whole
 * document before the driver is called and names the place of every mistake by its JSON path
 * ("tables[1].fields[0]: expected a string"). What can only be checked against the server's
 * columns (field names, value types) is checked after the tables are described and before the
 * query is built, with the same paths.
 *
 * Passwords never live in a definition: it names the environment variable that holds one, or
 * leaves the password to the logon dialog.
 */
#ifndef XO_HOST_RUNNER_REPORT_DEFINITION_H
#define XO_HOST_RUNNER_REPORT_DEFINITION_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host_values.h"

namespace xo::runner {

struct DefinitionError {
  std::string path;  // "tables[0].fields[1]", "" for the document
  std::string message;
  std::string text() const { return path.empty() ? message : path + ": " + message; }
};

struct Connection {
  std::string service;   // the server name of the logon record
  std::string database;  // appended after ":" in the connect text
  std::string user;
  std::string passwordEnv;  // environment variable holding the password; "" for the dialog
  bool silent = false;      // one attempt, never a dialog
};

// A column reference: "EMP.DEPTNO", or "DEPTNO" when the report has one table that has it.
struct FieldRef {
  std::string table;  // alias or listed name; "" when not given
  std::string column;
  std::string path;
};

struct ReportTable {
  std::string name;  // as listed: SCOTT.EMP, SCOTT.Proc(EMP_PKG.EMPS_IN_DEPT)
  bool procedure = false;
  bool allFields = true;
  std::vector<std::string> fields;
  std::vector<std::string> fieldPaths;
  std::vector<std::string> extraFields;  // the second buffer (last table only)
  std::vector<std::string> extraPaths;
  uint16_t dateMode = 0;  // 0 date, 1 string, 2 date-time
  std::string path;
};

struct ReportLink {
  std::vector<FieldRef> from;
  std::vector<FieldRef> to;
  uint16_t joinType = 3;
  std::string path;
};

struct Bound {
  NaturalValue value;
  bool inclusive = true;
  std::string path;
};

struct ReportRange {
  std::optional<Bound> low;
  std::optional<Bound> high;
  std::string path;
};

struct ReportSelection {
  FieldRef field;
  bool include = true;
  std::vector<ReportRange> ranges;
  std::string path;
};

struct ReportSort {
  FieldRef field;
  bool ascending = true;
  std::string path;
};

// A linked table read through key lookups: for every record of the report's tables, the
// records of `table` whose `key` column equals the master's `master` field.
struct ReportLookup {
  ReportTable table;
  std::string key;
  std::string keyPath;
  FieldRef master;
  std::string path;
};

// Answers for dialogs and warnings, from the definition or an answers file.
struct Answers {
  std::optional<std::string> user;
  std::optional<std::string> server;
  std::optional<std::string> passwordEnv;
  std::map<std::string, NaturalValue> parameters;  // by upper-case name
  std::map<std::string, std::string> parameterPaths;
  std::optional<bool> proceedRowCount;    // "Proceed?" after a count of records
  std::optional<bool> proceedTableCount;  // the same for the table list
};

struct ReportDefinition {
  std::string title;
  std::optional<Connection> connection;
  std::vector<ReportTable> tables;
  std::vector<ReportLink> links;
  std::vector<ReportSelection> selection;
  std::vector<ReportSort> sort;
  std::optional<uint16_t> countFirstThreshold;
  std::optional<uint32_t> limit;
  std::optional<ReportLookup> lookup;
  Answers answers;  // "parameters" and "answers" of the document
};

// Parses and checks a definition. On failure returns nullopt with the first error.
std::optional<ReportDefinition> parseDefinition(const std::string& text, DefinitionError& error);
std::optional<ReportDefinition> loadDefinition(const std::string& file, DefinitionError& error);

// The connection of a report file, or of a file holding only {"connection": {...}}.
std::optional<Connection> loadConnection(const std::string& file, DefinitionError& error);

// An answers file: {"logon": {...}, "parameters": {...}, "proceed": {...}}.
std::optional<Answers> parseAnswers(const std::string& text, DefinitionError& error);
std::optional<Answers> loadAnswers(const std::string& file, DefinitionError& error);
// Later answers win.
void mergeAnswers(Answers& into, const Answers& from);

// Join types by name ("left outer", "=(+)", ...) or code.
std::optional<uint16_t> joinTypeFromName(const std::string& name);

// Splits "EMP.DEPTNO" at its last period.
FieldRef parseFieldRef(const std::string& text, const std::string& path);

}  // namespace xo::runner

#endif
