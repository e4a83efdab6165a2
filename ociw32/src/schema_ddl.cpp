// Tables, indexes, ALTER TABLE and comments; see schema_ddl.h.
#include "schema_ddl.h"

#include <algorithm>
#include <cstring>

#include "constraints.h"
#include "executor.h"
#include "session.h"
#include "sqlite_util.h"

namespace ociw32 {
namespace {

// Carries out table and index DDL by keeping two things in step: the physical SQLite tables and
// indexes, and the catalogue rows that describe them. Each statement resolves its object and
// checks the user's rights, and those that change something do so between DdlTransaction's begin()
// and commit(), so an early return on an error leaves without committing. Column changes go
// through rebuildTable, which fills a table under this temporary name and renames it over the old
// one. NOT NULL and the keys are not declared in SQLite but handed to addConstraints,
// alterConstraint and rebuildEnforcement, which need the catalogue rows in place first.
constexpr const char* kRebuildName = "OCIW32$REBUILD";

// CREATE TABLE name (...) from catalogue columns: types and defaults only.
OraError physicalTable(const std::string& physical, const std::vector<ColumnDef>& columns,
                       std::string& ddl) {
  ddl = "CREATE TABLE " + quoteIdent(physical) + " (";
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnDef& c = columns[i];
    if (i > 0)
      ddl += ", ";
    ddl += quoteIdent(c.name) + " " + sql::physicalDeclaration(c.type);
    if (!c.defaultText.empty()) {
      std::string def;
      if (sql::SqlError e = sql::compileDefaultValue(c.defaultText, c.type, def))
        return OraError(e.code, e.text);
      // SQLite takes an expression as a default only in parentheses, so they are written around
      // whatever the compiled default turns out to be.
      ddl += " DEFAULT (" + def + ")";
    }
  }
  ddl += ")";
  return {};
}

ColumnDef columnOf(const sql::ColumnDefinition& c) {
  ColumnDef d;
  d.name = c.name;
  d.type = c.type;
  d.defaultText = c.defaultText;
  return d;
}

// The table a DDL statement alters: the owner's, or ORA-00942 / ORA-01031 as Oracle answers
// for one the user may not alter.
OraError alterableTable(Session& s, const sql::QualifiedName& name, ObjectRow& out) {
  std::string owner = ownerOr(name.owner, s.user());
  std::optional<ObjectRow> t = s.store().findObject(owner, name.name, "TABLE");
  if (!t) {
    if (s.store().findObject(owner, name.name, "VIEW"))
      return OraError(942);
    return OraError(kTableNotFound);
  }
  if (t->owner != s.user() && !s.isDba(s.user())) {
    // A user without a single right on the table is told that it does not exist, so the error does
    // not give its presence away. One who holds some right already knows of it and gets the
    // privilege error.
    TableAccess a = s.accessOf(*t, s.user());
    if (!a.select && !a.insert && !a.update && !a.remove)
      return OraError(kTableNotFound);
    return OraError(kInsufficientPrivileges);
  }
  // Being a DBA passes the test above but does not open SYS's own tables; only SYS may alter
  // those.
  if (t->owner == "SYS" && s.user() != "SYS")
    return OraError(kInsufficientPrivileges);
  out = *t;
  return {};
}

// Reads the whole list before returning, so callers can run DDL for each id without a query on the
// catalogue still being open.
std::vector<int64_t> indexesOf(Session& s, int64_t tableId) {
  std::vector<int64_t> out;
  Stmt q(s.db(), "SELECT OBJ_ID FROM \"OCIW32$INDEXES\" WHERE TABLE_ID = ?1 ORDER BY OBJ_ID");
  q.bind(1, tableId);
  while (q.step() == SQLITE_ROW)
    out.push_back(q.integer(0));
  return out;
}

// With a column given, "empty" means that no row holds a value in it: a table of a thousand rows
// that are all null there still counts as empty.
bool tableEmpty(Session& s, const std::string& physical, const std::string& column = {}) {
  std::string sql = "SELECT 1 FROM " + quoteIdent(physical);
  if (!column.empty())
    sql += " WHERE " + quoteIdent(column) + " IS NOT NULL";
  sql += " LIMIT 1";
  Stmt q(s.db(), sql.c_str());
  return q.step() != SQLITE_ROW;
}

// Makes the table again with new columns: `copy[i]` is the SELECT expression over the old
// table for new column i. Rowids, indexes and enforcement are kept.
OraError rebuildTable(Session& s, const ObjectRow& table, const std::vector<ColumnDef>& columns,
                      const std::vector<std::string>& copy) {
  std::string ddl;
  if (OraError e = physicalTable(kRebuildName, columns, ddl))
    return e;
  if (OraError e = execSql(s.db(), ddl.c_str()))
    return e;
  // The rowid is named on both sides so that each row keeps its own. Adding C with default 5 to a
  // table of A and B copies with SELECT rowid, A, B, (5).
  std::string insert = "INSERT INTO " + quoteIdent(kRebuildName) + " (rowid";
  std::string select = "SELECT rowid";
  for (size_t i = 0; i < columns.size(); ++i) {
    insert += ", " + quoteIdent(columns[i].name);
    select += ", " + copy[i];
  }
  insert += ") " + select + " FROM " + quoteIdent(table.physical);
  if (OraError e = execSql(s.db(), insert.c_str()))
    return e;
  // Dropping the old table takes its SQLite indexes and triggers along, which is why both are made
  // again below, once the new table bears the final name.
  std::string drop = "DROP TABLE " + quoteIdent(table.physical);
  if (OraError e = execSql(s.db(), drop.c_str()))
    return e;
  // Views and other tables' triggers name the table; they are not to be rewritten or checked.
  sqlite3_db_config(s.db(), SQLITE_DBCONFIG_LEGACY_ALTER_TABLE, 1, nullptr);
  std::string rename =
      "ALTER TABLE " + quoteIdent(kRebuildName) + " RENAME TO " + quoteIdent(table.physical);
  OraError renamed = execSql(s.db(), rename.c_str());
  // Switched off before the result is looked at, so that a failed rename does not leave the
  // connection in legacy mode.
  sqlite3_db_config(s.db(), SQLITE_DBCONFIG_LEGACY_ALTER_TABLE, 0, nullptr);
  if (renamed)
    return renamed;
  // The column rows are replaced as a whole, and before the indexes and the enforcement are made
  // again, so that those steps find the new columns in the catalogue.
  Stmt del(s.db(), "DELETE FROM \"OCIW32$COLUMNS\" WHERE OBJ_ID = ?1");
  del.bind(1, table.id);
  if (OraError e = runStmt(del))
    return e;
  if (OraError e = s.store().insertColumns(table.id, columns))
    return e;
  for (int64_t id : indexesOf(s, table.id)) {
    if (OraError e = createPhysicalIndex(s, id))
      return e;
  }
  if (OraError e = s.store().touchObject(table.id))
    return e;
  return rebuildEnforcement(s, table.id);
}

// A negative count gives an empty string; cast unchecked to size_t it would ask for a huge one.
std::string spaces(int32_t n) {
  return std::string(static_cast<size_t>(n < 0 ? 0 : n), ' ');
}

OraError addColumns(Session& s, const ObjectRow& table, const sql::Statement& st) {
  std::vector<ColumnDef> columns = s.store().columns(table.id);
  std::vector<std::string> copy;
  for (const ColumnDef& c : columns)
    copy.push_back(quoteIdent(c.name));
  // Read once, before anything changes; it decides whether a NOT NULL column without a default can
  // be added, since existing rows would have no value for it.
  bool empty = tableEmpty(s, table.physical);
  for (const sql::ColumnDefinition& c : st.columns) {
    // The new columns are appended to the same list as the loop goes, so a name written twice in
    // one ADD is refused with ORA-01430 just like a name the table already has.
    for (const ColumnDef& old : columns)
      if (old.name == c.name)
        return OraError(1430);
    if (!c.type.nullable && c.defaultText.empty() && !empty) {
      return OraError(1758, "ORA-01758: table must be empty to add mandatory (NOT NULL) column");
    }
    ColumnDef d = columnOf(c);
    d.type.nullable = true;  // the constraints below decide
    columns.push_back(d);
    // Oracle stores a new column's default in the rows already there.
    copy.push_back(c.defaultSql.empty() ? std::string("NULL") : "(" + c.defaultSql + ")");
  }
  // Counted over old and new columns together and before the rebuild: 250 columns plus 5 make 255,
  // and the statement fails with the table untouched.
  if (columns.size() > 254)
    return OraError(1792, "ORA-01792: maximum number of columns in a table or view is 254");
  if (OraError e = rebuildTable(s, table, columns, copy))
    return e;
  // The constraints come after the rebuild because they refer to columns that exist only from then
  // on, with the defaults already filled into the old rows.
  return addConstraints(s, table, st.constraints);
}

// The type code is compared besides the SQLite declaration, so two Oracle types that share a
// declaration still count as different.
bool sameStorage(const sql::OraType& a, const sql::OraType& b) {
  return std::strcmp(sql::physicalDeclaration(a), sql::physicalDeclaration(b)) == 0 &&
         a.code == b.code;
}

// Edits a copy of the catalogue's columns and checks every requested change before the first
// write. Then the table is rebuilt once for all changes together, and last the NOT NULL
// constraints are dropped or added on the new table.
OraError modifyColumns(Session& s, const ObjectRow& table, const sql::Statement& st) {
  std::vector<ColumnDef> columns = s.store().columns(table.id);
  std::vector<std::string> copy;
  for (const ColumnDef& c : columns)
    copy.push_back(quoteIdent(c.name));
  std::vector<ConstraintRow> constraints = tableConstraints(s, table.id);
  std::vector<sql::ConstraintDefinition> added;
  std::vector<std::string> dropNotNull;
  for (const sql::ColumnDefinition& m : st.columns) {
    auto it = std::find_if(columns.begin(), columns.end(),
                           [&](const ColumnDef& c) { return c.name == m.name; });
    if (it == columns.end())
      return OraError(kInvalidColumnName);
    size_t i = static_cast<size_t>(it - columns.begin());
    ColumnDef& col = *it;
    const std::string q = quoteIdent(col.name);
    if (m.typeGiven) {
      sql::OraType to = m.type;
      // A new type leaves nullability as it was; NULL and NOT NULL are dealt with further down,
      // through the constraints.
      to.nullable = col.type.nullable;
      bool hasValues = !tableEmpty(s, table.physical, col.name);
      if (!sameStorage(col.type, to)) {
        // Another storage type is allowed only while the column holds nothing but nulls, and these
        // need no conversion when copied.
        if (hasValues)
          return OraError(1439);
      } else if (hasValues) {
        bool text =
            to.code == sql::kTypeVarchar2 || to.code == sql::kTypeChar || to.code == sql::kTypeRaw;
        // Shrinking is judged by the data, not by the declaration: VARCHAR2(20) may become
        // VARCHAR2(10) as long as no value is longer than 10.
        if (text && to.size < col.type.size) {
          std::string sql = "SELECT 1 FROM " + quoteIdent(table.physical) + " WHERE length(" + q +
                            ") > " + std::to_string(to.size) + " LIMIT 1";
          Stmt probe(s.db(), sql.c_str());
          if (probe.step() == SQLITE_ROW)
            return OraError(1441);
        }
        if (to.code == sql::kTypeNumber && col.type.precision != 0) {
          // A precision of 0 means none was given. It counts as 39, one above Oracle's largest, so
          // going from NUMBER(5) to plain NUMBER passes as widening, while NUMBER(7,2) to
          // NUMBER(9,1) fails on the scale.
          int32_t toPrecision = to.precision == 0 ? 39 : to.precision;
          if (toPrecision < col.type.precision || (to.precision != 0 && to.scale < col.type.scale))
            return OraError(1440);
        }
        if (to.code == sql::kTypeChar && to.size > col.type.size) {
          // Stored CHAR values are padded to their length, so widening has to pad them again. From
          // CHAR(3) to CHAR(5), 'AB ' gets 5 blanks appended and is cut to its first 5 characters,
          // 'AB' and three blanks.
          copy[i] = "CASE WHEN " + q + " IS NULL THEN NULL ELSE substr(" + q + " || '" +
                    spaces(to.size) + "', 1, " + std::to_string(to.size) + ") END";
        }
      } else if (!sameStorage(col.type, to)) {
        copy[i] = "NULL";
      }
      col.type = to;
    }
    if (m.defaultGiven)
      col.defaultText = m.defaultText;
    if (m.nullGiven) {
      bool wantNull = m.type.nullable;
      bool notNullNow = false, inKey = false;
      // Whether the column is mandatory now is read from its enabled constraints, not from the
      // nullable flag of its type. A primary key column counts as mandatory without a NOT NULL
      // constraint of its own.
      for (const ConstraintRow& c : constraints) {
        bool has = std::find(c.columns.begin(), c.columns.end(), col.name) != c.columns.end();
        if (has && c.notNull && c.enabled)
          notNullNow = true;
        if (has && c.type == 'P' && c.enabled)
          inKey = true;
      }
      if (wantNull) {
        // NULL can only undo an enabled NOT NULL constraint. A primary key column has to stay
        // mandatory, and a column that already allows nulls has nothing to undo; both give
        // ORA-01451.
        if (inKey || !notNullNow)
          return OraError(1451);
        dropNotNull.push_back(col.name);
      } else {
        if (notNullNow || inKey)
          return OraError(1442);
      }
    }
  }
  for (const sql::ConstraintDefinition& c : st.constraints) {
    if (c.kind == sql::ConstraintDefinition::Kind::NotNull)
      added.push_back(c);
  }
  if (OraError e = rebuildTable(s, table, columns, copy))
    return e;
  for (const ConstraintRow& c : constraints) {
    if (!c.notNull || c.columns.empty())
      continue;
    if (std::find(dropNotNull.begin(), dropNotNull.end(), c.columns[0]) == dropNotNull.end())
      continue;
    // Builds the statement that ALTER TABLE ... DROP CONSTRAINT would give and sends it through
    // alterConstraint, so both ways of dropping share one path. The constraint's name comes from
    // the list read before the rebuild.
    sql::Statement drop;
    drop.alterAction = sql::AlterAction::DropConstraint;
    drop.constraintName = c.name;
    if (OraError e = alterConstraint(s, table, drop))
      return e;
  }
  return addConstraints(s, table, added);
}

}  // namespace

