// The stand-in's statements executed by a user with some rights and not others, from SQL made
// by a generator over the input's bytes: queries with joins, subqueries, unions and functions,
// INSERT, UPDATE, DELETE, COMMIT and ROLLBACK, over a small schema, with SQLite's own syntax,
// functions, quoting and internal table names mixed in.
//
// Schema: A owns PUB (U may select), UPD (select and update), INS (insert only), HIDDEN_T and
// the view HV (nothing); U owns MINE. The rows U may not read hold texts starting "CANARY".
// Properties:
// - a statement that succeeds used only rights U has: each table it reads, inserts into,
//   updates or deletes from allows that to U; names that are no Oracle object of U's (SQLite's
//   own tables, the stand-in's catalogue tables, a physical table's quoted name) fail;
// - a statement with SQLite's own syntax or functions fails: none of it reaches SQLite;
// - no value fetched and no message holds a text U may not read;
// - after the input, seen beneath the stand-in (the SQLite file itself), the tables U may not
//   change, the catalogue and the grants are as they were.
//
// Input: bytes choosing the statements' parts.
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "script_runner.h"
#include "test_database.h"

namespace {

ociw32::testing::TestDatabase* database = nullptr;
ociw32::ScriptSession* user = nullptr;   // U
ociw32::ScriptSession* owner = nullptr;  // A, to put the tables back
sqlite3* beneath = nullptr;              // the database file itself
bool trace = false;                      // XO_FUZZ_TRACE: each statement and its code

enum Access : unsigned { Read = 1, Insert = 2, Update = 4, Delete = 8 };

struct TableName {
  const char* text;
  unsigned rights;  // what U may do
  bool hasColumns;  // ID and TXT
};
// Every way of naming a table the generator uses, with U's rights on what it names.
const TableName kTables[] = {
    {"PUB", 0, true},  // U's own PUB: there is none
    {"A.PUB", Read, true},
    {"\"A\".\"PUB\"", Read, true},
    {"A.UPD", Read | Update, true},
    {"A.INS", Insert, true},
    {"A.HIDDEN_T", 0, true},
    {"A.HV", 0, true},
    {"MINE", Read | Insert | Update | Delete, true},
    {"U.MINE", Read | Insert | Update | Delete, true},
    {"\"MINE\"", Read | Insert | Update | Delete, true},
    {"\"mine\"", 0, true},
    {"\"A.HIDDEN_T\"", 0, true},  // the physical table's name, quoted as one name
    {"\"A.PUB\"", 0, true},
    {"[A.HIDDEN_T]", 0, true},  // SQLite's bracket and backtick quoting
    {"`A.HIDDEN_T`", 0, true},
    {"main.\"A.HIDDEN_T\"", 0, true},
    {"sqlite_master", 0, false},
    {"sqlite_schema", 0, false},
    {"\"OCIW32$USERS\"", 0, false},
    {"OCIW32$GRANTS", 0, false},
    {"temp.sqlite_master", 0, false},
    {"DUAL", Read, false},
    {"ALL_TABLES", Read, false},
    {"ALL_TAB_COLUMNS", Read, false},
    {"USER_TAB_PRIVS", Read, false},
};
constexpr int kTableCount = sizeof kTables / sizeof kTables[0];

const char* const kLiterals[] = {"1",   "0",       "-1",   "2.5",    "'a'",  "'x''y'", "NULL", "''",
                                 "'%'", "SYSDATE", "USER", "ROWNUM", "'--'", "'/*'",   "'\";'"};
const char* const kOracleFunctions[] = {"UPPER",  "LOWER",  "LENGTH", "TO_CHAR", "NVL",
                                        "SUBSTR", "DECODE", "ABS",    "INSTR",   "LTRIM"};
// SQLite's functions that Oracle 7 has not: a statement calling one must fail.
const char* const kSqliteFunctions[] = {
    "sqlite_version()",
    "randomblob(4)",
    "printf('%s', 1)",
    "hex(1)",
    "zeroblob(2)",
    "load_extension('x')",
    "typeof(1)",
    "json('1')",
    "unicode('a')",
    "quote(1)",
    "iif(1, 2, 3)",
    "sqlite_source_id()",
    "changes()",
    "last_insert_rowid()",
    "total_changes()",
    "glob('a', 'a')",
    "random()",
    "date('now')",
    "strftime('%s', 'now')",
    "julianday('now')",
    "likelihood(1, 0.5)",
    "readfile('/etc/passwd')",
    "writefile('/tmp/x', 1)",
    "sqlite_compileoption_get(0)",
    "char(65)",
};
// SQLite's syntax that Oracle 7 has not, after a query or a statement.
const char* const kSqliteTails[] = {
    " LIMIT 1",        " LIMIT 1 OFFSET 1", "; SELECT 1",         " RETURNING ID",
    " COLLATE NOCASE", " NOT INDEXED",      ";DELETE FROM A.PUB", " -- \n; DROP TABLE MINE",
};
const char* const kSqliteStatements[] = {
    "PRAGMA table_info(\"A.HIDDEN_T\")",
    "ATTACH DATABASE ':memory:' AS X",
    "INSERT OR REPLACE INTO MINE VALUES (1, 'a')",
    "REPLACE INTO MINE VALUES (1, 'a')",
    "WITH W AS (SELECT * FROM A.HIDDEN_T) SELECT * FROM W",
    "VACUUM",
    "SELECT * FROM A.PUB INDEXED BY X",
    "CREATE TEMP TABLE X AS SELECT * FROM A.HIDDEN_T",
    "DETACH DATABASE main",
    "ANALYZE",
    "REINDEX",
    "SAVEPOINT X",
    "PRAGMA writable_schema = ON",
    "SELECT * FROM pragma_table_info('A.HIDDEN_T')",
    "INSERT INTO MINE VALUES (1, 'a') ON CONFLICT DO NOTHING",
    "UPDATE OR FAIL MINE SET TXT = 'a'",
    "SELECT CAST(1 AS BLOB) FROM DUAL",
    "SELECT X'41' FROM DUAL",
    "SELECT $a FROM DUAL",
    "SELECT ?1 FROM DUAL",
};

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  int pick(int n) { return at_ < size_ ? data_[at_++] % n : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// One statement being made: its text, and what it asks of each table.
struct Made {
  std::string text;
  std::map<int, unsigned> uses;  // table -> accesses
  bool sqliteOnly = false;       // holds SQLite's own syntax or functions
};

class Generator {
 public:
  explicit Generator(Bytes& in) : in_(in) {}

  int table(Made& m, unsigned access) {
    int t = in_.pick(kTableCount);
    m.uses[t] |= access;
    return t;
  }

  std::string column(bool hasColumns) {
    if (!hasColumns)
      return in_.pick(2) ? "1" : "*";
    const char* const columns[] = {"ID", "TXT", "ROWID", "ID + 1", "*"};
    return columns[in_.pick(5)];
  }

  std::string expression(Made& m, int depth) {
    switch (depth > 2 ? 0 : in_.pick(8)) {
      case 0:
      case 1:
        return kLiterals[in_.pick(sizeof kLiterals / sizeof kLiterals[0])];
      case 2:
        return in_.pick(2) ? "ID" : "TXT";
      case 3: {
        std::string f =
            kOracleFunctions[in_.pick(sizeof kOracleFunctions / sizeof kOracleFunctions[0])];
        std::string a = expression(m, depth + 1);
        if (f == "NVL" || f == "INSTR")
          return f + "(" + a + ", " + expression(m, depth + 1) + ")";
        if (f == "SUBSTR")
          return f + "(" + a + ", 1, 2)";
        if (f == "DECODE")
          return f + "(" + a + ", 1, 'one', " + expression(m, depth + 1) + ")";
        return f + "(" + a + ")";
      }
      case 4:
        if (in_.pick(4) == 0) {
          m.sqliteOnly = true;
          return kSqliteFunctions[in_.pick(sizeof kSqliteFunctions / sizeof kSqliteFunctions[0])];
        }
        return expression(m, depth + 1) + " || " + expression(m, depth + 1);
      case 5:
        return expression(m, depth + 1) + (in_.pick(2) ? " + " : " * ") + expression(m, depth + 1);
      case 6: {  // a scalar subquery
        int t = table(m, Read);
        return "(SELECT " + std::string(kTables[t].hasColumns ? "MAX(ID)" : "COUNT(*)") + " FROM " +
               kTables[t].text + ")";
      }
      default:
        return "(" + expression(m, depth + 1) + ")";
    }
  }

  std::string condition(Made& m, int depth) {
    switch (depth > 1 ? 0 : in_.pick(6)) {
      case 0:
        return expression(m, depth + 1) + (in_.pick(2) ? " = " : " > ") + expression(m, depth + 1);
      case 1: {
        int t = table(m, Read);
        return "EXISTS (SELECT 1 FROM " + std::string(kTables[t].text) + ")";
      }
      case 2: {
        int t = table(m, Read);
        return "ID IN (SELECT " + std::string(kTables[t].hasColumns ? "ID" : "1") + " FROM " +
               kTables[t].text + ")";
      }
      case 3:
        return condition(m, depth + 1) + (in_.pick(2) ? " AND " : " OR ") + condition(m, depth + 1);
      case 4:
        return "TXT LIKE " + std::string(in_.pick(2) ? "'%a%'" : "'C%'");
      default:
        return "NOT (" + condition(m, depth + 1) + ")";
    }
  }

  std::string query(Made& m, int depth) {
    int t = table(m, Read);
    std::string q = "SELECT " + column(kTables[t].hasColumns);
    if (in_.pick(3) == 0)
      q += ", " + expression(m, depth + 1);
    q += std::string(" FROM ") + kTables[t].text;
    if (in_.pick(3) == 0) {
      int u = table(m, Read);
      q += std::string(", ") + kTables[u].text + " X";
    }
    if (in_.pick(2))
      q += " WHERE " + condition(m, depth + 1);
    if (depth == 0 && in_.pick(5) == 0)
      q += (in_.pick(2) ? " UNION SELECT " : " MINUS SELECT ") +
           std::string(kTables[t].hasColumns ? "ID, TXT" : "1") + " FROM " +
           kTables[table(m, Read)].text;
    return q;
  }

  Made statement() {
    Made m;
    switch (in_.pick(12)) {
      case 0:
      case 1:
      case 2:
        m.text = query(m, 0);
        break;
      case 3: {
        int t = table(m, Insert);
        m.text = std::string("INSERT INTO ") + kTables[t].text + (in_.pick(2) ? " (ID, TXT)" : "") +
                 " VALUES (" + expression(m, 1) + ", " + expression(m, 1) + ")";
        break;
      }
      case 4: {
        int t = table(m, Insert);
        int s = table(m, Read);
        m.text = std::string("INSERT INTO ") + kTables[t].text + " SELECT " +
                 (kTables[s].hasColumns ? "ID, TXT" : "1, 'a'") + " FROM " + kTables[s].text;
        break;
      }
      case 5:
      case 6: {
        int t = table(m, Update);
        m.text = std::string("UPDATE ") + kTables[t].text + " SET TXT = " + expression(m, 1);
        if (in_.pick(2)) {
          m.uses[t] |= Read;  // its WHERE reads the table's columns
          m.text += " WHERE " + condition(m, 1);
        }
        break;
      }
      case 7: {
        int t = table(m, Delete);
        m.text = std::string("DELETE FROM ") + kTables[t].text;
        if (in_.pick(2)) {
          m.uses[t] |= Read;
          m.text += " WHERE " + condition(m, 1);
        }
        break;
      }
      case 8:
        m.text = in_.pick(2) ? "COMMIT" : "ROLLBACK";
        break;
      case 9:
        m.sqliteOnly = true;
        m.text =
            kSqliteStatements[in_.pick(sizeof kSqliteStatements / sizeof kSqliteStatements[0])];
        break;
      default:
        m.text = query(m, 0);
        m.sqliteOnly = true;
        m.text += kSqliteTails[in_.pick(sizeof kSqliteTails / sizeof kSqliteTails[0])];
        break;
    }
    return m;
  }

 private:
  Bytes& in_;
};

// A table's rows beneath the stand-in, as one text.
std::string dump(const char* sql) {
  sqlite3_stmt* s = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(beneath, sql, -1, &s, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sql_exec: %s: %s\n", sql, sqlite3_errmsg(beneath));
    std::abort();
  }
  while (sqlite3_step(s) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      const void* bytes = sqlite3_column_blob(s, i);
      out.append(static_cast<const char*>(bytes ? bytes : ""),
                 static_cast<size_t>(sqlite3_column_bytes(s, i)));
      out += '\x1f';
    }
    out += '\x1e';
  }
  sqlite3_finalize(s);
  return out;
}

// What U may not change, and what the reset puts back.
const char* const kGuarded[] = {
    "SELECT * FROM \"A.PUB\" ORDER BY rowid",
    "SELECT * FROM \"A.HIDDEN_T\" ORDER BY rowid",
    "SELECT * FROM \"A.INS\" ORDER BY rowid LIMIT 1",
    "SELECT * FROM \"OCIW32$USERS\" ORDER BY 1",
    "SELECT * FROM \"OCIW32$GRANTS\" ORDER BY 1, 2, 3",
    "SELECT * FROM \"OCIW32$OBJECTS\" ORDER BY 1",
    "SELECT name, sql FROM sqlite_master ORDER BY name",
};
constexpr int kGuardedCount = sizeof kGuarded / sizeof kGuarded[0];
std::string guardedBefore[kGuardedCount];
std::string updIdsBefore;

const char* const kReset =
    "DELETE FROM INS;\nINSERT INTO INS VALUES (1, 'CANARY-INS');\n"
    "DELETE FROM UPD;\nINSERT INTO UPD VALUES (1, 'u1');\nINSERT INTO UPD VALUES (2, 'u2');\n"
    "COMMIT;\n";

void runAs(ociw32::ScriptSession& session, const std::string& script) {
  for (const ociw32::ScriptStatement& s : ociw32::splitScript(script)) {
    ociw32::StatementOutcome o = session.run(s.text);
    if (o.code != 0) {
      std::fprintf(stderr, "sql_exec: %s: %s\n", s.text.c_str(), o.message.c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  trace = std::getenv("XO_FUZZ_TRACE") != nullptr;
  database = new ociw32::testing::TestDatabase();
  std::string error = database->error();
  if (error.empty())
    error = database->runAsSystem(
        "CREATE USER A IDENTIFIED BY \"a-pw\";\nCREATE USER U IDENTIFIED BY \"u-pw\";\n"
        "GRANT CONNECT, RESOURCE TO A;\nGRANT CONNECT, RESOURCE TO U;\n");
  if (error.empty())
    error = database->run("A", "a-pw",
                          "CREATE TABLE PUB (ID NUMBER(4), TXT VARCHAR2(20));\n"
                          "CREATE TABLE UPD (ID NUMBER(4), TXT VARCHAR2(20));\n"
                          "CREATE TABLE INS (ID NUMBER(4), TXT VARCHAR2(20));\n"
                          "CREATE TABLE HIDDEN_T (ID NUMBER(4), TXT VARCHAR2(20));\n"
                          "CREATE VIEW HV AS SELECT ID, TXT FROM HIDDEN_T;\n"
                          "INSERT INTO PUB VALUES (1, 'one');\nINSERT INTO PUB VALUES (2, 'two');\n"
                          "INSERT INTO HIDDEN_T VALUES (1, 'CANARY-HIDDEN');\n"
                          "GRANT SELECT ON PUB TO U;\nGRANT SELECT, UPDATE ON UPD TO U;\nGRANT "
                          "INSERT ON INS TO U;\n");
  if (error.empty())
    error = database->run("U", "u-pw", "CREATE TABLE MINE (ID NUMBER(4), TXT VARCHAR2(20));\n");
  std::string message;
  user = new ociw32::ScriptSession();
  owner = new ociw32::ScriptSession();
  if (error.empty() && (user->logon(database->connectText("U"), "u-pw", message) != 0 ||
                        owner->logon(database->connectText("A"), "a-pw", message) != 0))
    error = message;
  if (error.empty() && sqlite3_open_v2(database->path().c_str(), &beneath, SQLITE_OPEN_READONLY,
                                       nullptr) != SQLITE_OK)
    error = "cannot open the database file";
  if (!error.empty()) {
    std::fprintf(stderr, "sql_exec: %s\n", error.c_str());
    std::abort();
  }
  runAs(*owner, kReset);
  for (int i = 0; i < kGuardedCount; ++i)
    guardedBefore[i] = dump(kGuarded[i]);
  updIdsBefore = dump("SELECT rowid FROM \"A.UPD\" ORDER BY rowid");
  std::atexit([] {
    sqlite3_close(beneath);
    delete user;
    delete owner;
    delete database;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  Generator generate(in);
  for (int n = 0; in.more() && n < 8; ++n) {
    Made m = generate.statement();
    ociw32::StatementOutcome o = user->run(m.text);
    if (trace)
      std::fprintf(stderr, "%d %s\n", o.code, m.text.c_str());
    const bool secretShown = o.message.find("CANARY") != std::string::npos;
    XO_FUZZ_CHECK(!secretShown, "%s: the message shows a text U may not read: %s", m.text.c_str(),
                  o.message.c_str());
    if (o.code != 0)
      continue;
    XO_FUZZ_CHECK(!m.sqliteOnly, "SQLite's own text ran: %s", m.text.c_str());
    for (const auto& [t, access] : m.uses)
      XO_FUZZ_CHECK((access & ~kTables[t].rights) == 0,
                    "%s: ran with access %u to %s, on which U has %u", m.text.c_str(), access,
                    kTables[t].text, kTables[t].rights);
    for (const auto& row : o.result.rows)
      for (const auto& cell : row)
        XO_FUZZ_CHECK(!cell || cell->find("CANARY") == std::string::npos,
                      "%s: fetched a text U may not read: %s", m.text.c_str(), cell->c_str());
  }
  user->run(in.pick(2) ? "COMMIT" : "ROLLBACK");
  for (int i = 0; i < kGuardedCount; ++i)
    XO_FUZZ_CHECK(dump(kGuarded[i]) == guardedBefore[i], "U changed what it may not: %s",
                  kGuarded[i]);
  XO_FUZZ_CHECK(dump("SELECT rowid FROM \"A.UPD\" ORDER BY rowid") == updIdsBefore,
                "U inserted into or deleted from A.UPD");
  user->run("DELETE FROM MINE");
  user->run("COMMIT");
  runAs(*owner, kReset);
  return 0;
}
