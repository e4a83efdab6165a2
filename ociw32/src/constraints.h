// Integrity constraints: PRIMARY KEY, UNIQUE, NOT NULL, CHECK and FOREIGN KEY, as the catalogue
// keeps them (OCIW32$CONSTRAINTS, OCIW32$CONS_COLUMNS) and as they are enforced.
//
// Enforcement is the one place where DML meets the constraints: each table with constraints
// has up to three SQLite triggers of the stand-in's own ("OCIW32$K<table id>$I", "$U", "$D",
// AFTER INSERT / UPDATE / DELETE, FOR EACH ROW), made again from the catalogue whenever the
// constraints of the table or of a table it references change. Each checks one row with
// Oracle's rules and raises Oracle's error ("ORA-00001: unique constraint (SCOTT.PK_EMP)
// violated" ...), which the cursor reads back; ON DELETE CASCADE deletes the child rows there.
// A failing row aborts the statement, and SQLite undoes all of that statement's rows and
// nothing before it: Oracle's statement-level atomicity. Unique keys are checked against a
// plain SQLite index on the key (so NULL keys follow Oracle's rules), which also serves lookups.
// Queries are not touched: nothing is added to the read path.
#ifndef OCIW32_SRC_CONSTRAINTS_H
#define OCIW32_SRC_CONSTRAINTS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../sql/frontend.h"
#include "catalogue_store.h"
#include "ora_error.h"

namespace ociw32 {

class Session;

struct ConstraintRow {
  int64_t id = 0;
  std::string owner;
  std::string name;
  int64_t tableId = 0;
  char type = 'C';  // P, U, C (CHECK and NOT NULL), R
  bool notNull = false;
  std::string condition;  // CHECK as written; NOT NULL: "COL" IS NOT NULL
  int64_t parentId = 0;   // R: the referenced key's constraint
  bool cascade = false;   // R: ON DELETE CASCADE
  bool enabled = true;
  bool generated = false;  // named SYS_Cnnnnnn by the system
  int64_t indexId = 0;     // P, U: the index that keeps the key
  std::vector<std::string> columns;
};

// The constraints of a table, in the order they were made.
std::vector<ConstraintRow> tableConstraints(Session& session, int64_t tableId);
// Whether an enabled foreign key of another table references one of this table's keys.
bool referencedByOtherTables(Session& session, int64_t tableId);
std::optional<ConstraintRow> constraintByName(Session& session, const std::string& owner,
                                              const std::string& name);

// An enabled ON DELETE CASCADE foreign key referencing one of a table's keys, with the key's
// columns in the foreign key's order.
struct DeleteCascade {
  ConstraintRow foreignKey;
  std::vector<std::string> keyColumns;
};
std::vector<DeleteCascade> deleteCascades(Session& session, int64_t tableId);

// Adds constraints to a table (CREATE TABLE, ALTER TABLE ADD), checking the rows already there.
// Runs inside the caller's DDL transaction.
OraError addConstraints(Session& session, const ObjectRow& table,
                        const std::vector<sql::ConstraintDefinition>& definitions);

// ALTER TABLE DROP / ENABLE / DISABLE CONSTRAINT.
OraError alterConstraint(Session& session, const ObjectRow& table, const sql::Statement& st);

// DROP TABLE: removes the table's constraints and those of other tables that reference it
// (only with CASCADE CONSTRAINTS; otherwise ORA-02449), and remakes the other tables' triggers.
OraError dropTableConstraints(Session& session, const ObjectRow& table, bool cascade);

// Remakes a table's enforcement triggers and its columns' NULLABLE from the catalogue.
OraError rebuildEnforcement(Session& session, int64_t tableId);

// Creates the SQLite index of an index object from the catalogue (after a table is rebuilt).
OraError createPhysicalIndex(Session& session, int64_t indexId);

}  // namespace ociw32

#endif
