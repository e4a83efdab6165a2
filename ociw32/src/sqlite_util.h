// Small RAII helpers over the SQLite C interface for the stand-in's own statements.
#ifndef OCIW32_SRC_SQLITE_UTIL_H
#define OCIW32_SRC_SQLITE_UTIL_H

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ora_error.h"

namespace ociw32 {

// An Oracle error for a failed SQLite call on db.
OraError sqliteFailure(sqlite3* db, int rc);

class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  int prepareCode() const { return prepareRc_; }
  Stmt& bind(int i, int64_t v);
  Stmt& bind(int i, const std::string& v);
  Stmt& bindText(int i, const char* v);
  Stmt& bindBlob(int i, const std::vector<uint8_t>& v);
  Stmt& bindNull(int i);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step();
  void reset();
  int64_t integer(int c) const { return sqlite3_column_int64(stmt_, c); }
  std::string text(int c) const;
  std::vector<uint8_t> blob(int c) const;
  bool isNull(int c) const { return sqlite3_column_type(stmt_, c) == SQLITE_NULL; }
  sqlite3_stmt* raw() { return stmt_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int prepareRc_ = SQLITE_OK;
};

// Runs statements without results; the error as an Oracle error.
OraError execSql(sqlite3* db, const char* sql);
// Runs one statement to its end; the error as an Oracle error.
OraError runStmt(Stmt& s);

// `name` as a double-quoted SQLite identifier, inner quotes doubled.
std::string quoteIdent(const std::string& name);
// `text` as a single-quoted SQLite literal, inner quotes doubled.
std::string quoteLiteral(const std::string& text);

}  // namespace ociw32

#endif
