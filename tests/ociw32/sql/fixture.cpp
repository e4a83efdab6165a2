/*
 * Builds an Oracle-like catalogue in memory and a SQLite database that matches it, then runs
 * Oracle text against the pair. The catalogue comes first, because the database constructor walks
 * its objects to create the tables and compiles the seed rows against it. A query passes through
 * the parser and the compiler, which look names up in the catalogue and read the session context,
 * and the resulting SQLite text is prepared, bound and stepped. Rows come back as text, chosen by
 * the compiled column type where SQLite's storage class alone would be ambiguous. Errors are
 * returned as strings, while a failure during setup throws.
 */
#include "fixture.h"

#include <stdexcept>

namespace ociw32::sql::testing {
namespace {

// The physical name is one SQLite identifier with a dot inside it, such as "SCOTT.EMP", not a
// schema and a table. It has to be quoted wherever it is put into SQLite text.
CatalogueObject table(const char* owner, const char* name, std::vector<CatalogueColumn> columns,
                      ObjectKind kind = ObjectKind::Table) {
  CatalogueObject o;
  o.owner = owner;
  o.name = name;
  o.kind = kind;
  o.physical = std::string(owner) + "." + name;
  o.columns = std::move(columns);
  return o;
}

// The type arrives by value, so clearing the flag changes just this column's copy.
OraType notNull(OraType t) {
  t.nullable = false;
  return t;
}

// Runs SQLite text directly, without the front end, and is used for the tables and the view. The
// message belongs to SQLite, so it is copied before being freed and before the throw.
void exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "?";
    sqlite3_free(message);
    throw std::runtime_error(text + " in " + sql);
  }
}

}  // namespace

TestCatalogue::TestCatalogue() {
  add(table("SCOTT", "DEPT",
            {{"DEPTNO", notNull(numberType(2, 0))},
             {"DNAME", varchar2Type(14)},
             {"LOC", varchar2Type(13)}}));
  add(table("SCOTT", "EMP",
            {{"EMPNO", notNull(numberType(4, 0))},
             {"ENAME", varchar2Type(10)},
             {"JOB", varchar2Type(9)},
             {"MGR", numberType(4, 0)},
             {"HIREDATE", dateType()},
             {"SAL", numberType(7, 2)},
             {"COMM", numberType(7, 2)},
             {"DEPTNO", numberType(2, 0)}}));
  add(table("SCOTT", "SALGRADE",
            {{"GRADE", numberType()}, {"LOSAL", numberType()}, {"HISAL", numberType()}}));
  // Gives the tests column types that the SCOTT tables lack: CHAR, RAW, LONG, integer and float.
  add(table("SCOTT", "CODES",
            {{"CODE", charType(5)},
             {"NAME", varchar2Type(20)},
             {"DATA", OraType{kTypeRaw, 4, 0, 0, true}},
             {"NOTES", OraType{kTypeLong, 0, 0, 0, true}},
             {"QTY", integerType()},
             {"RATE", floatType()}}));
  add(table("SCOTT", "EMP_V", {{"ENAME", varchar2Type(10)}, {"SAL", numberType(7, 2)}},
            ObjectKind::View));
  add(table("SALES", "ORDERS",
            {{"ORDER_ID", notNull(numberType(9, 0))},
             {"CUSTOMER", varchar2Type(30)},
             {"AMOUNT", numberType(9, 2)}}));
  add(table("SYS", "DUAL", {{"DUMMY", varchar2Type(1)}}));
  add(table("SYS", "ALL_OBJECTS",
            {{"OWNER", notNull(varchar2Type(30))},
             {"OBJECT_NAME", notNull(varchar2Type(30))},
             {"OBJECT_TYPE", varchar2Type(12)}},
            ObjectKind::View));
  add(table(
      "SYS", "PRODUCT_COMPONENT_VERSION",
      {{"PRODUCT", varchar2Type(64)}, {"VERSION", varchar2Type(64)}, {"STATUS", varchar2Type(64)}},
      ObjectKind::View));
  add(table("SYS", "ALL_SOURCE",
            {{"OWNER", notNull(varchar2Type(30))},
             {"NAME", notNull(varchar2Type(30))},
             {"TYPE", varchar2Type(12)},
             {"LINE", notNull(numberType())},
             {"TEXT", varchar2Type(2000)}},
            ObjectKind::View));
  add(table("SYS", "ALL_TAB_COLUMNS",
            {{"OWNER", notNull(varchar2Type(30))},
             {"TABLE_NAME", notNull(varchar2Type(30))},
             {"COLUMN_NAME", notNull(varchar2Type(30))},
             {"DATA_TYPE", varchar2Type(9)}},
            ObjectKind::View));
  add(table("SYS", "ALL_SYNONYMS",
            {{"OWNER", notNull(varchar2Type(30))},
             {"SYNONYM_NAME", notNull(varchar2Type(30))},
             {"TABLE_OWNER", varchar2Type(30)},
             {"TABLE_NAME", notNull(varchar2Type(30))}},
            ObjectKind::View));
  publicSynonyms["DUAL"] = "SYS.DUAL";
  publicSynonyms["ALL_OBJECTS"] = "SYS.ALL_OBJECTS";
  publicSynonyms["ALL_SOURCE"] = "SYS.ALL_SOURCE";
  publicSynonyms["PRODUCT_COMPONENT_VERSION"] = "SYS.PRODUCT_COMPONENT_VERSION";
  // ORDERS belongs to SALES, so SCOTT can reach it without an owner through this public synonym,
  // or as ORD through the private one below.
  publicSynonyms["ORDERS"] = "SALES.ORDERS";
  privateSynonyms["SCOTT.ORD"] = "SALES.ORDERS";
}