// Works out the columns first, from the written definitions or from the compiled query, and opens
// the transaction only when they are known to be usable. The table, its catalogue rows and then
// its data or constraints follow inside it.
OraError createTable(Session& session, const sql::Statement& st) {
  Session& s = session;
  std::string owner = ownerOr(st.object.owner, s.user());
  if (OraError e = mayCreateIn(s, owner, "TABLE"))
    return e;
  std::vector<ColumnDef> cols;
  sql::CompiledStatement query;
  std::shared_ptr<const AccessMap> rights;
  ObjectRow row;
  row.owner = owner;
  row.name = st.object.name;
  row.type = "TABLE";
  row.physical = owner + "." + st.object.name;
  if (!st.asQueryText.empty()) {
    // The query runs with the session user's rights, as a query of his would.
    s.clearAccess();
    sql::SqlError ce =
        sql::compileQuery(st.asQueryText, s.catalogue(), s.context(), sql::CompileOptions{}, query);
    if (ce)
      return OraError(ce.code, ce.text);
    // A table's definition cannot wait for bind values, so a query with bind variables is refused
    // with ORA-01027.
    if (!query.parameters.empty())
      return OraError(1027);
    if (query.usesSequences)
      return OraError(2287);
    if (!st.viewColumnNames.empty() && st.viewColumnNames.size() != query.columns.size())
      return OraError(1730, "ORA-01730: invalid number of column names specified");
    for (size_t i = 0; i < query.columns.size(); ++i) {
      ColumnDef d;
      d.name = st.viewColumnNames.empty() ? query.columns[i].name : st.viewColumnNames[i];
      d.type = query.columns[i].type;
      d.type.nullable = true;
      // An expression without an alias has no usable column name: one called SAL*12 contains a
      // character from this list and needs an alias, while SAL passes. Names given in the
      // statement's own column list go through the same test.
      bool plainName = !d.name.empty() && d.name.find_first_of("()*+-/|' ,") == std::string::npos;
      if (!plainName)
        return OraError(998, "ORA-00998: must name this expression with a column alias");
      if (d.type.code == 0 ||
          ((d.type.code == sql::kTypeChar || d.type.code == sql::kTypeVarchar2) &&
           d.type.size == 0)) {
        return OraError(1723, "ORA-01723: zero-length columns are not allowed");
      }
      for (const ColumnDef& other : cols)
        if (other.name == d.name)
          return OraError(957);
      cols.push_back(std::move(d));
    }
    // The INSERT further down writes to the new table, which the query itself does not name, so
    // access to it is noted separately.
    s.noteAccess(row.physical, TableAccess{false, true, false, false});
  } else {
    if (st.columns.empty())
      return OraError(906);
    for (const sql::ColumnDefinition& c : st.columns) {
      ColumnDef d = columnOf(c);
      d.type.nullable = true;  // the constraints decide
      cols.push_back(std::move(d));
    }
  }
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  if (nameTaken(s, owner, st.object.name))
    return OraError(kNameInUse);
  // The catalogue keeps the SQLite name apart from the object's name, so a free object name does
  // not prove that the SQLite name is free as well.
  if (s.store().physicalNameUsed(row.physical))
    return OraError(kNameInUse);
  std::string ddl;
  if (OraError e = physicalTable(row.physical, cols, ddl))
    return e;
  if (OraError e = execSql(s.db(), ddl.c_str()))
    return e;
  // Has to come before insertColumns, which files the columns under the id the object gets here.
  if (OraError e = s.store().insertObject(row))
    return e;
  if (OraError e = s.store().insertColumns(row.id, cols))
    return e;
  if (!st.asQueryText.empty()) {
    std::string insert = "INSERT INTO " + quoteIdent(row.physical) + " (";
    for (size_t i = 0; i < cols.size(); ++i)
      insert += (i ? ", " : "") + quoteIdent(cols[i].name);
    insert += ") " + query.sqliteText;
    Session::JudgedScope judged(s);
    sqlite3_stmt* stmt = nullptr;
    if (OraError e = s.prepareUserSql(insert, &stmt, &rights))
      return e;
    int rc;
    {
      // The block keeps the scope to the one step that runs the whole INSERT; it has ended before
      // the failure is read and the statement finalized.
      Session::UserSqlScope scope(s, rights.get());
      rc = sqlite3_step(stmt);
    }
    OraError failure;
    if (rc != SQLITE_DONE)
      failure = s.userSqlFailure(rc);
    // Finalized on success and failure alike, so no open statement of this INSERT is left when the
    // transaction commits.
    sqlite3_finalize(stmt);
    if (failure)
      return failure;
  } else {
    if (OraError e = addConstraints(s, row, st.constraints))
      return e;
  }
  return tx.commit();
}

