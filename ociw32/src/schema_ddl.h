// The schema DDL of tables beyond their first creation: CREATE TABLE (with constraints, or AS
// SELECT), CREATE / DROP INDEX, ALTER TABLE and COMMENT ON.
//
// Tables are plain SQLite tables "OWNER.NAME" without SQLite constraints of their own (the
// constraints are kept as constraints.h says), so that any of them can be added, dropped,
// enabled or disabled later. ALTER TABLE ADD and MODIFY make the table again under the same
// name with the same rowids, as SQLite's own ALTER TABLE cannot change a column.
#ifndef OCIW32_SRC_SCHEMA_DDL_H
#define OCIW32_SRC_SCHEMA_DDL_H

#include "../sql/frontend.h"
#include "catalogue_store.h"
#include "ora_error.h"

namespace ociw32 {

class Session;

OraError createTable(Session& session, const sql::Statement& st);
OraError createIndex(Session& session, const sql::Statement& st);
OraError dropIndex(Session& session, const sql::Statement& st);
OraError alterTable(Session& session, const sql::Statement& st);
OraError commentOn(Session& session, const sql::Statement& st);
// TRUNCATE TABLE: every row gone at once, committed (ORA-02266 when another table's enabled
// foreign key references it); ANALYZE: checks its table or index, keeps no statistics.
OraError truncateTable(Session& session, const sql::Statement& st);
OraError analyze(Session& session, const sql::Statement& st);

// DROP TABLE's part for constraints and indexes; the caller drops the table itself.
OraError beforeDropTable(Session& session, const ObjectRow& table, bool cascadeConstraints);

}  // namespace ociw32

#endif