// The key is built from owner and name before the assignment moves the object's contents away.
// Adding the same owner and name again replaces the earlier entry.
void TestCatalogue::add(CatalogueObject object) {
  objects[object.owner + "." + object.name] = std::move(object);
}

// An object wins over a private synonym, and a private synonym over a public one. For SCOTT,
// ORDERS misses as SCOTT.ORDERS in the first two maps and is then found as a public synonym for
// SALES.ORDERS. The comparison is exact, so callers must pass names in the stored upper case. When
// the answer is false, out is left untouched.
bool TestCatalogue::findObject(std::string_view user, std::string_view owner, std::string_view name,
                               CatalogueObject& out) {
  std::string key = std::string(owner.empty() ? user : owner) + "." + std::string(name);
  auto found = objects.find(key);
  if (found != objects.end()) {
    out = found->second;
    return true;
  }
  auto syn = privateSynonyms.find(key);
  if (syn != privateSynonyms.end()) {
    // A synonym's target is looked up among the objects alone, so a synonym that names another
    // synonym does not resolve. A missing target ends the search here and does not fall back to a
    // public synonym.
    auto target = objects.find(syn->second);
    if (target == objects.end())
      return false;
    out = target->second;
    return true;
  }
  // Public synonyms apply to unqualified names only: SCOTT.DUAL is not found, while DUAL is.
  if (owner.empty()) {
    auto pub = publicSynonyms.find(std::string(name));
    if (pub != publicSynonyms.end()) {
      auto target = objects.find(pub->second);
      if (target == objects.end())
        return false;
      out = target->second;
      return true;
    }
  }
  return false;
}

