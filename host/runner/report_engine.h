/*
 * The report engine's side of the driver: loads the module, starts it, logs on and walks the
 * road of a report call by call with the byte-exact host records, the host's own record
 * buffers and null flags. Every record handed out by the driver goes back to its release
 * export, in the engine's order, on every way out.
 *
 * Failures carry the exit code the command ends with: 1 for the driver or the server, 2 for
 * the definition (a field the table lacks, a value of the wrong kind), with its JSON path.
 */
#ifndef XO_HOST_RUNNER_REPORT_ENGINE_H
#define XO_HOST_RUNNER_REPORT_ENGINE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loader/driver_module.h"
#include "report_definition.h"
#include "result_table.h"
#include "user_agent.h"

namespace xo::runner {

struct RunFailure {
  int exitCode = 1;
  std::string message;
};

// A started driver with one logged-on session.
class DriverSession {
 public:
  static std::unique_ptr<DriverSession> open(const std::string& modulePath, RunFailure& failure);
  ~DriverSession();
  DriverSession(const DriverSession&) = delete;
  DriverSession& operator=(const DriverSession&) = delete;

  // `log` (may be null) holds what the agent saw: the "Login Error" texts and why it gave up.
  bool logon(const Connection& connection, const AgentLog* log, RunFailure& failure);

  const host::DriverExports& api() const { return module_->exports(); }
  OraSession* session() const { return session_; }
  // The join codes the driver offers.
  const std::vector<int16_t>& joinCodes() const { return joinCodes_; }

 private:
  DriverSession() = default;
  std::unique_ptr<host::DriverModule> module_;
  bool started_ = false;
  OraSession* session_ = nullptr;
  std::vector<int16_t> joinCodes_;
};

struct TableListOptions {
  bool tables = true, views = true, systemTables = false, synonyms = true, procedures = true;
  std::string namePattern, ownerPattern;
  bool showDialog = false;
  std::optional<int16_t> countFirst;  // warn threshold
  uint32_t capacity = 10000;
  // The data dictionary's own objects (owned by SYS or SYSTEM, and the public synonyms of
  // the dictionary's views) are left out unless asked for, or an owner pattern is given.
  bool dictionary = false;
};

// What the last listing left out (the dictionary's objects), for a hint to the user.
struct TableListSummary {
  size_t dictionaryHidden = 0;
};

// Whether `name` (OWNER.NAME as listed) is one of the data dictionary's own objects: owned by
// SYS or SYSTEM, or a public synonym of a dictionary view (ALL_..., USER_..., DBA_..., V$...,
// DUAL, DICTIONARY, PRODUCT_COMPONENT_VERSION and the like).
bool isDictionaryObject(const std::string& name);

bool listTables(DriverSession& driver, const TableListOptions& options, const AgentLog* log,
                ResultTable& result, RunFailure& failure, TableListSummary* summary = nullptr);
bool describeTable(DriverSession& driver, const ReportTable& table, const AgentLog* log,
                   ResultTable& result, RunFailure& failure);

using ProgressFn = std::function<void(uint64_t records)>;

// How a report run ended, beyond success or failure.
struct RunOutcome {
  // The record limit withheld records: the output stops where the limit stopped the reading,
  // so it is a true beginning of the report, but not the whole of it.
  bool limitReached = false;
};

// The display form of the report's statement (or the procedure's block), as the engine shows it.
bool reportSql(DriverSession& driver, const ReportDefinition& report, const AgentLog* log,
               std::string& text, RunFailure& failure);
// Runs the report and writes its records to `out` as they are read (begin, then each record
// cell by cell, straight from the record buffers; the caller finishes it). A failure leaves
// `out` with the records written so far. `progress` hears the count of every record written,
// masters and details alike.
//
// With a record limit of N (the engine's per-table limit: at most N records of the report's
// tables, and at most N records of a lookup's table over all its lookups) the driver is set to
// N + 1, so that the runner itself stops at N and knows whether the limit withheld anything.
bool runReport(DriverSession& driver, const ReportDefinition& report, const AgentLog* log,
               const ProgressFn& progress, RecordWriter& out, RunOutcome& outcome,
               RunFailure& failure);

}  // namespace xo::runner

#endif
