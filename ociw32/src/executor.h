// Carrying out the statements that are not queries or DML: DDL into the physical catalogue,
// users and grants, ALTER SESSION, COMMIT and ROLLBACK, and the PL/SQL call block.
#ifndef OCIW32_SRC_EXECUTOR_H
#define OCIW32_SRC_EXECUTOR_H

#include <sqlite3.h>

#include <vector>

#include "../sql/frontend.h"
#include "cursor.h"
#include "ora_error.h"
#include "session.h"

namespace ociw32 {

class Session;

bool isDdl(sql::StatementKind kind);
// Oracle's SQL function code of a statement kind, for the area's ft field.
uint16_t functionCode(const sql::Statement& statement);

OraError executeStatement(Session& session, Cursor& cursor, const sql::Statement& statement,
                          const std::vector<Bind>& binds);

// Binds a caller's value of an external type to an SQLite parameter.
OraError bindValue(sqlite3_stmt* stmt, int index, int32_t ftype, const uint8_t* value,
                   int32_t length);

// Names as stored: the owner given or the session user's.
std::string ownerOr(const std::string& owner, const std::string& fallback);

// Checks that the session user may create or replace objects in `owner`'s schema: in his own
// with the system privilege CREATE <kind> (none needed when kind is null), in another's as DBA.
OraError mayCreateIn(Session& session, const std::string& owner, const char* kind = nullptr);

// Whether an object of this name exists in the owner's namespace (ORA-00955).
bool nameTaken(Session& session, const std::string& owner, const std::string& name);

// Oracle commits before and after DDL; a DDL statement is its own transaction here.
class DdlTransaction {
 public:
  explicit DdlTransaction(Session& s);
  OraError begin();
  OraError commit();
  ~DdlTransaction();
  DdlTransaction(const DdlTransaction&) = delete;
  DdlTransaction& operator=(const DdlTransaction&) = delete;

 private:
  Session& s_;
  Session::InternalScope scope_;
  bool open_ = false;
};

}  // namespace ociw32

#endif
