// The physical catalogue's SQL; see catalogue_store.h.
#include "catalogue_store.h"

#include "../sql/frontend.h"
#include "sqlite_util.h"

namespace ociw32 {

namespace {

// Keeps the data dictionary in ordinary SQLite tables and reads and writes them with prepared
// statements on one connection, db_. A row in OCIW32$OBJECTS comes first: insertObject gives it an
// OBJ_ID, and the columns, synonym, grants, source and arguments of that object are then stored
// under the same id. Writers hand back an OraError, while readers hand back an empty string, an
// empty vector, nullopt or false when no row matches. No method here begins or ends a transaction,
// so a caller that needs several writes to stand or fall together must arrange that itself.
const char* kSchema = R"SQL(
CREATE TABLE "OCIW32$SETTINGS"(NAME TEXT PRIMARY KEY, VALUE TEXT) WITHOUT ROWID;
CREATE TABLE "OCIW32$USERS"(USER_ID INTEGER PRIMARY KEY, NAME TEXT NOT NULL UNIQUE,
  SALT BLOB NOT NULL, ITERATIONS INTEGER NOT NULL, PWHASH BLOB NOT NULL, CREATED INTEGER);
CREATE TABLE "OCIW32$OBJECTS"(OBJ_ID INTEGER PRIMARY KEY, OWNER TEXT NOT NULL, NAME TEXT NOT NULL,
  TYPE TEXT NOT NULL, PHYSICAL TEXT, CREATED INTEGER, LAST_DDL INTEGER,
  STATUS TEXT NOT NULL DEFAULT 'VALID', UNIQUE(OWNER, NAME, TYPE));
CREATE INDEX "OCIW32$OBJECTS_NAME" ON "OCIW32$OBJECTS"(NAME);
CREATE TABLE "OCIW32$COLUMNS"(OBJ_ID INTEGER NOT NULL, COLUMN_ID INTEGER NOT NULL,
  NAME TEXT NOT NULL, DATA_TYPE TEXT NOT NULL, TYPE_CODE INTEGER NOT NULL, DATA_LENGTH INTEGER,
  PREC INTEGER NOT NULL, SCALE INTEGER NOT NULL, NULLABLE TEXT NOT NULL, DATA_DEFAULT TEXT,
  PRIMARY KEY(OBJ_ID, COLUMN_ID)) WITHOUT ROWID;
CREATE TABLE "OCIW32$SYNONYMS"(OBJ_ID INTEGER PRIMARY KEY, TABLE_OWNER TEXT, TABLE_NAME TEXT,
  DB_LINK TEXT);
CREATE TABLE "OCIW32$GRANTS"(OBJ_ID INTEGER NOT NULL, GRANTEE TEXT NOT NULL,
  PRIVILEGE TEXT NOT NULL, GRANTOR TEXT, PRIMARY KEY(OBJ_ID, GRANTEE, PRIVILEGE)) WITHOUT ROWID;
CREATE TABLE "OCIW32$SOURCE"(OBJ_ID INTEGER NOT NULL, LINE INTEGER NOT NULL, TEXT TEXT,
  PRIMARY KEY(OBJ_ID, LINE)) WITHOUT ROWID;
CREATE TABLE "OCIW32$ARGUMENTS"(OBJ_ID INTEGER NOT NULL, PROCEDURE_NAME TEXT NOT NULL,
  OVERLOAD INTEGER NOT NULL, SEQUENCE INTEGER NOT NULL, POSITION INTEGER, DATA_LEVEL INTEGER,
  ARGUMENT_NAME TEXT, TYPE_CODE INTEGER, DEFAULTED INTEGER, IN_OUT INTEGER, DATA_LENGTH INTEGER,
  DATA_PRECISION INTEGER, DATA_SCALE INTEGER, RADIX INTEGER,
  PRIMARY KEY(OBJ_ID, PROCEDURE_NAME, OVERLOAD, SEQUENCE)) WITHOUT ROWID;
CREATE TABLE "OCIW32$PRODUCTS"(SEQ INTEGER PRIMARY KEY, PRODUCT TEXT, VERSION TEXT, STATUS TEXT);
)SQL";

// The tables of indexes, sequences, constraints, comments, view texts, system privileges and
// triggers, which databases of earlier formats lack (made there when they are upgraded).
const char* kSchemaAdded = R"SQL(
CREATE TABLE IF NOT EXISTS "OCIW32$INDEXES"(OBJ_ID INTEGER PRIMARY KEY, TABLE_ID INTEGER NOT NULL,
  UNIQUENESS TEXT NOT NULL, CON_ID INTEGER);
CREATE INDEX IF NOT EXISTS "OCIW32$INDEXES_TABLE" ON "OCIW32$INDEXES"(TABLE_ID);
CREATE TABLE IF NOT EXISTS "OCIW32$IND_COLUMNS"(OBJ_ID INTEGER NOT NULL, POSITION INTEGER NOT NULL,
  COLUMN_NAME TEXT NOT NULL, DESCEND TEXT NOT NULL, PRIMARY KEY(OBJ_ID, POSITION)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS "OCIW32$SEQUENCES"(OBJ_ID INTEGER PRIMARY KEY, MIN_VALUE INTEGER,
  MAX_VALUE INTEGER, INCREMENT_BY INTEGER NOT NULL, CYCLE_FLAG TEXT NOT NULL,
  ORDER_FLAG TEXT NOT NULL, CACHE_SIZE INTEGER NOT NULL, NEXT_VALUE INTEGER NOT NULL,
  EXHAUSTED INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS "OCIW32$CONSTRAINTS"(CON_ID INTEGER PRIMARY KEY, OWNER TEXT NOT NULL,
  NAME TEXT NOT NULL, TABLE_ID INTEGER NOT NULL, TYPE TEXT NOT NULL, NOT_NULL INTEGER NOT NULL,
  SEARCH_CONDITION TEXT, R_CON_ID INTEGER, DELETE_RULE TEXT, STATUS TEXT NOT NULL,
  GENERATED TEXT NOT NULL, INDEX_ID INTEGER, UNIQUE(OWNER, NAME));
CREATE INDEX IF NOT EXISTS "OCIW32$CONSTRAINTS_TABLE" ON "OCIW32$CONSTRAINTS"(TABLE_ID);
CREATE INDEX IF NOT EXISTS "OCIW32$CONSTRAINTS_PARENT" ON "OCIW32$CONSTRAINTS"(R_CON_ID);
CREATE TABLE IF NOT EXISTS "OCIW32$CONS_COLUMNS"(CON_ID INTEGER NOT NULL, POSITION INTEGER NOT NULL,
  COLUMN_NAME TEXT NOT NULL, PRIMARY KEY(CON_ID, POSITION)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS "OCIW32$COMMENTS"(OBJ_ID INTEGER NOT NULL, COLUMN_NAME TEXT NOT NULL,
  COMMENTS TEXT, PRIMARY KEY(OBJ_ID, COLUMN_NAME)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS "OCIW32$VIEWS"(OBJ_ID INTEGER PRIMARY KEY, TEXT TEXT);
CREATE TABLE IF NOT EXISTS "OCIW32$SYS_PRIVS"(GRANTEE TEXT NOT NULL, PRIVILEGE TEXT NOT NULL,
  ADMIN_OPTION TEXT NOT NULL, PRIMARY KEY(GRANTEE, PRIVILEGE)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS "OCIW32$TRIGGERS"(OBJ_ID INTEGER PRIMARY KEY, TABLE_OWNER TEXT NOT NULL,
  TABLE_NAME TEXT NOT NULL, TRIGGER_TYPE TEXT NOT NULL, TRIGGERING_EVENT TEXT NOT NULL,
  REFERENCING_NAMES TEXT, WHEN_CLAUSE TEXT, STATUS TEXT NOT NULL, DESCRIPTION TEXT);
CREATE INDEX IF NOT EXISTS "OCIW32$TRIGGERS_TABLE" ON "OCIW32$TRIGGERS"(TABLE_OWNER, TABLE_NAME);
)SQL";

// Reads by position, so the queries in findObjects, findObject, objectById and objectsOf must list
// OBJ_ID, OWNER, NAME, TYPE, PHYSICAL in exactly this order. A column added to one of those lists
// belongs in the other three and here too.
ObjectRow readObject(Stmt& s) {
  ObjectRow r;
  r.id = s.integer(0);
  r.owner = s.text(1);
  r.name = s.text(2);
  r.type = s.text(3);
  r.physical = s.text(4);
  return r;
}

}  // namespace

// A default SessionContext goes in, so the settings of a user's session have no part in the value.
// In the documented unit, 06:00 on 1 January 2000 is 2451545 * 86400 + 21600 = 211813509600, which
// is why 64 bits are needed.
int64_t nowDateValue() {
  // The server's clock as SYSDATE gives it (local time), so CREATED and SYSDATE agree.
  return sql::currentDate(sql::SessionContext{});
}

// Works on a database without a catalogue: kSchema has plain CREATE statements, so a second run
// fails at the first table that already exists.
OraError CatalogueStore::createSchema() {
  if (OraError e = execSql(db_, kSchema))
    return e;
  // New databases get the added tables from the same text as upgraded ones, so the two cannot
  // drift apart.
  return addSchemaTables();
}

// May be run again, because each statement says IF NOT EXISTS. That clause leaves a table that is
// already there as it is, so a column newly written into kSchemaAdded would not reach databases
// that have the table.
OraError CatalogueStore::addSchemaTables() {
  return execSql(db_, kSchemaAdded);
}

// NAME is the primary key, so REPLACE overwrites an earlier value instead of failing on the
// duplicate.
OraError CatalogueStore::setSetting(const std::string& name, const std::string& value) {
  Stmt s(db_, "INSERT OR REPLACE INTO \"OCIW32$SETTINGS\"(NAME, VALUE) VALUES(?1, ?2)");
  s.bind(1, name).bind(2, value);
  return runStmt(s);
}

// A missing setting and one stored as empty text look the same to the caller.
std::string CatalogueStore::setting(const std::string& name) {
  Stmt s(db_, "SELECT VALUE FROM \"OCIW32$SETTINGS\" WHERE NAME = ?1");
  s.bind(1, name);
  return s.step() == SQLITE_ROW ? s.text(0) : std::string();
}

// Parses the text by hand so that signs, blanks and trailing letters make the setting invalid
// instead of being skipped. An invalid setting falls back to the default without an error.
uint32_t CatalogueStore::hashIterations() {
  const std::string text = setting(kHashIterationsSetting);
  uint64_t v = 0;
  // Nine digits give at most 999999999, which fits both the accumulator and the uint32_t returned
  // below.
  bool digits = !text.empty() && text.size() <= 9;
  for (char c : text) {
    // Once false, digits stays false. For "12a" the loop still folds the letter into v, but the
    // unsigned result is discarded because digits is checked first.
    digits = digits && c >= '0' && c <= '9';
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (digits && v >= kHashIterationFloor && v <= kHashIterationCeiling)
    return static_cast<uint32_t>(v);
  return defaultIterations();
}

// Returns a vector because the unique key of OCIW32$OBJECTS is (OWNER, NAME, TYPE): the table
// itself would accept a TABLE and a VIEW of one name. The query sets no order, so callers must not
// rely on which row comes first.
std::vector<ObjectRow> CatalogueStore::findObjects(const std::string& owner,
                                                   const std::string& name) {
  std::vector<ObjectRow> out;
  Stmt s(db_,
         "SELECT OBJ_ID, OWNER, NAME, TYPE, PHYSICAL FROM \"OCIW32$OBJECTS\" "
         "WHERE OWNER = ?1 AND NAME = ?2 "
         "AND TYPE NOT IN ('PACKAGE BODY', 'INDEX', 'TRIGGER')");
  s.bind(1, owner).bind(2, name);
  while (s.step() == SQLITE_ROW)
    out.push_back(readObject(s));
  return out;
}

// Takes the exact type, which makes it the way to reach the PACKAGE BODY, INDEX and TRIGGER rows
// that findObjects leaves out. The unique key on the three columns means at most one row matches.
std::optional<ObjectRow> CatalogueStore::findObject(const std::string& owner,
                                                    const std::string& name,
                                                    const std::string& type) {
  Stmt s(db_,
         "SELECT OBJ_ID, OWNER, NAME, TYPE, PHYSICAL FROM \"OCIW32$OBJECTS\" "
         "WHERE OWNER = ?1 AND NAME = ?2 AND TYPE = ?3");
  s.bind(1, owner).bind(2, name).bind(3, type);
  if (s.step() != SQLITE_ROW)
    return std::nullopt;
  return readObject(s);
}

std::optional<ObjectRow> CatalogueStore::objectById(int64_t id) {
  Stmt s(db_,
         "SELECT OBJ_ID, OWNER, NAME, TYPE, PHYSICAL FROM \"OCIW32$OBJECTS\" WHERE OBJ_ID = ?1");
  s.bind(1, id);
  if (s.step() != SQLITE_ROW)
    return std::nullopt;
  return readObject(s);
}

// Applies no filter on the type, so indexes and triggers are in the result as well, in no set
// order.
std::vector<ObjectRow> CatalogueStore::objectsOf(const std::string& owner) {
  std::vector<ObjectRow> out;
  Stmt s(db_,
         "SELECT OBJ_ID, OWNER, NAME, TYPE, PHYSICAL FROM \"OCIW32$OBJECTS\" WHERE OWNER = ?1");
  s.bind(1, owner);
  while (s.step() == SQLITE_ROW)
    out.push_back(readObject(s));
  return out;
}

// Looks in SQLite's own schema table, which lists tables, views, indexes and triggers together.
// NOCASE is needed because SQLite compares such names without regard to ASCII case: "SCOTT.Emp"
// and "SCOTT.EMP" are two names in the catalogue but would collide as physical tables.
bool CatalogueStore::physicalNameUsed(const std::string& physical) {
  Stmt s(db_, "SELECT 1 FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE");
  s.bind(1, physical);
  return s.step() == SQLITE_ROW;
}

// Writes the object's row and must run before the inserts that take an id, since the id is made
// here. The caller's row gets its id after success and is left unchanged on an error.
OraError CatalogueStore::insertObject(ObjectRow& row) {
  Stmt s(db_,
         "INSERT INTO \"OCIW32$OBJECTS\"(OWNER, NAME, TYPE, PHYSICAL, CREATED, LAST_DDL) "
         "VALUES(?1, ?2, ?3, ?4, ?5, ?5)");
  s.bind(1, row.owner).bind(2, row.name).bind(3, row.type);
  // An object without rows of its own stores NULL, not empty text, as its physical name.
  if (row.physical.empty()) {
    s.bindNull(4);
  } else {
    s.bind(4, row.physical);
  }
  // Parameter 5 stands twice in the VALUES list, so CREATED and LAST_DDL start out equal.
  s.bind(5, nowDateValue());
  OraError e = runStmt(s);
  // Code 1 is the unique key violation, here the same owner, name and type again. It becomes the
  // error a user expects for a name already taken, and other errors pass through.
  if (e)
    return e.code == 1 ? OraError(kNameInUse) : e;
  // OBJ_ID is an INTEGER PRIMARY KEY and so an alias of the rowid. The value has to be fetched
  // before another insert on this connection replaces it.
  row.id = sqlite3_last_insert_rowid(db_);
  return {};
}

OraError CatalogueStore::touchObject(int64_t id) {
  Stmt s(db_, "UPDATE \"OCIW32$OBJECTS\" SET LAST_DDL = ?2 WHERE OBJ_ID = ?1");
  s.bind(1, id).bind(2, nowDateValue());
  return runStmt(s);
}

// Clears the catalogue rows and leaves the physical table, view or index to the caller.
// Constraints are not covered, because their tables are keyed by CON_ID; dropTableConstraints
// deals with those. A new table keyed by OBJ_ID has to be added to this list, or its rows outlive
// the object.
OraError CatalogueStore::deleteObject(int64_t id) {
  static const char* kTables[] = {"OCIW32$COLUMNS", "OCIW32$SYNONYMS",  "OCIW32$GRANTS",
                                  "OCIW32$SOURCE",  "OCIW32$ARGUMENTS", "OCIW32$IND_COLUMNS",
                                  "OCIW32$INDEXES", "OCIW32$SEQUENCES", "OCIW32$COMMENTS",
                                  "OCIW32$VIEWS",   "OCIW32$TRIGGERS",  "OCIW32$OBJECTS"};
  for (const char* t : kTables) {
    // A table name cannot be a bound parameter, so the statement is built anew for each table. The
    // names come from the fixed list above.
    std::string sql = "DELETE FROM " + quoteIdent(t) + " WHERE OBJ_ID = ?1";
    Stmt s(db_, sql.c_str());
    s.bind(1, id);
    if (OraError e = runStmt(s))
      return e;
  }
  return {};
}

// Numbers the columns from 1 in the order of the vector, so that order becomes COLUMN_ID and the
// order in which columns() returns them. One prepared statement is reset and bound again for each
// column.
OraError CatalogueStore::insertColumns(int64_t id, const std::vector<ColumnDef>& columns) {
  Stmt s(db_,
         "INSERT INTO \"OCIW32$COLUMNS\"(OBJ_ID, COLUMN_ID, NAME, DATA_TYPE, TYPE_CODE, "
         "DATA_LENGTH, PREC, SCALE, NULLABLE, DATA_DEFAULT) "
         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  int64_t n = 0;
  for (const ColumnDef& c : columns) {
    s.reset();
    s.bind(1, id).bind(2, ++n).bind(3, c.name).bindText(4, sql::typeName(c.type.code));
    s.bind(5, static_cast<int64_t>(c.type.code)).bind(6, static_cast<int64_t>(c.type.size));
    s.bind(7, static_cast<int64_t>(c.type.precision));
    s.bind(8, static_cast<int64_t>(c.type.scale));
    s.bindText(9, c.type.nullable ? "Y" : "N");
    // An empty default means no DEFAULT clause and is stored as NULL.
    if (c.defaultText.empty()) {
      s.bindNull(10);
    } else {
      s.bind(10, c.defaultText);
    }
    if (OraError e = runStmt(s))
      return e.code == 1 ? OraError(957) : e;
  }
  return {};
}

// Rebuilds the type from TYPE_CODE and the numeric columns. DATA_TYPE at position 1 is the
// readable name and is passed over, which is why the reads jump from 0 to 2.
std::vector<ColumnDef> CatalogueStore::columns(int64_t id) {
  std::vector<ColumnDef> out;
  Stmt s(db_,
         "SELECT NAME, DATA_TYPE, TYPE_CODE, DATA_LENGTH, PREC, SCALE, NULLABLE, "
         "DATA_DEFAULT FROM \"OCIW32$COLUMNS\" WHERE OBJ_ID = ?1 ORDER BY COLUMN_ID");
  s.bind(1, id);
  while (s.step() == SQLITE_ROW) {
    ColumnDef c;
    c.name = s.text(0);
    c.type.code = static_cast<int16_t>(s.integer(2));
    c.type.size = static_cast<int32_t>(s.integer(3));
    c.type.precision = static_cast<int16_t>(s.integer(4));
    c.type.scale = static_cast<int16_t>(s.integer(5));
    // Any text other than "N" counts as nullable; insertColumns and rebuildEnforcement write "Y"
    // or "N".
    c.type.nullable = s.text(6) != "N";
    c.defaultText = s.text(7);
    out.push_back(std::move(c));
  }
  return out;
}

// Stores the target as plain names and does not look whether it exists, so a synonym may be made
// before its table. DB_LINK is not in the list and stays NULL.
OraError CatalogueStore::insertSynonym(int64_t id, const std::string& tableOwner,
                                       const std::string& tableName) {
  Stmt s(db_,
         "INSERT INTO \"OCIW32$SYNONYMS\"(OBJ_ID, TABLE_OWNER, TABLE_NAME) VALUES(?1, ?2, ?3)");
  s.bind(1, id).bind(2, tableOwner).bind(3, tableName);
  return runStmt(s);
}

// Leaves both outputs untouched when it returns false. It resolves one step: if the target is
// itself a synonym, its names are returned as they stand.
bool CatalogueStore::synonymTarget(int64_t id, std::string& tableOwner, std::string& tableName) {
  Stmt s(db_, "SELECT TABLE_OWNER, TABLE_NAME FROM \"OCIW32$SYNONYMS\" WHERE OBJ_ID = ?1");
  s.bind(1, id);
  if (s.step() != SQLITE_ROW)
    return false;
  tableOwner = s.text(0);
  tableName = s.text(1);
  return true;
}

// Keeps the salt and the iteration count beside the key, since a later check has to derive the key
// with the same two values. Users made under different iteration settings can therefore exist side
// by side.
OraError CatalogueStore::insertUser(const std::string& name, const PasswordHash& hash) {
  Stmt s(db_,
         "INSERT INTO \"OCIW32$USERS\"(NAME, SALT, ITERATIONS, PWHASH, CREATED) "
         "VALUES(?1, ?2, ?3, ?4, ?5)");
  s.bind(1, name).bindBlob(2, hash.salt).bind(3, static_cast<int64_t>(hash.iterations));
  s.bindBlob(4, hash.key).bind(5, nowDateValue());
  OraError e = runStmt(s);
  // NAME is UNIQUE, so code 1 means that the user exists already.
  if (e.code == 1)
    return errorWithDetail(kUserConflict, name);
  return e;
}

bool CatalogueStore::userExists(const std::string& name) {
  Stmt s(db_, "SELECT 1 FROM \"OCIW32$USERS\" WHERE NAME = ?1");
  s.bind(1, name);
  return s.step() == SQLITE_ROW;
}

// Fills hash when the user exists and leaves it as it was when it returns false.
bool CatalogueStore::userHash(const std::string& name, PasswordHash& hash) {
  Stmt s(db_, "SELECT SALT, ITERATIONS, PWHASH FROM \"OCIW32$USERS\" WHERE NAME = ?1");
  s.bind(1, name);
  if (s.step() != SQLITE_ROW)
    return false;
  hash.salt = s.blob(0);
  hash.iterations = static_cast<uint32_t>(s.integer(1));
  hash.key = s.blob(2);
  return true;
}

// Replaces salt, iterations and key in one statement, because a key is of use with its own salt
// and count and with no others. For an unknown name the UPDATE matches no row.
OraError CatalogueStore::updateUserHash(const std::string& name, const PasswordHash& hash) {
  Stmt s(db_,
         "UPDATE \"OCIW32$USERS\" SET SALT = ?2, ITERATIONS = ?3, PWHASH = ?4 WHERE NAME = ?1");
  s.bind(1, name).bindBlob(2, hash.salt).bind(3, static_cast<int64_t>(hash.iterations));
  s.bindBlob(4, hash.key);
  return runStmt(s);
}

// Granting the same privilege again is no error. IGNORE keeps the existing row, so the first
// grantor stays recorded.
OraError CatalogueStore::insertGrant(int64_t id, const std::string& grantee,
                                     const std::string& privilege, const std::string& grantor) {
  Stmt s(db_,
         "INSERT OR IGNORE INTO \"OCIW32$GRANTS\"(OBJ_ID, GRANTEE, PRIVILEGE, GRANTOR) "
         "VALUES(?1, ?2, ?3, ?4)");
  s.bind(1, id).bind(2, grantee).bind(3, privilege).bind(4, grantor);
  return runStmt(s);
}

// Removes the row of exactly this grantee. If PUBLIC holds the privilege too, hasGrant still
// answers true for the user afterwards.
OraError CatalogueStore::deleteGrant(int64_t id, const std::string& grantee,
                                     const std::string& privilege) {
  Stmt s(db_,
         "DELETE FROM \"OCIW32$GRANTS\" WHERE OBJ_ID = ?1 AND GRANTEE = ?2 AND PRIVILEGE = ?3");
  s.bind(1, id).bind(2, grantee).bind(3, privilege);
  return runStmt(s);
}

// Looks at grant rows and nothing else: an owner without a row gets false, so ownership has to be
// tested by the caller.
bool CatalogueStore::hasGrant(int64_t id, const std::string& user, const std::string& privilege) {
  Stmt s(db_,
         "SELECT 1 FROM \"OCIW32$GRANTS\" WHERE OBJ_ID = ?1 AND PRIVILEGE = ?3 "
         "AND (GRANTEE = ?2 OR GRANTEE = 'PUBLIC')");
  s.bind(1, id).bind(2, user).bind(3, privilege);
  return s.step() == SQLITE_ROW;
}

OraError CatalogueStore::insertSource(int64_t id, const std::string& text) {
  Stmt s(db_, "INSERT INTO \"OCIW32$SOURCE\"(OBJ_ID, LINE, TEXT) VALUES(?1, ?2, ?3)");
  int64_t line = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string piece =
        nl == std::string::npos ? text.substr(start) + "\n" : text.substr(start, nl - start + 1);
    // After a last piece without a newline, start is set to the text size, which ends the loop.
    start = nl == std::string::npos ? text.size() : nl + 1;
    s.reset();
    s.bind(1, id).bind(2, ++line).bind(3, piece);
    if (OraError e = runStmt(s))
      return e;
  }
  return {};
}

// Joins the lines in LINE order without adding anything, as each carries its newline. Text stored
// as "A\nB" therefore comes back as "A\nB\n".
std::string CatalogueStore::source(int64_t id) {
  std::string out;
  Stmt s(db_, "SELECT TEXT FROM \"OCIW32$SOURCE\" WHERE OBJ_ID = ?1 ORDER BY LINE");
  s.bind(1, id);
  while (s.step() == SQLITE_ROW)
    out += s.text(0);
  return out;
}

// The rows must differ in (procedureName, overload, sequence), the rest of the primary key. The
// first failure ends the loop with the earlier rows already inserted.
OraError CatalogueStore::insertArguments(int64_t id, const std::vector<ArgumentRow>& args) {
  Stmt s(db_,
         "INSERT INTO \"OCIW32$ARGUMENTS\"(OBJ_ID, PROCEDURE_NAME, OVERLOAD, SEQUENCE, POSITION, "
         "DATA_LEVEL, ARGUMENT_NAME, TYPE_CODE, DEFAULTED, IN_OUT, DATA_LENGTH, DATA_PRECISION, "
         "DATA_SCALE, RADIX) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
  for (const ArgumentRow& a : args) {
    s.reset();
    s.bind(1, id).bind(2, a.procedureName).bind(3, static_cast<int64_t>(a.overload));
    s.bind(4, static_cast<int64_t>(a.sequence)).bind(5, static_cast<int64_t>(a.position));
    s.bind(6, static_cast<int64_t>(a.level)).bind(7, a.name);
    s.bind(8, static_cast<int64_t>(a.typeCode)).bind(9, static_cast<int64_t>(a.defaulted));
    s.bind(10, static_cast<int64_t>(a.mode)).bind(11, static_cast<int64_t>(a.length));
    s.bind(12, static_cast<int64_t>(a.precision)).bind(13, static_cast<int64_t>(a.scale));
    s.bind(14, static_cast<int64_t>(a.radix));
    if (OraError e = runStmt(s))
      return e;
  }
  return {};
}

// Returns the overloads of one procedure one after another, each in sequence order, so a caller
// can split the list where overload changes. The read positions follow the SELECT list and must
// move with it.
std::vector<ArgumentRow> CatalogueStore::arguments(int64_t id, const std::string& procedureName) {
  std::vector<ArgumentRow> out;
  Stmt s(db_,
         "SELECT PROCEDURE_NAME, OVERLOAD, SEQUENCE, POSITION, DATA_LEVEL, ARGUMENT_NAME, "
         "TYPE_CODE, DEFAULTED, IN_OUT, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, RADIX "
         "FROM \"OCIW32$ARGUMENTS\" WHERE OBJ_ID = ?1 AND PROCEDURE_NAME = ?2 "
         "ORDER BY OVERLOAD, SEQUENCE");
  s.bind(1, id).bind(2, procedureName);
  while (s.step() == SQLITE_ROW) {
    ArgumentRow a;
    a.procedureName = s.text(0);
    a.overload = static_cast<int32_t>(s.integer(1));
    a.sequence = static_cast<int32_t>(s.integer(2));
    a.position = static_cast<int32_t>(s.integer(3));
    a.level = static_cast<int32_t>(s.integer(4));
    a.name = s.text(5);
    a.typeCode = static_cast<int16_t>(s.integer(6));
    a.defaulted = s.integer(7) != 0;
    a.mode = static_cast<int32_t>(s.integer(8));
    a.length = static_cast<int32_t>(s.integer(9));
    a.precision = static_cast<int16_t>(s.integer(10));
    a.scale = static_cast<int16_t>(s.integer(11));
    a.radix = static_cast<int32_t>(s.integer(12));
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace ociw32