OraError createIndex(Session& session, const sql::Statement& st) {
  Session& s = session;
  std::string owner = ownerOr(st.object.owner, s.user());
  sql::QualifiedName tname = st.indexTable;
  // A table written without an owner is looked for in the index's schema, not the user's: CREATE
  // INDEX SCOTT.I1 ON EMP means SCOTT.EMP.
  if (tname.owner.empty())
    tname.owner = owner;
  ObjectRow table;
  if (OraError e = alterableTable(s, tname, table))
    return e;
  if (owner != table.owner && !s.isDba(s.user()))
    return OraError(kInsufficientPrivileges);
  if (OraError e = mayCreateIn(s, owner))
    return e;
  std::vector<ColumnDef> columns = s.store().columns(table.id);
  std::vector<std::string> names;
  for (const sql::IndexColumn& c : st.indexColumns) {
    if (std::none_of(columns.begin(), columns.end(),
                     [&](const ColumnDef& x) { return x.name == c.name; })) {
      return OraError(kInvalidColumnName);
    }
    names.push_back(c.name);
  }
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  if (s.store().findObject(owner, st.object.name, "INDEX"))
    return OraError(kNameInUse);
  for (int64_t id : indexesOf(s, table.id)) {
    Stmt c(s.db(),
           "SELECT COLUMN_NAME FROM \"OCIW32$IND_COLUMNS\" WHERE OBJ_ID = ?1 ORDER BY POSITION");
    c.bind(1, id);
    std::vector<std::string> have;
    while (c.step() == SQLITE_ROW)
      have.push_back(c.text(0));
    // Only the same columns in the same order clash: an index on (A, B) rules out a second on (A,
    // B), but not one on (B, A) or on A alone. ASC and DESC play no part in it.
    if (have == names)
      return OraError(1408);
  }
  if (st.unique) {
    // Rows whose key columns are all null are left out, as Oracle does not index them. GROUP BY
    // treats nulls as equal, so two rows (1, null) are duplicates and give ORA-01452, while two
    // rows (null, null) pass.
    std::string notAllNull, list;
    for (size_t i = 0; i < names.size(); ++i) {
      notAllNull += (i ? " OR " : "") + quoteIdent(names[i]) + " IS NOT NULL";
      list += (i ? ", " : "") + quoteIdent(names[i]);
    }
    std::string sql = "SELECT 1 FROM " + quoteIdent(table.physical) + " WHERE " + notAllNull +
                      " GROUP BY " + list + " HAVING count(*) > 1 LIMIT 1";
    Stmt probe(s.db(), sql.c_str());
    if (probe.step() == SQLITE_ROW)
      return OraError(1452);
  }
  ObjectRow idx;
  idx.owner = owner;
  idx.name = st.object.name;
  idx.type = "INDEX";
  if (OraError e = s.store().insertObject(idx))
    return e;
  Stmt q(s.db(), "INSERT INTO \"OCIW32$INDEXES\"(OBJ_ID, TABLE_ID, UNIQUENESS) VALUES(?1, ?2, ?3)");
  q.bind(1, idx.id).bind(2, table.id).bindText(3, st.unique ? "UNIQUE" : "NONUNIQUE");
  if (OraError e = runStmt(q))
    return e;
  Stmt c(s.db(),
         "INSERT INTO \"OCIW32$IND_COLUMNS\"(OBJ_ID, POSITION, COLUMN_NAME, DESCEND) "
         "VALUES(?1, ?2, ?3, ?4)");
  int64_t pos = 0;
  for (const sql::IndexColumn& ic : st.indexColumns) {
    c.reset();
    c.bind(1, idx.id).bind(2, ++pos).bind(3, ic.name).bindText(4, ic.descending ? "DESC" : "ASC");
    if (OraError e = runStmt(c))
      return e;
  }
  // Gets only the id, so the rows for the index and its columns must have been written by now.
  if (OraError e = createPhysicalIndex(s, idx.id))
    return e;
  // Uniqueness is part of the table's enforcement, so only a unique index makes it necessary to
  // build that again.
  if (st.unique) {
    if (OraError e = rebuildEnforcement(s, table.id))
      return e;
  }
  return tx.commit();
}

