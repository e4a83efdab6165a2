// Malformed, deeply nested and huge statement texts: always an Oracle error or a statement
// SQLite accepts, never a crash.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "fixture.h"

namespace ociw32::sql::testing {
namespace {

// Parses and compiles; when that succeeds the SQLite text must prepare.
void expectErrorOrValidSql(TestDatabase& db, const std::string& text) {
  // A text passes in one of three ways: the parser refuses it, the compiler refuses it, or the
  // generated text prepares in SQLite. Statements of other kinds stop after parsing, since only
  // these four are compiled here.
  Statement st;
  SqlError e = parseStatement(text, st);
  if (e) {
    // With a start position of 0, rfind can match only at index 0, so this tests the prefix and
    // does not search the whole message. A failed ASSERT leaves this helper but not the test that
    // called it.
    ASSERT_EQ(e.text.rfind("ORA-", 0), 0u) << text;
    return;
  }
  if (st.kind != StatementKind::Select && st.kind != StatementKind::Insert &&
      st.kind != StatementKind::Update && st.kind != StatementKind::Delete)
    return;
  CompiledStatement c;
  e = compileStatement(st, db.catalogue, db.context, {}, c);
  if (e) {
    ASSERT_EQ(e.text.rfind("ORA-", 0), 0u) << text;
    return;
  }
  // Stays null when the prepare fails, and sqlite3_finalize accepts null, so one cleanup call
  // serves both outcomes. The check between them is an EXPECT so that the cleanup is still
  // reached. The statement is prepared but never stepped.
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db.db, c.sqliteText.c_str(), -1, &stmt, nullptr);
  EXPECT_EQ(rc, SQLITE_OK) << text << "\n-> " << c.sqliteText << "\n" << sqlite3_errmsg(db.db);
  sqlite3_finalize(stmt);
}

TEST(BadInput, DeepNestingIsRefusedWithAnError) {
  TestDatabase db;
  for (const char* open : {"(", "NOT ", "-", "UPPER(", "(SELECT 1 FROM dual WHERE 1 IN "}) {
    std::string text = "SELECT ";
    // A parser that recursed once per opener without a bound would run out of stack here, so the
    // depth has to be counted and refused.
    for (int i = 0; i < 100000; ++i)
      text += open;
    text += "1";
    Statement st;
    SqlError e = parseStatement(text, st);
    EXPECT_TRUE(e) << open;
    EXPECT_EQ(e.text.rfind("ORA-", 0), 0u);
  }
  // Nesting within the bound still works.
  std::string text = "SELECT ";
  for (int i = 0; i < 50; ++i)
    text += "(";
  text += "1";
  for (int i = 0; i < 50; ++i)
    text += ")";
  text += " FROM dual";
  expectErrorOrValidSql(db, text);
}

TEST(BadInput, LongConditionChainsNeedNoDeepNesting) {
  // A selection on hundreds of values, as the query builder writes it, and a long concatenation.
  TestDatabase db;
  std::string sql = "SELECT ename FROM emp WHERE (";
  // Covers empno 7000 to 9999. The whole OR chain sits in one pair of parentheses because AND
  // binds tighter: without them the name conditions below would apply to the last comparison
  // alone.
  for (int i = 0; i < 3000; ++i)
    sql += (i ? " OR " : "") + std::string("empno = ") + std::to_string(7000 + i);
  sql += ")";
  for (int i = 0; i < 1500; ++i)
    sql += " AND ename <> 'X" + std::to_string(i) + "'";
  std::vector<std::vector<std::string>> rows;
  // query answers the error text, so an empty string means success.
  EXPECT_EQ(db.query(sql, rows), "");
  EXPECT_EQ(rows.size(), 6u);
  std::string concat = "SELECT ename";
  for (int i = 0; i < 2000; ++i)
    concat += " || 'x'";
  concat += " FROM emp WHERE empno = 7839";
  // The same rows vector still holds six rows from the query before, so the size check below also
  // needs query to replace the old content.
  EXPECT_EQ(db.query(concat, rows), "");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].size(), 4u + 2000u);
}

