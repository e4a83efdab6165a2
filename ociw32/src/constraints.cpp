// Integrity constraints and their enforcement triggers; see constraints.h.
#include "constraints.h"

#include <algorithm>
#include <cstdio>

#include "executor.h"
#include "session.h"
#include "sqlite_util.h"

namespace ociw32 {
namespace {

using Kind = sql::ConstraintDefinition::Kind;

// Keeps constraints as catalogue rows and enforces them with SQLite triggers generated from those
// rows. Adding or altering a constraint first checks the rows the table holds, then writes the
// catalogue, makes or drops the index of a key, and last calls rebuildEnforcement, which reads the
// catalogue again and writes the table's triggers anew. A foreign key is enforced from two sides,
// in the child's triggers and in the parent's, so a change to one has to rebuild both tables. The
// error texts, constraint names and physical table names are fixed in the trigger text when it is
// built.
std::string qualified(const std::string& owner, const std::string& name) {
  return owner + "." + name;
}

// Oracle's texts, each naming the constraint as OWNER.NAME.
std::string uniqueText(const std::string& who) {
  return "ORA-00001: unique constraint (" + who + ") violated";
}
std::string detailText(int32_t code, const std::string& who) {
  return sql::makeError(code, who).text;
}

// Reads by position in the order of kConstraintColumns, and the two have to change together. The
// columns of the constraint live in another table and are added by loadColumns.
ConstraintRow readConstraint(Stmt& s) {
  ConstraintRow r;
  r.id = s.integer(0);
  r.owner = s.text(1);
  r.name = s.text(2);
  r.tableId = s.integer(3);
  std::string t = s.text(4);
  r.type = t.empty() ? 'C' : t[0];
  r.notNull = s.integer(5) != 0;
  r.condition = s.text(6);
  r.parentId = s.integer(7);
  r.cascade = s.text(8) == "CASCADE";
  r.enabled = s.text(9) == "ENABLED";
  r.generated = s.text(10) == "GENERATED NAME";
  r.indexId = s.integer(11);
  return r;
}

// Ends in a blank so that a WHERE clause can be appended directly.
const char* kConstraintColumns =
    "SELECT CON_ID, OWNER, NAME, TABLE_ID, TYPE, NOT_NULL, SEARCH_CONDITION, R_CON_ID, "
    "DELETE_RULE, STATUS, GENERATED, INDEX_ID FROM \"OCIW32$CONSTRAINTS\" ";

// Restores the key order by POSITION. Foreign keys pair their columns with the parent's by index,
// so a different order would compare the wrong columns.
void loadColumns(Session& s, ConstraintRow& r) {
  Stmt c(s.db(),
         "SELECT COLUMN_NAME FROM \"OCIW32$CONS_COLUMNS\" WHERE CON_ID = ?1 ORDER BY POSITION");
  c.bind(1, r.id);
  r.columns.clear();
  while (c.step() == SQLITE_ROW)
    r.columns.push_back(c.text(0));
}

// Reads the constraint rows to the end before it starts on the columns. CON_ID order makes the
// result stable, and with it the order of the checks in the generated triggers. The where text is
// spliced into the statement, so it must be one of this file's fixed strings, with the key as ?1.
std::vector<ConstraintRow> selectConstraints(Session& s, const char* where, int64_t key) {
  std::vector<ConstraintRow> out;
  std::string sql = std::string(kConstraintColumns) + where + " ORDER BY CON_ID";
  Stmt q(s.db(), sql.c_str());
  q.bind(1, key);
  while (q.step() == SQLITE_ROW)
    out.push_back(readConstraint(q));
  for (ConstraintRow& r : out)
    loadColumns(s, r);
  return out;
}

std::optional<ConstraintRow> constraintById(Session& s, int64_t id) {
  std::vector<ConstraintRow> rows = selectConstraints(s, "WHERE CON_ID = ?1", id);
  if (rows.empty())
    return std::nullopt;
  return rows.front();
}

// The foreign keys that reference one of this table's keys.
std::vector<ConstraintRow> referencingConstraints(Session& s, int64_t tableId) {
  return selectConstraints(
      s,
      "WHERE TYPE = 'R' AND R_CON_ID IN (SELECT CON_ID FROM \"OCIW32$CONSTRAINTS\" "
      "WHERE TABLE_ID = ?1)",
      tableId);
}

// One above the highest id in use: with 41 as the highest it gives 42, and an empty table gives 1.
// The id is not reserved, so the row has to be inserted before the next id is asked for.
int64_t nextConstraintId(Session& s) {
  Stmt q(s.db(), "SELECT coalesce(max(CON_ID), 0) + 1 FROM \"OCIW32$CONSTRAINTS\"");
  return q.step() == SQLITE_ROW ? q.integer(0) : 1;
}

// Writes the constraint and then its columns, numbered from 1. The caller must have set r.id.
OraError insertConstraint(Session& s, ConstraintRow& r) {
  Stmt q(s.db(),
         "INSERT INTO \"OCIW32$CONSTRAINTS\"(CON_ID, OWNER, NAME, TABLE_ID, TYPE, NOT_NULL, "
         "SEARCH_CONDITION, R_CON_ID, DELETE_RULE, STATUS, GENERATED, INDEX_ID) "
         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  q.bind(1, r.id).bind(2, r.owner).bind(3, r.name).bind(4, r.tableId);
  q.bind(5, std::string(1, r.type)).bind(6, static_cast<int64_t>(r.notNull ? 1 : 0));
  // Fields that have no meaning for the type are stored as NULL: the condition belongs to 'C', the
  // parent and the delete rule to 'R'. An index id of 0 is also stored as NULL.
  if (r.type == 'C') {
    q.bind(7, r.condition);
  } else {
    q.bindNull(7);
  }
  if (r.type == 'R') {
    q.bind(8, r.parentId).bindText(9, r.cascade ? "CASCADE" : "NO ACTION");
  } else {
    q.bindNull(8).bindNull(9);
  }
  q.bindText(10, r.enabled ? "ENABLED" : "DISABLED");
  q.bindText(11, r.generated ? "GENERATED NAME" : "USER NAME");
  if (r.indexId != 0) {
    q.bind(12, r.indexId);
  } else {
    q.bindNull(12);
  }
  OraError e = runStmt(q);
  // Either the CON_ID or the (OWNER, NAME) pair exists already; both are reported as a constraint
  // name in use.
  if (e.code == 1)
    return OraError(2264);
  if (e)
    return e;
  Stmt c(s.db(),
         "INSERT INTO \"OCIW32$CONS_COLUMNS\"(CON_ID, POSITION, COLUMN_NAME) VALUES(?1, ?2, ?3)");
  int64_t pos = 0;
  for (const std::string& col : r.columns) {
    c.reset();
    c.bind(1, r.id).bind(2, ++pos).bind(3, col);
    if (OraError ce = runStmt(c))
      return ce;
  }
  return {};
}

// Removes the catalogue rows and nothing more. Triggers made from the constraint stay in force
// until rebuildEnforcement runs for the tables concerned, and a key's index has to be dropped
// separately.
OraError deleteConstraintRow(Session& s, int64_t id) {
  for (const char* sql : {"DELETE FROM \"OCIW32$CONS_COLUMNS\" WHERE CON_ID = ?1",
                          "DELETE FROM \"OCIW32$CONSTRAINTS\" WHERE CON_ID = ?1"}) {
    Stmt q(s.db(), sql);
    q.bind(1, id);
    if (OraError e = runStmt(q))
      return e;
  }
  return {};
}

// Changes the catalogue alone. The triggers follow at the next rebuildEnforcement, which reads
// STATUS, so that call must come after this one.
OraError setStatus(Session& s, int64_t id, bool enabled) {
  Stmt q(s.db(), "UPDATE \"OCIW32$CONSTRAINTS\" SET STATUS = ?2 WHERE CON_ID = ?1");
  q.bind(1, id).bindText(2, enabled ? "ENABLED" : "DISABLED");
  return runStmt(q);
}

// Takes 0 for no index and stores it as NULL.
OraError setIndex(Session& s, int64_t id, int64_t indexId) {
  Stmt q(s.db(), "UPDATE \"OCIW32$CONSTRAINTS\" SET INDEX_ID = ?2 WHERE CON_ID = ?1");
  q.bind(1, id);
  if (indexId != 0) {
    q.bind(2, indexId);
  } else {
    q.bindNull(2);
  }
  return runStmt(q);
}

// The first row that breaks a condition, if any.
bool anyRow(Session& s, const std::string& sql) {
  Stmt q(s.db(), sql.c_str());
  return q.ok() && q.step() == SQLITE_ROW;
}

// With an alias "c" and the columns A and B it gives "c"."A", "c"."B"; with an empty alias the
// names stand alone.
std::string columnList(const std::vector<std::string>& cols, const std::string& alias) {
  std::string out;
  for (size_t i = 0; i < cols.size(); ++i) {
    if (i > 0)
      out += ", ";
    out += (alias.empty() ? "" : quoteIdent(alias) + ".") + quoteIdent(cols[i]);
  }
  return out;
}

// Keys that are present twice, with Oracle's rule that rows whose key columns are all NULL do
// not count and NULLs in the other rows compare as equal.
bool duplicateKeys(Session& s, const std::string& physical, const std::vector<std::string>& cols) {
  // GROUP BY puts NULLs into one group, which gives the rule for partly empty keys, and the WHERE
  // clause removes the rows that are wholly NULL. Two rows (1, NULL) are a duplicate, two rows
  // (NULL, NULL) are not. The triggers follow the same rule through IS in keyMatch.
  std::string notAllNull;
  for (size_t i = 0; i < cols.size(); ++i) {
    if (i > 0)
      notAllNull += " OR ";
    notAllNull += quoteIdent(cols[i]) + " IS NOT NULL";
  }
  std::string sql = "SELECT 1 FROM " + quoteIdent(physical) + " WHERE " + notAllNull +
                    " GROUP BY " + columnList(cols, "") + " HAVING count(*) > 1 LIMIT 1";
  return anyRow(s, sql);
}

sql::CatalogueObject catalogueObjectOf(Session& s, const ObjectRow& table) {
  sql::CatalogueObject o;
  o.owner = table.owner;
  o.name = table.name;
  o.kind = sql::ObjectKind::Table;
  o.physical = table.physical;
  for (ColumnDef& c : s.store().columns(table.id))
    o.columns.push_back({c.name, c.type});
  return o;
}

// Translates the condition's text into SQLite SQL, and so also serves as its syntax and name
// check. The context carries the table's owner as user, so the condition is compiled in the same
// way whoever runs the ALTER or the rebuild.
OraError compileCheck(Session& s, const ObjectRow& table, const std::string& condition,
                      std::string& out) {
  sql::SessionContext ctx = s.context();
  ctx.user = table.owner;
  sql::SqlError e = sql::compileRowCondition(condition, catalogueObjectOf(s, table), ctx, out);
  if (e)
    return OraError(e.code, e.text);
  return {};
}

// Checks the rows a table already holds against one constraint; the error Oracle gives when
// enabling it fails.
OraError validateRows(Session& s, const ObjectRow& table, const ConstraintRow& c) {
  std::string who = qualified(c.owner, c.name);
  std::string from = quoteIdent(table.physical);
  // A NOT NULL constraint also has type 'C', so it must be taken out before the switch.
  if (c.notNull) {
    if (anyRow(s, "SELECT 1 FROM " + from + " WHERE " + quoteIdent(c.columns[0]) +
                      " IS NULL LIMIT 1")) {
      return OraError(2296, detailText(2296, who));
    }
    return {};
  }
  switch (c.type) {
    case 'C': {
      std::string expr;
      if (OraError e = compileCheck(s, table, c.condition, expr))
        return e;
      // The compiled text is used with the table under the alias "t1", here and in the triggers. A
      // condition that comes out as unknown leaves NOT unknown, which selects no row: SAL > 0
      // accepts a NULL salary, as SQL requires of CHECK.
      if (anyRow(s, "SELECT 1 FROM " + from + " AS \"t1\" WHERE NOT " + expr + " LIMIT 1"))
        return OraError(2293, detailText(2293, who));
      return {};
    }
    case 'P':
    case 'U': {
      // A primary key differs from a unique key by refusing NULL in each of its columns, so that
      // is tested before the duplicates.
      if (c.type == 'P') {
        for (const std::string& col : c.columns) {
          if (anyRow(s,
                     "SELECT 1 FROM " + from + " WHERE " + quoteIdent(col) + " IS NULL LIMIT 1")) {
            return OraError(2437, detailText(2437, who));
          }
        }
      }
      if (duplicateKeys(s, table.physical, c.columns))
        return OraError(c.type == 'P' ? 2437 : 2299, detailText(c.type == 'P' ? 2437 : 2299, who));
      return {};
    }
    case 'R': {
      std::optional<ConstraintRow> parent = constraintById(s, c.parentId);
      if (!parent)
        return OraError(2270);
      std::optional<ObjectRow> ptable = s.store().objectById(parent->tableId);
      if (!ptable)
        return OraError(2270);
      // Looks for a child row with no parent. A row with NULL in one of the key columns is passed
      // over, so (10, NULL) needs no parent even where no parent has 10.
      std::string sql = "SELECT 1 FROM " + from + " AS \"c\" WHERE ";
      for (const std::string& col : c.columns)
        sql += "\"c\"." + quoteIdent(col) + " IS NOT NULL AND ";
      sql += "NOT EXISTS (SELECT 1 FROM " + quoteIdent(ptable->physical) + " AS \"p\" WHERE ";
      for (size_t i = 0; i < c.columns.size(); ++i) {
        if (i > 0)
          sql += " AND ";
        // Pairs the columns by index; parentKey has made sure that both lists are of equal length.
        sql += "\"p\"." + quoteIdent(parent->columns[i]) + " = \"c\"." + quoteIdent(c.columns[i]);
      }
      sql += ") LIMIT 1";
      if (anyRow(s, sql))
        return OraError(2298, detailText(2298, who));
      return {};
    }
    default:
      return {};
  }
}

// Makes the index object that keeps a key.
OraError makeKeyIndex(Session& s, const ObjectRow& table, const ConstraintRow& c,
                      int64_t& indexId) {
  // An index the table already has on exactly the key's columns keeps the key, as in Oracle
  // (scripts often make the unique index first, then the constraint that uses it).
  {
    // Both sides join the column names with the character 1, so the columns AB, C and the columns
    // A, BC give different texts instead of ABC twice. The order counts as well: an index on (B,
    // A) is not taken for a key on (A, B). CON_ID IS NULL leaves out indexes made for another
    // constraint.
    Stmt q(s.db(),
           "SELECT I.OBJ_ID FROM \"OCIW32$INDEXES\" I WHERE I.TABLE_ID = ?1 AND "
           "I.CON_ID IS NULL AND (SELECT group_concat(COLUMN_NAME, '\x01') FROM "
           "(SELECT COLUMN_NAME FROM \"OCIW32$IND_COLUMNS\" WHERE OBJ_ID = I.OBJ_ID "
           "ORDER BY POSITION)) = ?2");
    std::string key;
    for (size_t i = 0; i < c.columns.size(); ++i)
      key += (i ? "\x01" : "") + c.columns[i];
    q.bind(1, table.id).bind(2, key);
    // The index found need not be a unique one, since uniqueness is enforced by the triggers. Its
    // CON_ID stays NULL, which later tells indexMadeFor to leave it in place when the constraint
    // goes.
    if (q.step() == SQLITE_ROW) {
      indexId = q.integer(0);
      return {};
    }
  }
  // The new index takes the constraint's name, so the name has to be free among the owner's
  // indexes.
  if (s.store().findObject(table.owner, c.name, "INDEX"))
    return OraError(kNameInUse);
  ObjectRow idx;
  idx.owner = table.owner;
  idx.name = c.name;
  idx.type = "INDEX";
  if (OraError e = s.store().insertObject(idx))
    return e;
  Stmt q(s.db(),
         "INSERT INTO \"OCIW32$INDEXES\"(OBJ_ID, TABLE_ID, UNIQUENESS, CON_ID) "
         "VALUES(?1, ?2, 'UNIQUE', ?3)");
  q.bind(1, idx.id).bind(2, table.id).bind(3, c.id);
  if (OraError e = runStmt(q))
    return e;
  Stmt col(s.db(),
           "INSERT INTO \"OCIW32$IND_COLUMNS\"(OBJ_ID, POSITION, COLUMN_NAME, DESCEND) "
           "VALUES(?1, ?2, ?3, 'ASC')");
  int64_t pos = 0;
  for (const std::string& name : c.columns) {
    col.reset();
    col.bind(1, idx.id).bind(2, ++pos).bind(3, name);
    if (OraError e = runStmt(col))
      return e;
  }
  indexId = idx.id;
  // createPhysicalIndex reads the table and the columns back from the catalogue, so it has to come
  // after the rows above.
  return createPhysicalIndex(s, idx.id);
}

// Whether the index was made for the constraint (and goes with it) or was there before.
bool indexMadeFor(Session& s, int64_t indexId, int64_t constraintId) {
  Stmt q(s.db(), "SELECT 1 FROM \"OCIW32$INDEXES\" WHERE OBJ_ID = ?1 AND CON_ID = ?2");
  q.bind(1, indexId).bind(2, constraintId);
  return q.step() == SQLITE_ROW;
}

// The physical index is named from its object id: id 57 is "OCIW32$X57", as in
// createPhysicalIndex. IF EXISTS lets the catalogue rows be removed even where the physical index
// is missing.
OraError dropIndexObject(Session& s, int64_t indexId) {
  std::string sql = "DROP INDEX IF EXISTS " + quoteIdent("OCIW32$X" + std::to_string(indexId));
  if (OraError e = execSql(s.db(), sql.c_str()))
    return e;
  return s.store().deleteObject(indexId);
}

// The key constraint of the parent a foreign key names (its columns, or the primary key).
OraError parentKey(Session& s, const ObjectRow& parent, const sql::ConstraintDefinition& d,
                   size_t childColumns, ConstraintRow& out) {
  // Reads the keys from the catalogue. For a foreign key on its own table, the key must therefore
  // have been inserted earlier in the same run of addConstraints.
  std::vector<ConstraintRow> keys = tableConstraints(s, parent.id);
  for (const ConstraintRow& k : keys) {
    if (k.type != 'P' && k.type != 'U')
      continue;
    // Without a column list the primary key is meant. With one, the list must equal the key's
    // columns in the same order, so REFERENCES T(B, A) does not find a key on (A, B).
    if (d.referencedColumns.empty() ? k.type == 'P' : k.columns == d.referencedColumns) {
      if (k.columns.size() != childColumns)
        return OraError(2256,
                        "ORA-02256: number of referencing columns must match referenced columns");
      out = k;
      return {};
    }
  }
  // 2268 says that the parent has no primary key to fall back on, 2270 that no key matches the
  // listed columns.
  return OraError(d.referencedColumns.empty() ? 2268 : 2270);
}

// The parent table a foreign key names, as the child's owner may reference it.
OraError parentTable(Session& s, const ObjectRow& child, const sql::QualifiedName& name,
                     ObjectRow& out) {
  // A name without an owner is looked up in the child's schema, not in that of the user who runs
  // the statement.
  std::string owner = ownerOr(name.owner, child.owner);
  std::optional<ObjectRow> t = s.store().findObject(owner, name.name, "TABLE");
  if (!t && name.owner.empty()) {
    // a synonym of the child's owner
    for (ObjectRow& r : s.store().findObjects(owner, name.name)) {
      std::string towner, tname;
      if (r.type == "SYNONYM" && s.store().synonymTarget(r.id, towner, tname))
        t = s.store().findObject(towner, tname, "TABLE");
    }
  }
  if (!t)
    return OraError(kTableNotFound);
  // Reached when the parent belongs neither to the child's owner nor to the session's user, who is
  // no DBA either. A user with no access at all is told that the table does not exist, so its
  // presence is not given away; one with some access gets the privilege error.
  if (t->owner != child.owner && t->owner != s.user() && !s.isDba(s.user())) {
    TableAccess a = s.accessOf(*t, s.user());
    if (!a.select && !a.insert && !a.update && !a.remove)
      return OraError(kTableNotFound);
    return OraError(kInsufficientPrivileges);
  }
  out = *t;
  return {};
}

// A SELECT with a WHERE clause and no rows evaluates nothing, so RAISE fires just when the
// condition in rest holds. ABORT undoes the statement that fired the trigger and leaves the rest
// of the transaction. The text is quoted as a literal because it contains names.
void appendRaise(std::string& body, const std::string& text, const std::string& rest) {
  body += "SELECT RAISE(ABORT, " + quoteLiteral(text) + ")" + rest + ";\n";
}

// Builds a comparison of alias.cols[i] with row.to[i], joined by AND, so to must be at least as
// long as cols. The operator decides about NULL: IS lets two NULLs match, as unique keys need,
// while = lets NULL match nothing, as foreign keys need.
std::string keyMatch(const std::vector<std::string>& cols, const std::vector<std::string>& to,
                     const std::string& alias, const std::string& row, const char* op) {
  std::string out;
  for (size_t i = 0; i < cols.size(); ++i) {
    if (i > 0)
      out += " AND ";
    out += quoteIdent(alias) + "." + quoteIdent(cols[i]) + " " + op + " " + row + "." +
           quoteIdent(to[i]);
  }
  return out;
}

}  // namespace

// Gives each enabled ON DELETE CASCADE key that points at this table, together with the parent's
// columns in matching order. A constraint whose column count differs from its key's is left out,
// as its columns could not be paired.
std::vector<DeleteCascade> deleteCascades(Session& session, int64_t tableId) {
  Session::InternalScope scope(session);
  std::vector<DeleteCascade> out;
  for (const ConstraintRow& c : referencingConstraints(session, tableId)) {
    if (!c.enabled || !c.cascade)
      continue;
    std::optional<ConstraintRow> key = constraintById(session, c.parentId);
    if (!key || key->columns.size() != c.columns.size())
      continue;
    out.push_back(DeleteCascade{c, key->columns});
  }
  return out;
}

std::vector<ConstraintRow> tableConstraints(Session& session, int64_t tableId) {
  return selectConstraints(session, "WHERE TABLE_ID = ?1", tableId);
}

// (OWNER, NAME) is unique over all types of constraint, so the first row is the sole one.
std::optional<ConstraintRow> constraintByName(Session& session, const std::string& owner,
                                              const std::string& name) {
  Stmt q(session.db(),
         (std::string(kConstraintColumns) + "WHERE OWNER = ?1 AND NAME = ?2").c_str());
  q.bind(1, owner).bind(2, name);
  if (q.step() != SQLITE_ROW)
    return std::nullopt;
  ConstraintRow r = readConstraint(q);
  loadColumns(session, r);
  return r;
}

// Builds a plain index even where the catalogue says UNIQUE. A unique index of SQLite treats NULLs
// as distinct and would accept (1, NULL) twice, so uniqueness is left to the triggers and the
// index serves to make their lookups fast.
OraError createPhysicalIndex(Session& session, int64_t indexId) {
  Stmt t(session.db(),
         "SELECT O.PHYSICAL FROM \"OCIW32$INDEXES\" I JOIN \"OCIW32$OBJECTS\" O "
         "ON O.OBJ_ID = I.TABLE_ID WHERE I.OBJ_ID = ?1");
  t.bind(1, indexId);
  if (t.step() != SQLITE_ROW)
    return OraError(1418);
  std::string sql = "CREATE INDEX " + quoteIdent("OCIW32$X" + std::to_string(indexId)) + " ON " +
                    quoteIdent(t.text(0)) + " (";
  // The table name has been copied into sql, so this read can end here; the column read is reset
  // below as well, so neither SELECT is open while the schema changes.
  t.reset();
  Stmt c(session.db(),
         "SELECT COLUMN_NAME, DESCEND FROM \"OCIW32$IND_COLUMNS\" WHERE OBJ_ID = ?1 "
         "ORDER BY POSITION");
  c.bind(1, indexId);
  bool first = true;
  while (c.step() == SQLITE_ROW) {
    if (!first)
      sql += ", ";
    first = false;
    sql += quoteIdent(c.text(0)) + (c.text(1) == "DESC" ? " DESC" : "");
  }
  c.reset();
  sql += ")";
  return execSql(session.db(), sql.c_str());
}

// Handles the definitions one after another, so that a later one sees the keys made before it. For
// each one the checks come first, then the row, then the index; the triggers are built once at the
// end. An error returns at once and does not undo the definitions already written.
OraError addConstraints(Session& session, const ObjectRow& table,
                        const std::vector<sql::ConstraintDefinition>& definitions) {
  Session& s = session;
  std::vector<ColumnDef> columns = s.store().columns(table.id);
  std::vector<ConstraintRow> existing = tableConstraints(s, table.id);
  std::vector<int64_t> parentsTouched;
  for (const sql::ConstraintDefinition& d : definitions) {
    ConstraintRow r;
    r.id = nextConstraintId(s);
    r.owner = table.owner;
    if (d.name.empty()) {
      char buf[32];
      // Id 42 gives SYS_C000042. Larger ids just grow longer, and even 19 digits fit the buffer. A
      // generated name goes through the same duplicate check as a user's name.
      std::snprintf(buf, sizeof buf, "SYS_C%06lld", static_cast<long long>(r.id));
      r.name = buf;
      r.generated = true;
    } else {
      r.name = d.name;
    }
    if (constraintByName(s, r.owner, r.name))
      return OraError(2264);
    r.tableId = table.id;
    r.columns = d.columns;
    r.enabled = !d.disabled;
    // Checks the columns before the switch, so the cases below can build SQL from names known to
    // exist in the table.
    for (const std::string& c : r.columns) {
      bool found = std::any_of(columns.begin(), columns.end(),
                               [&](const ColumnDef& x) { return x.name == c; });
      if (!found)
        return OraError(kInvalidColumnName);
    }
    switch (d.kind) {
      case Kind::NotNull:
        r.type = 'C';
        r.notNull = true;
        // The condition is kept as text for the catalogue. Enforcement goes by the notNull flag
        // and does not compile it.
        r.condition = quoteIdent(r.columns.at(0)) + " IS NOT NULL";
        break;
      case Kind::Check: {
        r.type = 'C';
        r.condition = d.checkText;
        std::string expr;
        // Compiled just to refuse a bad condition now, also for a disabled constraint. The result
        // is dropped and the original text is stored, to be compiled again at each rebuild.
        if (OraError e = compileCheck(s, table, r.condition, expr))
          return e;
        break;
      }
      case Kind::PrimaryKey:
      case Kind::Unique: {
        r.type = d.kind == Kind::PrimaryKey ? 'P' : 'U';
        if (r.columns.empty())
          return OraError(904);
        // The list includes the keys added earlier in this loop, so two primary keys in one CREATE
        // TABLE are caught too. Columns are compared in order: UNIQUE(A, B) beside UNIQUE(B, A) is
        // accepted, a second UNIQUE(A, B) is not.
        for (const ConstraintRow& other : existing) {
          if (r.type == 'P' && other.type == 'P')
            return OraError(2260);
          if ((other.type == 'P' || other.type == 'U') && other.columns == r.columns)
            return OraError(2261);
        }
        break;
      }
      case Kind::ForeignKey: {
        r.type = 'R';
        r.cascade = d.deleteCascade;
        ObjectRow parent;
        bool self = false;
        if (OraError e = parentTable(s, table, d.references, parent))
          return e;
        self = parent.id == table.id;
        ConstraintRow key;
        if (OraError e = parentKey(s, parent, d, r.columns.size(), key))
          return e;
        r.parentId = key.id;
        // The parent's triggers must learn of the new child. A table that references itself is
        // rebuilt anyway and needs no entry.
        if (!self)
          parentsTouched.push_back(parent.id);
        break;
      }
    }
    // A disabled constraint is recorded without looking at the rows, so rows that break it may
    // stay.
    if (r.enabled) {
      if (OraError e = validateRows(s, table, r))
        return e;
    }
    if (OraError e = insertConstraint(s, r))
      return e;
    // A disabled key gets no index; alterConstraint makes one when the key is enabled.
    if ((r.type == 'P' || r.type == 'U') && r.enabled) {
      int64_t indexId = 0;
      if (OraError e = makeKeyIndex(s, table, r, indexId))
        return e;
      if (OraError e = setIndex(s, r.id, indexId))
        return e;
      r.indexId = indexId;
    }
    existing.push_back(r);
  }
  // Runs after the loop because it builds the triggers from the catalogue, which now holds all the
  // new constraints. The parents follow; one that is listed twice is rebuilt twice with the same
  // result.
  if (OraError e = rebuildEnforcement(s, table.id))
    return e;
  for (int64_t p : parentsTouched) {
    if (OraError e = rebuildEnforcement(s, p))
      return e;
  }
  return {};
}

namespace {

// The constraint ALTER TABLE names: by name, or PRIMARY KEY / UNIQUE (columns).
std::optional<ConstraintRow> namedConstraint(Session& s, const ObjectRow& table,
                                             const sql::Statement& st) {
  // UNIQUE by columns needs the same columns in the same order as the constraint.
  for (ConstraintRow& c : tableConstraints(s, table.id)) {
    if (st.constraintByKind) {
      if (st.constraintKind == Kind::PrimaryKey && c.type == 'P')
        return c;
      if (st.constraintKind == Kind::Unique && c.type == 'U' && c.columns == st.constraintColumns)
        return c;
    } else if (c.name == st.constraintName) {
      return c;
    }
  }
  return std::nullopt;
}

// Tables whose triggers mention this constraint's table as parent or child.
OraError rebuildRelated(Session& s, const ConstraintRow& c) {
  if (OraError e = rebuildEnforcement(s, c.tableId))
    return e;
  // Works from the copy in c, so it can run after the constraint's own row is deleted. The parent
  // is rebuilt because its UPDATE and DELETE triggers look into the child table.
  if (c.type == 'R') {
    if (std::optional<ConstraintRow> p = constraintById(s, c.parentId)) {
      if (p->tableId != c.tableId)
        return rebuildEnforcement(s, p->tableId);
    }
  }
  return {};
}

}  // namespace

// Finds the constraint, deals with the foreign keys that depend on it, changes the catalogue and
// then rebuilds the triggers. Enabling what is enabled and disabling what is disabled succeed
// without any work.
OraError alterConstraint(Session& session, const ObjectRow& table, const sql::Statement& st) {
  Session& s = session;
  std::optional<ConstraintRow> c = namedConstraint(s, table, st);
  std::string who = table.owner + "." + st.constraintName;
  if (!c) {
    if (st.alterAction == sql::AlterAction::DropConstraint)
      return OraError(2443, "ORA-02443: cannot drop constraint  - nonexistent constraint");
    return OraError(2431, detailText(2431, who));
  }
  // The constraint may have been found by its kind, in which case the statement carries no name,
  // so the name for messages comes from the row.
  who = qualified(c->owner, c->name);
  std::vector<ConstraintRow> children;
  if (c->type == 'P' || c->type == 'U') {
    // referencingConstraints returns the children of all keys of the table. The parentId test
    // keeps those of this key, so dropping one key leaves foreign keys to another alone.
    for (ConstraintRow& r : referencingConstraints(s, table.id))
      if (r.parentId == c->id)
        children.push_back(r);
  }
  switch (st.alterAction) {
    case sql::AlterAction::DropConstraint: {
      // Disabled foreign keys block the drop too, since their rows would point at a key that no
      // longer exists. Disabling below is held up by enabled ones alone.
      if (!children.empty() && !st.cascade)
        return OraError(2273);
      for (const ConstraintRow& child : children) {
        if (OraError e = deleteConstraintRow(s, child.id))
          return e;
        // A child in this same table is covered by rebuildRelated at the end, once the key's row
        // is gone as well.
        if (child.tableId != table.id) {
          if (OraError e = rebuildEnforcement(s, child.tableId))
            return e;
        }
      }
      // An index that was there before the constraint is kept. If it is a UNIQUE one,
      // rebuildEnforcement goes on enforcing it under the index's own name.
      if (c->indexId != 0 && indexMadeFor(s, c->indexId, c->id)) {
        if (OraError e = dropIndexObject(s, c->indexId))
          return e;
      }
      if (OraError e = deleteConstraintRow(s, c->id))
        return e;
      return rebuildRelated(s, *c);
    }
    case sql::AlterAction::EnableConstraint: {
      if (c->enabled)
        return {};
      c->enabled = true;
      // Checked before the status changes, so a row that breaks the constraint leaves it disabled
      // in the catalogue.
      if (OraError e = validateRows(s, table, *c))
        return e;
      if (OraError e = setStatus(s, c->id, true))
        return e;
      if (c->type == 'P' || c->type == 'U') {
        // The index was dropped or unlinked when the key was disabled, so one is looked up or made
        // again and its id stored.
        int64_t indexId = 0;
        if (OraError e = makeKeyIndex(s, table, *c, indexId))
          return e;
        if (OraError e = setIndex(s, c->id, indexId))
          return e;
      }
      return rebuildRelated(s, *c);
    }
    case sql::AlterAction::DisableConstraint: {
      if (!c->enabled)
        return {};
      bool enabledChildren = std::any_of(children.begin(), children.end(),
                                         [](const ConstraintRow& r) { return r.enabled; });
      if (enabledChildren && !st.cascade)
        return OraError(2297, detailText(2297, who));
      // CASCADE disables the dependent foreign keys along with the key. Enabling the key later
      // does not enable them again; each needs its own ALTER.
      for (const ConstraintRow& child : children) {
        if (!child.enabled)
          continue;
        if (OraError e = setStatus(s, child.id, false))
          return e;
        if (child.tableId != table.id) {
          if (OraError e = rebuildEnforcement(s, child.tableId))
            return e;
        }
      }
      if (OraError e = setStatus(s, c->id, false))
        return e;
      if (c->indexId != 0) {
        if (indexMadeFor(s, c->indexId, c->id)) {
          if (OraError e = dropIndexObject(s, c->indexId))
            return e;
        }
        // The link is cleared for an index that stays as well, since a disabled key has no index
        // of its own.
        if (OraError e = setIndex(s, c->id, 0))
          return e;
      }
      return rebuildRelated(s, *c);
    }
    default:
      return OraError(kInvalidSqlStatement);
  }
}

// Disabled foreign keys and those of the table on itself do not count.
bool referencedByOtherTables(Session& session, int64_t tableId) {
  for (const ConstraintRow& r : referencingConstraints(session, tableId))
    if (r.tableId != tableId && r.enabled)
      return true;
  return false;
}

// Removes what hangs on the table's constraints and indexes before the table goes; the table's own
// object row and physical table are left to the caller. Tables at the other end of a foreign key
// are collected and rebuilt last, so that their triggers no longer mention this one.
OraError dropTableConstraints(Session& session, const ObjectRow& table, bool cascade) {
  Session& s = session;
  std::vector<int64_t> rebuild;
  for (const ConstraintRow& r : referencingConstraints(s, table.id)) {
    if (r.tableId == table.id)
      continue;
    // Without cascade the first foreign key from another table, enabled or not, ends the call
    // before anything has been deleted.
    if (!cascade)
      return OraError(2449);
    if (OraError e = deleteConstraintRow(s, r.id))
      return e;
    rebuild.push_back(r.tableId);
  }
  for (const ConstraintRow& r : tableConstraints(s, table.id)) {
    if (r.type == 'R') {
      // A parent in another table is still in the catalogue here. If the key was this table's own
      // and has been deleted earlier in the loop, nothing is found, and nothing needs a rebuild.
      if (std::optional<ConstraintRow> p = constraintById(s, r.parentId)) {
        if (p->tableId != table.id)
          rebuild.push_back(p->tableId);
      }
    }
    if (OraError e = deleteConstraintRow(s, r.id))
      return e;
  }
  // The table's indexes go with it.
  Stmt q(s.db(), "SELECT OBJ_ID FROM \"OCIW32$INDEXES\" WHERE TABLE_ID = ?1");
  q.bind(1, table.id);
  // The ids are collected first because SQLite refuses DROP INDEX while a SELECT on the same
  // connection is still open.
  std::vector<int64_t> indexes;
  while (q.step() == SQLITE_ROW)
    indexes.push_back(q.integer(0));
  for (int64_t id : indexes) {
    if (OraError e = dropIndexObject(s, id))
      return e;
  }
  for (const char* kind : {"I", "U", "D"}) {
    std::string sql =
        "DROP TRIGGER IF EXISTS " + quoteIdent("OCIW32$K" + std::to_string(table.id) + "$" + kind);
    if (OraError e = execSql(s.db(), sql.c_str()))
      return e;
  }
  // Sorting and removing duplicates rebuilds each table once: 12, 9, 12 becomes 9, 12.
  std::sort(rebuild.begin(), rebuild.end());
  rebuild.erase(std::unique(rebuild.begin(), rebuild.end()), rebuild.end());
  for (int64_t id : rebuild) {
    if (OraError e = rebuildEnforcement(s, id))
      return e;
  }
  return {};
}

// Derives the triggers of one table wholly from the catalogue and replaces the old ones, so it can
// be repeated freely and must follow each change to a constraint. The checks stand in the order
// NOT NULL, CHECK, unique, parent, children, and the first that raises ends the statement: a row
// that breaks several reports the earliest. An id that is gone or is not a TABLE is passed over
// without error.
OraError rebuildEnforcement(Session& session, int64_t tableId) {
  Session& s = session;
  std::optional<ObjectRow> table = s.store().objectById(tableId);
  if (!table || table->type != "TABLE")
    return {};
  std::vector<ConstraintRow> own = tableConstraints(s, tableId);

  // NULLABLE follows the enabled NOT NULL and PRIMARY KEY constraints.
  std::vector<ColumnDef> columns = s.store().columns(tableId);
  {
    Stmt u(s.db(), "UPDATE \"OCIW32$COLUMNS\" SET NULLABLE = ?3 WHERE OBJ_ID = ?1 AND NAME = ?2");
    for (ColumnDef& col : columns) {
      // Disabled constraints do not count, so disabling a primary key makes its columns nullable
      // again unless an enabled NOT NULL covers them. The checks below read the flag set here.
      bool mandatory = false;
      for (const ConstraintRow& c : own) {
        if (!c.enabled)
          continue;
        if ((c.notNull || c.type == 'P') &&
            std::find(c.columns.begin(), c.columns.end(), col.name) != c.columns.end()) {
          mandatory = true;
        }
      }
      col.type.nullable = !mandatory;
      u.reset();
      u.bind(1, tableId).bind(2, col.name).bindText(3, mandatory ? "N" : "Y");
      if (OraError e = runStmt(u))
        return e;
    }
  }

  std::string insertBody, updateBody, deleteBody;
  std::string who;
  for (const ColumnDef& col : columns) {
    // This covers the NOT NULL constraints and the NULL check of the primary key, which is why the
    // CHECK loop skips notNull and the key loop does not test for NULL in a primary key.
    if (col.type.nullable)
      continue;
    std::string cond = " WHERE NEW." + quoteIdent(col.name) + " IS NULL";
    appendRaise(insertBody, sql::makeError(1400).text, cond);
    appendRaise(updateBody, sql::makeError(1407).text, cond);
  }
  std::string self = quoteIdent(table->physical);
  for (const ConstraintRow& c : own) {
    if (!c.enabled || c.notNull || c.type != 'C')
      continue;
    std::string expr;
    if (OraError e = compileCheck(s, *table, c.condition, expr))
      return e;
    // The triggers run AFTER the change, so the new row is already in the table and is read back
    // by its rowid. That gives the compiled text the "t1" it refers to, which NEW could not.
    std::string rest =
        " FROM " + self + " AS \"t1\" WHERE \"t1\".rowid = NEW.rowid AND NOT " + expr;
    std::string text = detailText(2290, qualified(c.owner, c.name));
    appendRaise(insertBody, text, rest);
    appendRaise(updateBody, text, rest);
  }
  // Unique keys: the key constraints and the unique indexes made by CREATE UNIQUE INDEX.
  struct Key {
    std::string who;
    std::vector<std::string> columns;
  };
  std::vector<Key> keys;
  for (const ConstraintRow& c : own) {
    if (c.enabled && (c.type == 'P' || c.type == 'U'))
      keys.push_back({qualified(c.owner, c.name), c.columns});
  }
  {
    // Indexes made for a constraint have a CON_ID and are left out, as their constraint is in the
    // list already. A key that uses an existing unique index is listed twice; the constraint
    // stands first, so its name is the one reported.
    Stmt q(s.db(),
           "SELECT O.OWNER, O.NAME, I.OBJ_ID FROM \"OCIW32$INDEXES\" I JOIN \"OCIW32$OBJECTS\" O "
           "ON O.OBJ_ID = I.OBJ_ID WHERE I.TABLE_ID = ?1 AND I.UNIQUENESS = 'UNIQUE' "
           "AND I.CON_ID IS NULL ORDER BY I.OBJ_ID");
    q.bind(1, tableId);
    while (q.step() == SQLITE_ROW) {
      Key k{qualified(q.text(0), q.text(1)), {}};
      Stmt c(s.db(),
             "SELECT COLUMN_NAME FROM \"OCIW32$IND_COLUMNS\" WHERE OBJ_ID = ?1 ORDER BY POSITION");
      c.bind(1, q.integer(2));
      while (c.step() == SQLITE_ROW)
        k.columns.push_back(c.text(0));
      keys.push_back(std::move(k));
    }
  }
  for (const Key& k : keys) {
    std::string allNull;
    for (size_t i = 0; i < k.columns.size(); ++i) {
      if (i > 0)
        allNull += " AND ";
      allNull += "NEW." + quoteIdent(k.columns[i]) + " IS NULL";
    }
    // The new row is itself in the table by now, so rowid <> NEW.rowid keeps it from being its own
    // duplicate. A second (1, NULL) raises, because IS matches the NULLs; a second (NULL, NULL) is
    // let through by the NOT in front.
    std::string rest = " WHERE NOT (" + allNull + ") AND EXISTS (SELECT 1 FROM " + self +
                       " AS \"k\" WHERE " + keyMatch(k.columns, k.columns, "k", "NEW", "IS") +
                       " AND \"k\".rowid <> NEW.rowid)";
    appendRaise(insertBody, uniqueText(k.who), rest);
    appendRaise(updateBody, uniqueText(k.who), rest);
  }
  // This table as child: the parent key must be there.
  for (const ConstraintRow& c : own) {
    if (!c.enabled || c.type != 'R')
      continue;
    std::optional<ConstraintRow> key = constraintById(s, c.parentId);
    if (!key)
      continue;
    std::optional<ObjectRow> parent = s.store().objectById(key->tableId);
    if (!parent)
      continue;
    // A NULL in one key column lifts the check. Since the row is already stored, a row of a
    // self-referencing table may be its own parent: employee 1 with manager 1 is accepted.
    std::string rest = " WHERE ";
    for (const std::string& col : c.columns)
      rest += "NEW." + quoteIdent(col) + " IS NOT NULL AND ";
    rest += "NOT EXISTS (SELECT 1 FROM " + quoteIdent(parent->physical) + " AS \"p\" WHERE " +
            keyMatch(key->columns, c.columns, "p", "NEW", "=") + ")";
    std::string text = detailText(2291, qualified(c.owner, c.name));
    appendRaise(insertBody, text, rest);
    appendRaise(updateBody, text, rest);
  }
  // This table as parent: children keep their parent row.
  std::vector<ConstraintRow> children = referencingConstraints(s, tableId);
  std::string cascades;
  for (const ConstraintRow& c : children) {
    if (!c.enabled)
      continue;
    std::optional<ConstraintRow> key = constraintById(s, c.parentId);
    std::optional<ObjectRow> child = s.store().objectById(c.tableId);
    if (!key || !child)
      continue;
    std::string childMatch = keyMatch(c.columns, key->columns, "c", "OLD", "=");
    std::string text = detailText(2292, qualified(c.owner, c.name));
    // IS NOT also sees a change from or to NULL. An UPDATE that sets a key from 10 to 10 passes
    // although children exist; from 10 to 20 it raises if a child has 10.
    std::string changed;
    for (size_t i = 0; i < key->columns.size(); ++i) {
      if (i > 0)
        changed += " OR ";
      changed +=
          "OLD." + quoteIdent(key->columns[i]) + " IS NOT NEW." + quoteIdent(key->columns[i]);
    }
    // Applies to cascading keys too, as the cascade covers deletes and not changes of the key.
    appendRaise(updateBody, text,
                " WHERE (" + changed + ") AND EXISTS (SELECT 1 FROM " +
                    quoteIdent(child->physical) + " AS \"c\" WHERE " + childMatch + ")");
    if (c.cascade) {
      std::string match;
      for (size_t i = 0; i < c.columns.size(); ++i) {
        if (i > 0)
          match += " AND ";
        match += quoteIdent(c.columns[i]) + " = OLD." + quoteIdent(key->columns[i]);
      }
      // Deleting the child rows fires the delete trigger of the child table, so its own children
      // are checked or removed in turn.
      cascades += "DELETE FROM " + quoteIdent(child->physical) + " WHERE " + match + ";\n";
    } else {
      appendRaise(deleteBody, text,
                  " WHERE EXISTS (SELECT 1 FROM " + quoteIdent(child->physical) +
                      " AS \"c\" WHERE " + childMatch + ")");
    }
  }
  // The cascades come after the raising checks, so a child that forbids the delete stops it before
  // other children are removed.
  deleteBody += cascades;

  struct Trigger {
    const char* suffix;
    const char* event;
    const std::string* body;
  };
  const Trigger triggers[] = {
      {"I", "INSERT", &insertBody}, {"U", "UPDATE", &updateBody}, {"D", "DELETE", &deleteBody}};
  for (const Trigger& t : triggers) {
    std::string name = quoteIdent("OCIW32$K" + std::to_string(tableId) + "$" + t.suffix);
    // Dropped even when no new body follows; otherwise the checks of a removed constraint would
    // stay in force.
    std::string drop = "DROP TRIGGER IF EXISTS " + name;
    if (OraError e = execSql(s.db(), drop.c_str()))
      return e;
    // SQLite does not accept a trigger without a statement between BEGIN and END, so a table with
    // nothing to check for this event gets none.
    if (t.body->empty())
      continue;
    std::string sql = "CREATE TRIGGER " + name + " AFTER " + t.event + " ON " + self +
                      " FOR EACH ROW BEGIN\n" + *t.body + "END";
    if (OraError e = execSql(s.db(), sql.c_str()))
      return e;
  }
  return {};
}

}  // namespace ociw32