TestDatabase::TestDatabase() {
  context.user = "SCOTT";
  context.nlsDateFormat = "DD-MON-YY";
  // A fixed clock makes SYSDATE repeatable and settles the century that YY assumes: 99 is read as
  // 2099. The lambda captures the value by copy because the local is gone once the constructor
  // returns.
  CivilDate now{2026, 12, 22, 10, 30, 0};
  int64_t fixed = dateValue(now);
  context.clock = [fixed] { return fixed; };
  sqlite3_open(":memory:", &db);
  // Registered before any table, row or view is made, so that the text run below can call these
  // functions.
  registerFunctions(db, &context);
  for (const auto& [key, object] : catalogue.objects) {
    if (key == "SCOTT.EMP_V")
      continue;  // a real view, made below
    // Catalogue entries marked as views, such as ALL_OBJECTS, become ordinary empty tables here;
    // EMP_V is the exception.
    std::string sql = "CREATE TABLE " + quoteIdentifier(object.physical) + " (";
    for (size_t i = 0; i < object.columns.size(); ++i) {
      if (i)
        sql += ", ";
      sql += quoteIdentifier(object.columns[i].name) + " " +
             physicalDeclaration(object.columns[i].type);
      if (!object.columns[i].type.nullable)
        sql += " NOT NULL";
    }
    exec(db, sql + ")");
  }
  // Seeding goes through the front end, so a break in INSERT or TO_DATE stops every test at setup.
  // Tests rely on the contents and on the order: six employees with KING fifth, none in department
  // 40, and a commission for ALLEN alone.
  const char* rows[] = {
      "INSERT INTO SYS.DUAL VALUES ('X')",
      "INSERT INTO DEPT VALUES (10, 'ACCOUNTING', 'NEW YORK')",
      "INSERT INTO DEPT VALUES (20, 'RESEARCH', 'DALLAS')",
      "INSERT INTO DEPT VALUES (30, 'SALES', 'CHICAGO')",
      "INSERT INTO DEPT VALUES (40, 'OPERATIONS', 'BOSTON')",
      "INSERT INTO EMP VALUES (7369, 'SMITH', 'CLERK', 7902, TO_DATE('17-12-1980', 'DD-MM-YYYY'), "
      "800, NULL, 20)",
      "INSERT INTO EMP VALUES (7499, 'ALLEN', 'SALESMAN', 7698, TO_DATE('20-02-1981', "
      "'DD-MM-YYYY'), 1600, 300, 30)",
      "INSERT INTO EMP VALUES (7566, 'JONES', 'MANAGER', 7839, TO_DATE('02-04-1981', "
      "'DD-MM-YYYY'), 2975, NULL, 20)",
      "INSERT INTO EMP VALUES (7698, 'BLAKE', 'MANAGER', 7839, TO_DATE('01-05-1981', "
      "'DD-MM-YYYY'), 2850, NULL, 30)",
      "INSERT INTO EMP VALUES (7839, 'KING', 'PRESIDENT', NULL, TO_DATE('17-11-1981', "
      "'DD-MM-YYYY'), 5000, NULL, 10)",
      "INSERT INTO EMP VALUES (7902, 'FORD', 'ANALYST', 7566, TO_DATE('03-12-1981', 'DD-MM-YYYY'), "
      "3000, NULL, 20)",
      "INSERT INTO SALGRADE VALUES (1, 700, 1200)",
      "INSERT INTO SALGRADE VALUES (2, 1201, 1400)",
      "INSERT INTO SALGRADE VALUES (3, 1401, 2000)",
      "INSERT INTO SALGRADE VALUES (4, 2001, 3000)",
      "INSERT INTO SALGRADE VALUES (5, 3001, 9999)",
      "INSERT INTO ORDERS VALUES (1, 'ACME', 99.5)",
  };
  for (const char* r : rows) {
    std::string error = run(r);
    if (!error.empty())
      throw std::runtime_error(error + " in " + r);
  }
  CompiledStatement view;
  // The view body is Oracle text compiled to SQLite text. The view's quoted name must equal the
  // physical name that the catalogue gives EMP_V, since compiled queries refer to that.
  SqlError e = compileQuery("SELECT ENAME, SAL FROM EMP", catalogue, context, {}, view);
  if (e)
    throw std::runtime_error(e.text);
  exec(db, "CREATE VIEW \"SCOTT.EMP_V\" AS " + view.sqliteText);
}

TestDatabase::~TestDatabase() {
  sqlite3_close(db);
}

