// SQLite helpers; see sqlite_util.h.
#include "sqlite_util.h"

namespace ociw32 {

// Wraps SQLite statements for internal queries and turns SQLite result codes into Oracle errors. A
// Stmt is prepared in its constructor, takes bindings, is stepped and read by column, and can be
// reset for another run; a failed prepare is held until step() or runStmt() reports it. execSql
// and runStmt send failures through sqliteFailure, which masks rc down to its primary code: 1299
// (NOT NULL) becomes 19 and lands in the constraint case, where the full rc is compared.
OraError sqliteFailure(sqlite3* db, int rc) {
  int primary = rc & 0xff;
  switch (primary) {
    case SQLITE_NOMEM:
      return OraError(kNoMemory);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return OraError(54, "ORA-00054: resource busy and acquire with NOWAIT specified");
    case SQLITE_AUTH:
      return OraError(kTableNotFound);
    case SQLITE_INTERRUPT:
      return OraError(kCancelled);
    case SQLITE_FULL:
      return OraError(1653, "ORA-01653: unable to extend table");
    case SQLITE_READONLY:
      return OraError(372, "ORA-00372: file cannot be modified at this time");
    case SQLITE_CONSTRAINT:
      if (rc == SQLITE_CONSTRAINT_NOTNULL)
        return OraError(1400);
      return OraError(1, "ORA-00001: unique constraint violated");
    default:
      break;
  }
  std::string msg = "ORA-00600: internal error code, arguments: [sqlite], [";
  msg += std::to_string(rc);
  msg += "], [";
  msg += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  msg += "]";
  return OraError(600, msg);
}

Stmt::Stmt(sqlite3* db, const char* sql) : db_(db) {
  prepareRc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  if (prepareRc_ != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Stmt::~Stmt() {
  sqlite3_finalize(stmt_);
}

Stmt& Stmt::bind(int i, int64_t v) {
  sqlite3_bind_int64(stmt_, i, v);
  return *this;
}
Stmt& Stmt::bind(int i, const std::string& v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's string may be a
  // temporary.
  sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Stmt& Stmt::bindText(int i, const char* v) {
  if (v == nullptr)
    return bindNull(i);
  sqlite3_bind_text(stmt_, i, v, -1, SQLITE_TRANSIENT);
  return *this;
}
Stmt& Stmt::bindBlob(int i, const std::vector<uint8_t>& v) {
  sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Stmt& Stmt::bindNull(int i) {
  sqlite3_bind_null(stmt_, i);
  return *this;
}
int Stmt::step() {
  // Without a statement the saved prepare error is returned; SQL with nothing to run, such as a
  // lone comment, prepares with SQLITE_OK but no statement, and gives SQLITE_MISUSE.
  if (stmt_ == nullptr)
    return prepareRc_ == SQLITE_OK ? SQLITE_MISUSE : prepareRc_;
  return sqlite3_step(stmt_);
}
void Stmt::reset() {
  if (stmt_ != nullptr) {
    sqlite3_reset(stmt_);
    // sqlite3_reset alone keeps the old bindings; once cleared, a parameter that is not bound
    // again reads as NULL.
    sqlite3_clear_bindings(stmt_);
  }
}
std::string Stmt::text(int c) const {
  const unsigned char* p = sqlite3_column_text(stmt_, c);
  if (p == nullptr)
    return {};
  // The length is asked for after the text, since conversion to UTF-8 can change it; using it also
  // keeps embedded zero bytes.
  return std::string(reinterpret_cast<const char*>(p),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, c)));
}
std::vector<uint8_t> Stmt::blob(int c) const {
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, c));
  int n = sqlite3_column_bytes(stmt_, c);
  if (p == nullptr || n <= 0)
    return {};
  return std::vector<uint8_t>(p, p + n);
}

OraError execSql(sqlite3* db, const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  sqlite3_free(err);
  if (rc != SQLITE_OK)
    return sqliteFailure(db, rc);
  return {};
}

OraError runStmt(Stmt& s) {
  if (!s.ok())
    return sqliteFailure(nullptr, s.prepareCode());
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE)
    return sqliteFailure(sqlite3_db_handle(s.raw()), rc);
  return {};
}

// Doubling keeps an inner quote from ending the identifier: a"b becomes "a""b".
std::string quoteIdent(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"')
      out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string quoteLiteral(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace ociw32