OraError dropIndex(Session& session, const sql::Statement& st) {
  Session& s = session;
  std::string owner = ownerOr(st.object.owner, s.user());
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  std::optional<ObjectRow> idx = s.store().findObject(owner, st.object.name, "INDEX");
  if (!idx)
    return OraError(1418);
  if (owner != s.user() && !s.isDba(s.user()))
    return OraError(kInsufficientPrivileges);
  Stmt q(s.db(), "SELECT TABLE_ID, CON_ID, UNIQUENESS FROM \"OCIW32$INDEXES\" WHERE OBJ_ID = ?1");
  q.bind(1, idx->id);
  if (q.step() != SQLITE_ROW)
    return OraError(1418);
  int64_t tableId = q.integer(0);
  Stmt used(s.db(), "SELECT 1 FROM \"OCIW32$CONSTRAINTS\" WHERE INDEX_ID = ?1");
  used.bind(1, idx->id);
  // An index belongs to a key either by its own CON_ID or because a constraint names it as its
  // INDEX_ID; either link keeps it from being dropped.
  if (!q.isNull(1) || used.step() == SQLITE_ROW) {
    return OraError(2429,
                    "ORA-02429: cannot drop index used for enforcement of unique/primary key");
  }
  // Read before the reset below, which ends the row that q stands on.
  bool unique = q.text(2) == "UNIQUE";
  // SQLite drops nothing while a statement of the connection is still reading.
  q.reset();
  used.reset();
  // The SQLite index is named after the object's id, OCIW32$X42 for id 42, so its name does not
  // depend on the owner or name the user sees.
  std::string sql = "DROP INDEX IF EXISTS " + quoteIdent("OCIW32$X" + std::to_string(idx->id));
  if (OraError e = execSql(s.db(), sql.c_str()))
    return e;
  if (OraError e = s.store().deleteObject(idx->id))
    return e;
  // Done after the catalogue entry is gone, so that the enforcement is built without this index.
  if (unique) {
    if (OraError e = rebuildEnforcement(s, tableId))
      return e;
  }
  return tx.commit();
}

