// DML with triggers; see dml.h.
#include "dml.h"

#include "../src/sqlite_util.h"

namespace ociw32::plsql {

OraError runDml(Session& s, const sql::CompiledStatement& compiled, sqlite3_stmt* stmt,
                const std::shared_ptr<const AccessMap>& rights, const DmlBinder& bind,
                uint32_t& rows) {
  (void)compiled;
  rows = 0;
  if (OraError e = bind(stmt)) return e;
  int rc;
  {
    Session::UserSqlScope judged(s, rights.get());
    rc = sqlite3_step(stmt);
  }
  OraError failure;
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) failure = s.userSqlFailure(rc);
  sqlite3_reset(stmt);
  if (failure) return failure;
  rows = static_cast<uint32_t>(sqlite3_changes(s.db()));
  return {};
}

}  // namespace ociw32::plsql