TEST(BadInput, HugeStatementsAndLiterals) {
  TestDatabase db;
  // The list starts with 1 and the loop adds 0 to 19999, so it has 20001 items with 1 in it twice.
  std::string longList = "SELECT ename FROM emp WHERE empno IN (1";
  for (int i = 0; i < 20000; ++i)
    longList += ", " + std::to_string(i);
  longList += ")";
  expectErrorOrValidSql(db, longList);
  std::string longLiteral = "SELECT '" + std::string(1000000, 'x') + "' FROM dual";
  expectErrorOrValidSql(db, longLiteral);
  std::string longName = "SELECT " + std::string(100000, 'A') + " FROM dual";
  expectErrorOrValidSql(db, longName);
  expectErrorOrValidSql(db, std::string(200000, ';'));
  expectErrorOrValidSql(
      db, std::string("SELECT 1 FROM dual WHERE 'a' LIKE '") + std::string(5000, '%') + "b'");
  // The explicit length of 10 carries the text past its leading NUL; built from the pointer alone
  // the string would be empty.
  expectErrorOrValidSql(db, std::string("\0\xff\x01 SELECT", 10));
  expectErrorOrValidSql(db, "SELECT 1e999999 FROM dual");
  Statement nul;
  EXPECT_EQ(parseStatement(std::string("SELECT 'a\0b' FROM dual", 23), nul).code, 911);
  expectErrorOrValidSql(db, "SELECT 99999999999999999999999999999999999999999 FROM dual");
}

TEST(BadInput, NamesAndLiteralsNeverEscapeTheirQuotes) {
  TestDatabase db;
  // A quoted name or a literal full of quotes stays one name or literal in the SQLite text.
  std::vector<std::vector<std::string>> rows;
  EXPECT_EQ(db.query("SELECT 'x'' OR ''1''=''1' FROM dual", rows), "");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "x' OR '1'='1");
  Statement st;
  // The doubled quote makes this the single name A"B. Parsing succeeds, and the name is refused
  // only at compile time, as a column that does not exist.
  EXPECT_FALSE(parseStatement("SELECT \"A\"\"B\" FROM dual", st));
  CompiledStatement c;
  EXPECT_EQ(compileStatement(st, db.catalogue, db.context, {}, c).text,
            "ORA-00904: invalid column name");
  EXPECT_EQ(quoteIdentifier("a\"; DROP TABLE x; --"), "\"a\"\"; DROP TABLE x; --\"");
}

// Mutations of the statement cases: cut, doubled, dropped and replaced characters.
TEST(BadInput, MutatedStatementsGiveErrorsOrValidSql) {
  TestDatabase db;
  std::ifstream in(SQL_CASES_FILE);
  std::vector<std::string> seeds;
  std::string line;
  // The first statement has no marker before it. After that "----" ends a statement and "===="
  // starts the next, and lines in between are skipped. Each statement line becomes a seed of its
  // own, so a statement of several lines yields fragments.
  bool inStatement = true;
  while (std::getline(in, line)) {
    if (line == "----") {
      inStatement = false;
    } else if (line == "====") {
      inStatement = true;
    } else if (inStatement && !line.empty() && line[0] != '#') {
      seeds.push_back(line);
    }
  }
  // Must be fatal: without seeds the loop below would take a remainder by zero.
  ASSERT_FALSE(seeds.empty());
  // The fixed seed, with plain remainders in place of library distributions, gives the same
  // mutations on each run, so a failure can be repeated.
  std::mt19937 random(20261222);
  const char kChars[] = "()+-*/|,.;:'\"=<>!^% aZ09_(+)";
  for (int round = 0; round < 6000; ++round) {
    std::string s = seeds[random() % seeds.size()];
    int edits = 1 + static_cast<int>(random() % 3);
    // A cut at position 0 empties the string, and the next edit would then take a remainder by its
    // zero length.
    for (int k = 0; k < edits && !s.empty(); ++k) {
      size_t at = random() % s.size();
      switch (random() % 4) {
        case 0:
          s.resize(at);
          break;
        case 1:
          // The subtraction leaves out the terminating NUL of kChars.
          s.insert(at, 1, kChars[random() % (sizeof kChars - 1)]);
          break;
        case 2:
          s.erase(at, 1 + random() % 5);
          break;
        default:
          s.insert(at, s.substr(at, random() % 20));
          break;
      }
    }
    expectErrorOrValidSql(db, s);
    // An ASSERT that fails inside the helper returns from the helper only, so the test has to look
    // for it here to stop.
    if (::testing::Test::HasFatalFailure())
      return;
  }
}

}  // namespace
}  // namespace ociw32::sql::testing
