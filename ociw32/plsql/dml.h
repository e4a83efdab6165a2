// Running INSERT, UPDATE and DELETE with the table's triggers: the one place where the
// stand-in changes user tables, for the OCI cursor and for PL/SQL alike.
#ifndef OCIW32_PLSQL_DML_H
#define OCIW32_PLSQL_DML_H

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "../sql/frontend.h"
#include "../src/ora_error.h"
#include "../src/session.h"

namespace ociw32::plsql {

// Binds the statement's parameters (the compiled statement's `parameters`, in order) to a
// statement: the DML itself or one the triggers' work derives from it.
using DmlBinder = std::function<OraError(sqlite3_stmt*)>;

// Runs a compiled INSERT, UPDATE or DELETE whose parameters `bind` fills, firing the table's
// enabled triggers; `rows` is the number of rows processed. Begins the session's transaction
// when none is open. A failure leaves the table as it
// was before the statement, the triggers' work included.
OraError runDml(Session& session, const sql::CompiledStatement& compiled, sqlite3_stmt* stmt,
                const std::shared_ptr<const AccessMap>& rights, const DmlBinder& bind,
                uint32_t& rows);

}  // namespace ociw32::plsql

#endif
