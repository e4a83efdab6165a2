// The PL/SQL interpreter of the stand-in: it walks a unit's statements (plsql.h) and runs
// every expression, condition and SQL statement through the SQL front end, with the unit's
// variables visible there as bind parameters. Stored code runs with its owner's rights.
//
// What runs: anonymous blocks (with the cursor's host variables, written back at the end),
// stored procedures and functions (stand-alone and in packages) called from a block, from the
// driver's call block and, for functions, from SQL; triggers (triggers.h).
#ifndef OCIW32_PLSQL_INTERPRETER_H
#define OCIW32_PLSQL_INTERPRETER_H

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../src/cursor.h"
#include "../src/ora_error.h"
#include "plsql.h"

namespace ociw32 {
class Session;
}

namespace ociw32::plsql {

// A value as the stand-in stores it (storage.h): NULL, an integer or real NUMBER or DATE, a
// text, or the bytes of a RAW.
struct Value {
  enum class Kind { Null, Integer, Real, Text, Blob } kind = Kind::Null;
  int64_t integer = 0;
  double real = 0;
  std::string text;  // Text and Blob

  bool isNull() const { return kind == Kind::Null; }
  static Value fromSqlite(sqlite3_value* v);
  static Value fromColumn(sqlite3_stmt* stmt, int column);
  void bind(sqlite3_stmt* stmt, int index) const;
};

// Converts a value of type `from` to a variable of type `to` as PL/SQL's assignment does
// (ORA-06502 for a value that does not fit; text to DATE under the session's format).
OraError convertValue(const Session& session, const Value& in, const sql::OraType& from,
                      const sql::OraType& to, Value& out);

// Runs "DECLARE ... BEGIN ... END;" (or any block) with the cursor's binds: each host
// variable :X is a variable of the block, read from its bind at the start and written back
// at the end when the block assigned it. An unhandled error undoes what the block changed.
OraError runAnonymousBlock(Session& session, Cursor& cursor, const std::string& text,
                           const std::vector<Bind>& binds);

// Reads a procedure or function definition's text (as stored) and checks it; what CREATE
// PROCEDURE / FUNCTION / PACKAGE BODY calls for every PL/SQL body. `owner` is whose it is.
OraError checkSubprogram(Session& session, const std::string& owner, const std::string& text,
                         size_t firstLine);

// A package's variables, constants, cursors, exceptions and initialisation part as one block
// (what a session runs on the package's first use): the texts CREATE PACKAGE and CREATE
// PACKAGE BODY kept (sql::Statement::packageDeclarations, packageInitialization).
std::string packageStateText(const std::string& headerDeclarations,
                             const std::string& bodyDeclarations,
                             const std::string& initialization);

// A stored function called from SQL: `name` is "OWNER.NAME" or "OWNER.PACKAGE.NAME" as the
// front end resolved it, `overload` its place among the package body's functions of that
// name, the arguments in order. ORA-06571 when it changes the database, unless `fromPlsql` (a
// PL/SQL expression calls it).
OraError callFunctionFromSql(Session& session, const std::string& name, size_t overload,
                             bool fromPlsql, const std::vector<Value>& arguments, Value& result);

// The stored function SQL names (for the front end's catalogue): 1 to 3 parts as written.
bool findSqlFunction(Session& session, const std::string& user, const std::string& package,
                     const std::vector<std::string>& name, sql::CatalogueFunction& out);

// Registers the SQL function the front end emits for stored functions on the session's
// connection (ora_plsql_function).
int registerSqlFunctions(sqlite3* db, Session* session);

// ---- used by triggers.cpp ----------------------------------------------------------------

// One trigger's firing: the trigger's unit with :NEW and :OLD of the row (row triggers).
struct TriggerRow {
  std::vector<std::string> columns;  // the table's columns
  std::vector<sql::OraType> types;
  std::vector<Value> oldValues;  // empty for INSERT
  std::vector<Value> newValues;  // empty for DELETE; a BEFORE trigger may change them
  std::vector<bool> changed;     // columns a BEFORE trigger assigned
};

enum class DmlEvent { Insert, Update, Delete };

class TriggerRunner {
 public:
  TriggerRunner(Session& session, std::shared_ptr<const Unit> unit, std::string owner);
  ~TriggerRunner();
  TriggerRunner(const TriggerRunner&) = delete;
  TriggerRunner& operator=(const TriggerRunner&) = delete;

  // The WHEN condition (true without one); then the body. `row` is null for a statement
  // trigger; `written` are the columns the statement sets (UPDATING('col')).
  // `mutating` is the table the trigger may not read or change (row triggers of a statement
  // other than a one-row INSERT ... VALUES), or null.
  OraError fire(DmlEvent event, TriggerRow* row, const std::vector<std::string>& written,
                const sql::QualifiedName* mutating);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ociw32::plsql

#endif