// Parser and compiler errors come back as their own text, while a statement SQLite refuses to
// prepare is marked with "sqlite: " and shown in full. If a step fails, the rows read before it
// stay in the output.
std::string TestDatabase::query(const std::string& oracle,
                                std::vector<std::vector<std::string>>& rows,
                                const std::vector<std::string>& binds) {
  rows.clear();
  Statement st;
  if (SqlError e = parseStatement(oracle, st))
    return e.text;
  CompiledStatement c;
  if (SqlError e = compileStatement(st, catalogue, context, {}, c))
    return e.text;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, c.sqliteText.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    return std::string("sqlite: ") + sqlite3_errmsg(db) + " in " + c.sqliteText;
  // SQLite numbers parameters from 1. An empty string is bound as NULL, as Oracle treats it, and
  // other values are bound as text, so number and date conversion is left to the compiled
  // statement. Surplus values are ignored, and a parameter without a value stays unbound, which
  // SQLite reads as NULL.
  for (size_t i = 0; i < c.parameters.size() && i < binds.size(); ++i) {
    if (binds[i].empty())
      sqlite3_bind_null(stmt, static_cast<int>(i + 1));
    else
      sqlite3_bind_text(stmt, static_cast<int>(i + 1), binds[i].c_str(), -1, SQLITE_TRANSIENT);
  }
  std::string error;
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE)
      break;
    if (rc != SQLITE_ROW) {
      SqlError e;
      // An error raised inside a running statement arrives as SQLite message text. If that text
      // can be turned back into an Oracle error, the Oracle wording is returned.
      error = errorFromMessage(sqlite3_errmsg(db), e)
                  ? e.text
                  : std::string("sqlite: ") + sqlite3_errmsg(db);
      break;
    }
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      int type = sqlite3_column_type(stmt, i);
      char buf[256];
      // The order of these branches matters. A date is stored as an integer and would print as a
      // bare number, and a wide NUMBER is stored as a BLOB and would print as hex, so the compiled
      // type is tested before the plain storage classes.
      if (type == SQLITE_NULL) {
        row.push_back("NULL");
      } else if (static_cast<size_t>(i) < c.columns.size() &&
                 c.columns[static_cast<size_t>(i)].type.code == kTypeDate) {
        formatDate(sqlite3_column_int64(stmt, i), context.nlsDateFormat, buf, sizeof buf);
        row.push_back(buf);
      } else if (type == SQLITE_BLOB && static_cast<size_t>(i) < c.columns.size() &&
                 c.columns[static_cast<size_t>(i)].type.code == kTypeNumber) {
        // A NUMBER of more than 15 digits: its text form.
        row.push_back(std::string(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                  static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
      } else if (type == SQLITE_INTEGER) {
        formatInteger(sqlite3_column_int64(stmt, i), buf, sizeof buf);
        row.push_back(buf);
      } else if (type == SQLITE_FLOAT) {
        formatNumber(sqlite3_column_double(stmt, i), buf, sizeof buf);
        row.push_back(buf);
      } else if (type == SQLITE_BLOB) {
        std::string hex;
        const unsigned char* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
        for (int k = 0; k < sqlite3_column_bytes(stmt, i); ++k) {
          static const char kHex[] = "0123456789ABCDEF";
          hex += kHex[p[k] >> 4];
          hex += kHex[p[k] & 15];
        }
        row.push_back("0x" + hex);
      } else {
        row.push_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
      }
    }
    rows.push_back(std::move(row));
  }
  // Reached after the last row and after a failed step alike. The connection cannot be closed in
  // the destructor while a statement is still open.
  sqlite3_finalize(stmt);
  return error;
}

// The statement is still stepped to its end, so DML takes full effect; just the rows are dropped.
std::string TestDatabase::run(const std::string& oracle, const std::vector<std::string>& binds) {
  std::vector<std::vector<std::string>> rows;
  return query(oracle, rows, binds);
}

}  // namespace ociw32::sql::testing