OraError alterTable(Session& session, const sql::Statement& st) {
  Session& s = session;
  ObjectRow table;
  if (OraError e = alterableTable(s, st.object, table))
    return e;
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  switch (st.alterAction) {
    case sql::AlterAction::AddColumns:
      if (OraError e = addColumns(s, table, st))
        return e;
      break;
    case sql::AlterAction::ModifyColumns:
      if (OraError e = modifyColumns(s, table, st))
        return e;
      break;
    case sql::AlterAction::AddConstraints:
      if (OraError e = addConstraints(s, table, st.constraints))
        return e;
      break;
    // Storage settings have no counterpart in a SQLite table: the clause is accepted, and all that
    // happens is the touchObject below.
    case sql::AlterAction::PhysicalAttributes:
      break;
    // The remaining actions, DropConstraint among them, are left to alterConstraint.
    default:
      if (OraError e = alterConstraint(s, table, st))
        return e;
      break;
  }
  if (OraError e = s.store().touchObject(table.id))
    return e;
  return tx.commit();
}

OraError commentOn(Session& session, const sql::Statement& st) {
  Session& s = session;
  std::string owner = ownerOr(st.object.owner, s.user());
  std::optional<ObjectRow> t = s.store().findObject(owner, st.object.name, "TABLE");
  // Tables and views can both carry comments; a table is tried first and a view only when there is
  // none.
  if (!t)
    t = s.store().findObject(owner, st.object.name, "VIEW");
  if (!t)
    return OraError(kTableNotFound);
  if (t->owner != s.user() && !s.isDba(s.user())) {
    TableAccess a = s.accessOf(*t, s.user());
    if (!a.select && !a.insert && !a.update && !a.remove)
      return OraError(kTableNotFound);
    return OraError(kInsufficientPrivileges);
  }
  if (t->owner == "SYS" && s.user() != "SYS")
    return OraError(kInsufficientPrivileges);
  if (!st.commentColumn.empty()) {
    std::vector<ColumnDef> columns = s.store().columns(t->id);
    if (std::none_of(columns.begin(), columns.end(),
                     [&](const ColumnDef& c) { return c.name == st.commentColumn; })) {
      return OraError(kInvalidColumnName);
    }
  }
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  Stmt q(s.db(),
         "INSERT OR REPLACE INTO \"OCIW32$COMMENTS\"(OBJ_ID, COLUMN_NAME, COMMENTS) "
         "VALUES(?1, ?2, ?3)");
  // A comment on the table or view itself is stored under an empty column name, next to those of
  // its columns.
  q.bind(1, t->id).bind(2, st.commentColumn);
  // Oracle treats an empty string as null, so COMMENT ... IS '' leaves a null comment rather than
  // an empty text.
  if (st.commentText.empty()) {
    q.bindNull(3);
  } else {
    q.bind(3, st.commentText);
  }
  if (OraError e = runStmt(q))
    return e;
  return tx.commit();
}

OraError truncateTable(Session& session, const sql::Statement& st) {
  Session& s = session;
  ObjectRow table;
  if (OraError e = alterableTable(s, st.object, table))
    return e;
  // Another table's enabled foreign key to it: ORA-02266, as in Oracle.
  if (referencedByOtherTables(s, table.id))
    return OraError(2266);
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  // The rows go without their DELETE triggers, as TRUNCATE takes them; a foreign key of the
  // table to itself does not stop it. The enforcement of the keys is made again after.
  std::string drop =
      "DROP TRIGGER IF EXISTS " + quoteIdent("OCIW32$K" + std::to_string(table.id) + "$D");
  if (OraError e = execSql(s.db(), drop.c_str()))
    return e;
  std::string sql = "DELETE FROM " + quoteIdent(table.physical);
  if (OraError e = execSql(s.db(), sql.c_str()))
    return e;
  if (OraError e = rebuildEnforcement(s, table.id))
    return e;
  if (OraError e = s.store().touchObject(table.id))
    return e;
  return tx.commit();
}

OraError analyze(Session& session, const sql::Statement& st) {
  Session& s = session;
  if (!st.analyzeIndex) {
    ObjectRow table;
    // The row found is discarded, as the lookup and the rights check are the whole answer. No
    // transaction is opened here, so nothing gets committed.
    return alterableTable(s, st.object, table);
  }
  std::string owner = ownerOr(st.object.owner, s.user());
  if (!s.store().findObject(owner, st.object.name, "INDEX"))
    return OraError(1418);
  if (owner != s.user() && !s.isDba(s.user()))
    return OraError(kInsufficientPrivileges);
  return {};
}

OraError beforeDropTable(Session& session, const ObjectRow& table, bool cascadeConstraints) {
  return dropTableConstraints(session, table, cascadeConstraints);
}

}  // namespace ociw32
