// Queries and DML compiled by the front end and run on an in-memory SQLite database: the rows
// show the Oracle semantics the emitted text must keep.
#include <gtest/gtest.h>

#include "fixture.h"

namespace ociw32::sql::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// GoogleTest builds a new fixture object for each test, so each one starts from a freshly seeded
// database. Inserts, deletes and date format changes made in one test do not reach the next.
class QueryRows : public ::testing::Test {
 protected:
  TestDatabase db;

  // An error is recorded as a test failure but does not stop the test, so the caller may receive
  // an empty or partial result. Callers that index into it check the size first where a short
  // result is possible.
  Rows rows(const std::string& sql, const std::vector<std::string>& binds = {}) {
    Rows r;
    std::string error = db.query(sql, r, binds);
    EXPECT_EQ(error, "") << sql;
    return r;
  }
  // Checks the shape before indexing, so a query with no row, several rows or several columns is
  // reported with its text instead of reading out of bounds.
  std::string one(const std::string& sql, const std::vector<std::string>& binds = {}) {
    Rows r = rows(sql, binds);
    if (r.size() != 1 || r[0].size() != 1) {
      ADD_FAILURE() << "expected one value from " << sql;
      return "";
    }
    return r[0][0];
  }
  std::string error(const std::string& sql, const std::vector<std::string>& binds = {}) {
    Rows r;
    return db.query(sql, r, binds);
  }
};

// Six employees match a department and department 40 matches none, which makes seven rows. It
// sorts last by number in the first query and second by name, after ACCOUNTING, in the other.
TEST_F(QueryRows, OuterJoinKeepsDepartmentWithoutEmployees) {
  Rows r = rows(
      "SELECT d.dname, e.ename FROM emp e, dept d WHERE e.deptno(+) = d.deptno "
      "ORDER BY d.deptno, e.ename");
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r.back(), (std::vector<std::string>{"OPERATIONS", "NULL"}));
  // The same join written from the other side, as the driver writes a left outer join.
  Rows l = rows(
      "SELECT DEPT.\"DNAME\", EMP.\"ENAME\" FROM \"SCOTT\".\"DEPT\" DEPT, \"SCOTT\".\"EMP\" EMP "
      "WHERE DEPT.\"DEPTNO\" = EMP.\"DEPTNO\"(+) ORDER BY DEPT.\"DNAME\" ASC");
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[1], (std::vector<std::string>{"OPERATIONS", "NULL"}));
}

TEST_F(QueryRows, OuterJoinFilterOnTheOuterTableStaysInTheJoin) {
  // A condition on the outer table marked (+) restricts the matches, not the rows kept.
  Rows r = rows(
      "SELECT d.deptno, e.ename FROM dept d, emp e WHERE d.deptno = e.deptno(+) "
      "AND e.job(+) = 'MANAGER' ORDER BY 1, 2");
  // Departments 10 and 40 are both kept with NULL, for different reasons: 10 has KING, whose job
  // is not MANAGER, and 40 has no employees at all.
  EXPECT_EQ(r, (Rows{{"10", "NULL"}, {"20", "JONES"}, {"30", "BLAKE"}, {"40", "NULL"}}));
  // Without the marker it is a filter after the join: departments without managers go.
  Rows f =
      rows("SELECT d.deptno FROM dept d, emp e WHERE d.deptno = e.deptno(+) AND e.job = 'MANAGER'");
  EXPECT_EQ(f.size(), 2u);
}

// EMP is joined to itself and, in the same WHERE clause, to DEPT. KING has no manager, so the
// outer join must supply NULL for that side while the inner join still finds ACCOUNTING. Ordering
// by employee number puts KING at index 4.
TEST_F(QueryRows, OuterJoinChainAndInnerJoinTogether) {
  Rows r = rows(
      "SELECT e.ename, m.ename, d.dname FROM emp e, emp m, dept d "
      "WHERE e.mgr = m.empno(+) AND e.deptno = d.deptno ORDER BY e.empno");
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[4], (std::vector<std::string>{"KING", "NULL", "ACCOUNTING"}));
  EXPECT_EQ(r[0], (std::vector<std::string>{"SMITH", "FORD", "RESEARCH"}));
}

// The literals carry their own four-digit format, but the selected date prints in the session's
// DD-MON-YY form.
TEST_F(QueryRows, DriverGeneratedSelectWithDatesAndPattern) {
  Rows r = rows(
      "SELECT EMP.\"ENAME\", EMP.\"HIREDATE\", DEPT.\"DNAME\" FROM \"SCOTT\".\"EMP\" EMP, "
      "\"SCOTT\".\"DEPT\" DEPT WHERE EMP.\"DEPTNO\" = DEPT.\"DEPTNO\"(+) AND EMP.\"HIREDATE\" >= "
      "TO_DATE ('01-JAN-1981', 'DD-MON-YYYY') AND EMP.\"HIREDATE\" <= TO_DATE ('31-DEC-1981', "
      "'DD-MON-YYYY') AND EMP.\"ENAME\" LIKE 'J%' ORDER BY EMP.\"ENAME\" ASC");
  EXPECT_EQ(r, (Rows{{"JONES", "02-APR-81", "RESEARCH"}}));
}

// Many of these differ from plain SQLite. An empty string is NULL, so comm = '' matches nothing,
// and 7 / 2 keeps its fraction. INSTR with a negative start searches backwards: in 'CORPORATE
// FLOOR' a start of -3 is position 13, from which OR is met at 5 and then at 2, so the second
// match is 2. Adding 1.5 to a date moves it a day and a half, from 17 November at midnight to noon
// on the 18th.
TEST_F(QueryRows, ValueSemantics) {
  struct Case {
    const char* sql;
    const char* value;
  };
  const Case cases[] = {
      {"SELECT 'a' || NULL || 'b' FROM dual", "ab"},
      {"SELECT NULL || NULL FROM dual", "NULL"},
      {"SELECT 7 / 2 FROM dual", "3.5"},
      {"SELECT 6 / 3 FROM dual", "2"},
      {"SELECT MOD(-7, 3) FROM dual", "-1"},
      {"SELECT MOD(7, 0) FROM dual", "7"},
      {"SELECT COUNT(*) FROM emp WHERE comm = ''", "0"},
      {"SELECT COUNT(*) FROM emp WHERE comm IS NULL", "5"},
      {"SELECT NVL(comm, 0) + sal FROM emp WHERE empno = 7499", "1900"},
      {"SELECT LENGTH('') FROM dual", "NULL"},
      {"SELECT SUBSTR('ABCDEF', -3, 2) FROM dual", "DE"},
      {"SELECT SUBSTR('ABC', 5) FROM dual", "NULL"},
      {"SELECT INSTR('CORPORATE FLOOR', 'OR', 3, 2) FROM dual", "14"},
      {"SELECT INSTR('CORPORATE FLOOR', 'OR', -3, 2) FROM dual", "2"},
      {"SELECT LTRIM('xxabc', 'x') || RTRIM('abc  ') FROM dual", "abcabc"},
      {"SELECT UPPER('abc') || LOWER('DEF') FROM dual", "ABCdef"},
      {"SELECT DECODE(deptno, 10, 'TEN', 20, 'TWENTY', 'OTHER') FROM emp WHERE empno = 7698",
       "OTHER"},
      {"SELECT DECODE(NULL, NULL, 'match', 'none') FROM dual", "match"},
      {"SELECT ROUND(2.675, 2) FROM dual", "2.68"},
      {"SELECT ROUND(-2.5) FROM dual", "-3"},
      {"SELECT TRUNC(1234.5678, -2) FROM dual", "1200"},
      {"SELECT ABS(-4) FROM dual", "4"},
      {"SELECT TO_CHAR(1250.5) FROM dual", "1250.5"},
      {"SELECT TO_CHAR(0.5) FROM dual", ".5"},
      {"SELECT TO_CHAR(-0.5) FROM dual", "-.5"},
      {"SELECT TO_CHAR(1234.5, '9,999.99') FROM dual", " 1,234.50"},
      {"SELECT TO_NUMBER('12.50') + 1 FROM dual", "13.5"},
      {"SELECT TO_CHAR(hiredate, 'YYYY-MM-DD') FROM emp WHERE empno = 7839", "1981-11-17"},
      {"SELECT TO_CHAR(TO_DATE('1998-01-19 13:05:09', 'YYYY-MM-DD HH24:MI:SS'), "
       "'DD.MM.YYYY HH:MI:SS AM') FROM dual",
       "19.01.1998 01:05:09 PM"},
      {"SELECT TO_CHAR(SYSDATE, 'YYYY/MM/DD HH24:MI:SS') FROM dual", "2026/12/22 10:30:00"},
      {"SELECT TO_CHAR(hiredate + 1.5, 'DD HH24') FROM emp WHERE empno = 7839", "18 12"},
      {"SELECT TO_DATE('01-MAR-2000', 'DD-MON-YYYY') - TO_DATE('01-FEB-2000', 'DD-MON-YYYY') "
       "FROM dual",
       "29"},
      {"SELECT TO_CHAR(TRUNC(TO_DATE('2000-05-17 15:00', 'YYYY-MM-DD HH24:MI'), 'MM'), "
       "'YYYY-MM-DD HH24') FROM dual",
       "2000-05-01 00"},
      {"SELECT TO_CHAR(ADD_MONTHS(TO_DATE('31-01-2000', 'DD-MM-YYYY'), 1), 'DD-MM') FROM dual",
       "29-02"},
      {"SELECT USER FROM dual", "SCOTT"},
      {"SELECT COUNT(DISTINCT deptno) FROM emp", "3"},
      {"SELECT MAX(ename) FROM emp", "SMITH"},
      {"SELECT AVG(sal) FROM emp WHERE deptno = 30", "2225"},
      {"SELECT SUM(comm) FROM emp WHERE deptno = 20", "NULL"},
      {"SELECT version FROM product_component_version WHERE product LIKE 'Ora%'", ""},
  };
  // The view stands as an empty table in the fixture, so its row has to be added here.
  db.run(
      "INSERT INTO SYS.PRODUCT_COMPONENT_VERSION VALUES ('Oracle7 Server', '7.3.4.0.0', "
      "'Production')");
  for (const Case& c : cases) {
    if (std::string(c.value).empty())
      continue;
    EXPECT_EQ(one(c.sql), c.value) << c.sql;
  }
}

TEST_F(QueryRows, ImplicitConversionsFollowTheSessionDateFormat) {
  // YY takes the current century, RR the nearest one.
  EXPECT_EQ(rows("SELECT ename FROM emp WHERE hiredate = '17-NOV-81'").size(), 0u);
  // With the clock in 2026, 81 means 2081 under YY, so the first query finds nobody, and 1981
  // under RR. The new format takes effect at once because query hands the same context to the
  // compiler for each statement.
  db.context.nlsDateFormat = "DD-MON-RR";
  EXPECT_EQ(one("SELECT ename FROM emp WHERE hiredate = '17-NOV-81'"), "KING");
  db.context.nlsDateFormat = "YYYY/MM/DD HH24:MI:SS";
  EXPECT_EQ(one("SELECT ename FROM emp WHERE hiredate = '1981/11/17 00:00:00'"), "KING");
  EXPECT_EQ(one("SELECT hiredate FROM emp WHERE empno = 7839"), "1981/11/17 00:00:00");
  // The bound text has no time part, which defaults to midnight, and that is how the seeded hire
  // dates are stored.
  EXPECT_EQ(one("SELECT ename FROM emp WHERE hiredate = :d", {"1981/11/17"}), "KING");
  // Text that the session format cannot read is an error, not a row that quietly fails to match.
  EXPECT_EQ(error("SELECT ename FROM emp WHERE hiredate = '17-NOV-81'"),
            "ORA-01858: a non-numeric character was found where a numeric was expected");
  // Text against NUMBER converts the text; a bad number is ORA-01722.
  EXPECT_EQ(one("SELECT ename FROM emp WHERE empno = '7839'"), "KING");
  EXPECT_EQ(one("SELECT ename FROM emp WHERE empno = :n", {"7839"}), "KING");
  EXPECT_EQ(error("SELECT ename FROM emp WHERE empno = 'x'"), "ORA-01722: invalid number");
}

TEST_F(QueryRows, LikeIsCaseSensitiveAndHonoursEscape) {
  // SQLite's own LIKE ignores case for ASCII letters by default and would count SMITH here.
  EXPECT_EQ(one("SELECT COUNT(*) FROM emp WHERE ename LIKE 's%'"), "0");
  EXPECT_EQ(one("SELECT COUNT(*) FROM emp WHERE ename LIKE 'S%'"), "1");
  // The underscore takes exactly one character, so JONES and FORD match '_O%' and the other four
  // employees remain.
  EXPECT_EQ(one("SELECT COUNT(*) FROM emp WHERE ename NOT LIKE '_O%'"), "4");
  // The doubled backslashes are C++ escapes, so the SQL holds a single one. Escaped, the
  // underscore stands for itself: A_B matches and AXB does not.
  EXPECT_EQ(one("SELECT COUNT(*) FROM dual WHERE 'A_B' LIKE 'A\\_B' ESCAPE '\\'"), "1");
  EXPECT_EQ(one("SELECT COUNT(*) FROM dual WHERE 'AXB' LIKE 'A\\_B' ESCAPE '\\'"), "0");
  // The catalogue's owner pattern 'SYS%%' is two wildcards.
  EXPECT_EQ(one("SELECT COUNT(*) FROM dual WHERE 'SYSTEM' LIKE 'SYS%%'"), "1");
}

TEST_F(QueryRows, RownumLimitsBeforeSorting) {
  EXPECT_EQ(rows("SELECT ename FROM emp WHERE ROWNUM <= 2").size(), 2u);
  EXPECT_EQ(rows("SELECT ename FROM emp WHERE ROWNUM < 1").size(), 0u);
  EXPECT_EQ(rows("SELECT ename FROM emp WHERE ROWNUM = 1").size(), 1u);
  // A candidate row gets number 1 until some row is accepted. A condition that refuses number 1,
  // such as = 2 or > 1, therefore never accepts a row and the count never advances.
  EXPECT_EQ(rows("SELECT ename FROM emp WHERE ROWNUM = 2").size(), 0u);
  EXPECT_EQ(rows("SELECT ename FROM emp WHERE ROWNUM > 1").size(), 0u);
  // The first three rows found, then sorted: KING (fifth row) cannot be among them.
  Rows r = rows("SELECT ename, sal FROM emp WHERE ROWNUM <= 3 ORDER BY sal DESC");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0][0], "JONES");
  // Before grouping and DISTINCT too.
  EXPECT_EQ(one("SELECT COUNT(*) FROM emp WHERE ROWNUM <= 3 AND sal > 1000"), "3");
  // The first four rows hold CLERK, SALESMAN and MANAGER twice, which leaves three distinct jobs.
  EXPECT_EQ(rows("SELECT DISTINCT job FROM emp WHERE ROWNUM <= 4").size(), 3u);
  // In a join the limit applies to joined rows, not to the rows of either table.
  EXPECT_EQ(one("SELECT COUNT(*) FROM emp e, dept d WHERE e.deptno = d.deptno AND ROWNUM < 3"),
            "2");
  Rows n = rows("SELECT ROWNUM, ename FROM emp WHERE deptno = 20");
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[2][0], "3");
}

TEST_F(QueryRows, SetOperationsSubqueriesAndGroups) {
  // Department 40 is the one without employees, so it alone survives MINUS. UNION removes
  // duplicates, whereas UNION ALL keeps the six employee rows and the four department rows.
  EXPECT_EQ(rows("SELECT deptno FROM dept MINUS SELECT deptno FROM emp"), (Rows{{"40"}}));
  EXPECT_EQ(rows("SELECT deptno FROM emp UNION SELECT deptno FROM dept ORDER BY 1 DESC")[0],
            (std::vector<std::string>{"40"}));
  EXPECT_EQ(rows("SELECT deptno FROM emp UNION ALL SELECT deptno FROM dept").size(), 10u);
  EXPECT_EQ(rows("SELECT dname FROM dept d WHERE NOT EXISTS (SELECT 1 FROM emp e WHERE "
                 "e.deptno = d.deptno)"),
            (Rows{{"OPERATIONS"}}));
  EXPECT_EQ(rows("SELECT ename FROM emp WHERE sal = (SELECT MAX(sal) FROM emp)"), (Rows{{"KING"}}));
  EXPECT_EQ(rows("SELECT ename FROM emp WHERE deptno IN (SELECT deptno FROM dept WHERE loc = "
                 "'DALLAS') AND sal BETWEEN 1000 AND 2980 ORDER BY 1"),
            (Rows{{"JONES"}}));
  // Department 10 has a single employee and is dropped by HAVING. The alias n names the count in
  // ORDER BY.
  EXPECT_EQ(rows("SELECT deptno, COUNT(*) n FROM emp GROUP BY deptno HAVING COUNT(*) > 1 "
                 "ORDER BY n DESC, deptno"),
            (Rows{{"20", "3"}, {"30", "2"}}));
  EXPECT_EQ(rows("SELECT x.n FROM (SELECT COUNT(*) n FROM emp) x"), (Rows{{"6"}}));
  EXPECT_EQ(rows("SELECT e.ename, s.grade FROM emp e, salgrade s WHERE e.sal BETWEEN s.losal "
                 "AND s.hisal AND e.empno = 7369"),
            (Rows{{"SMITH", "1"}}));
  // The highest salary in department 30 is 2850, so a salary must exceed that to beat them all:
  // JONES passes with 2975.
  EXPECT_EQ(rows("SELECT ename FROM emp WHERE sal > ALL (SELECT sal FROM emp WHERE deptno = 30) "
                 "ORDER BY 1"),
            (Rows{{"FORD"}, {"JONES"}, {"KING"}}));
  EXPECT_EQ(rows("SELECT ename FROM emp WHERE sal < ANY (900, 1000)"), (Rows{{"SMITH"}}));
  // ALL over a set with NULL is never true; ANY ignores it.
  EXPECT_EQ(rows("SELECT ename FROM emp WHERE sal > ALL (SELECT comm FROM emp)").size(), 0u);
  // The one commission that is not NULL is 300, and all six salaries are above it.
  EXPECT_EQ(rows("SELECT ename FROM emp WHERE sal > ANY (SELECT comm FROM emp)").size(), 6u);
  // NULLs sort last ascending, first descending.
  EXPECT_EQ(rows("SELECT comm FROM emp WHERE deptno = 30 ORDER BY comm")[1][0], "NULL");
  EXPECT_EQ(rows("SELECT comm FROM emp WHERE deptno = 30 ORDER BY comm DESC")[0][0], "NULL");
}

TEST_F(QueryRows, SynonymsViewsAndDual) {
  // The private and the public synonym reach the same SALES table. EMP_V is a real SQLite view,
  // and its count covers JONES, KING and FORD.
  EXPECT_EQ(one("SELECT customer FROM ord"), "ACME");
  EXPECT_EQ(one("SELECT amount FROM orders"), "99.5");
  EXPECT_EQ(one("SELECT COUNT(*) FROM emp_v WHERE sal > 2900"), "3");
  EXPECT_EQ(one("SELECT dummy FROM sys.dual"), "X");
  EXPECT_EQ(one("SELECT COUNT(*) FROM SCOTT.EMP WHERE SCOTT.EMP.DEPTNO = 10"), "1");
}

// The statements build on one another, and later counts depend on the refused inserts having left
// no row behind.
TEST_F(QueryRows, StoringValues) {
  EXPECT_EQ(db.run("INSERT INTO codes (code, name, qty, rate, data) VALUES ('AB', '', 2.4, "
                   "2.4, 'C0FFEE')"),
            "");
  // One insert shows several column rules: CHAR(5) pads AB to five characters, the empty name
  // becomes NULL, the integer column rounds 2.4 to 2 while the float column keeps it, and hex text
  // becomes three raw bytes.
  EXPECT_EQ(rows("SELECT code || '|', name, qty, rate, data FROM codes"),
            (Rows{{"AB   |", "NULL", "2", "2.4", "0xC0FFEE"}}));
  // CHAR compares blank-padded with a literal.
  EXPECT_EQ(one("SELECT COUNT(*) FROM codes WHERE code = 'AB'"), "1");
  EXPECT_EQ(db.run("INSERT INTO codes (code) VALUES ('ABCDEF')"),
            "ORA-01401: inserted value too large for column");
  // NUMBER(7,2) leaves five digits before the point, so 123456 is too large. Extra decimals are
  // rounded instead, as 12.345 becomes 12.35 below.
  EXPECT_EQ(db.run("INSERT INTO emp (empno, sal) VALUES (1, 123456)"),
            "ORA-01438: value larger than specified precision allows for this column");
  EXPECT_EQ(db.run("INSERT INTO emp (empno, sal) VALUES (2, 12.345)"), "");
  EXPECT_EQ(one("SELECT sal FROM emp WHERE empno = 2"), "12.35");
  EXPECT_EQ(db.run("INSERT INTO emp (empno, hiredate) VALUES (3, '01-JAN-99')"), "");
  EXPECT_EQ(one("SELECT TO_CHAR(hiredate, 'YYYY') FROM emp WHERE empno = 3"), "2099");
  EXPECT_EQ(db.run("INSERT INTO emp (empno, ename) VALUES ('x', 'A')"),
            "ORA-01722: invalid number");
  EXPECT_EQ(db.run("INSERT INTO codes (data) VALUES ('XYZ')"), "ORA-01465: invalid hex number");
  EXPECT_EQ(db.run("UPDATE emp e SET sal = sal * 2, comm = NULL WHERE e.empno = 7369"), "");
  EXPECT_EQ(one("SELECT sal FROM emp WHERE empno = 7369"), "1600");
  // Departments 30 and 40 are copied as 80 and 90, which still fit two digits. The count rises to
  // 6, and the delete that follows removes just the copies.
  EXPECT_EQ(db.run("INSERT INTO dept (deptno, dname) SELECT deptno + 50, dname FROM dept "
                   "WHERE deptno > 20"),
            "");
  EXPECT_EQ(one("SELECT COUNT(*) FROM dept"), "6");
  EXPECT_EQ(db.run("DELETE FROM dept WHERE deptno > 50"), "");
  EXPECT_EQ(one("SELECT COUNT(*) FROM dept"), "4");
  // Oracle allows DELETE without FROM. Employees 2 and 3 are the added rows that go, since the
  // insert of employee 1 was refused, and the six seeded ones remain.
  EXPECT_EQ(db.run("DELETE emp WHERE empno < 10"), "");
  EXPECT_EQ(one("SELECT COUNT(*) FROM emp"), "6");
}

// Messages are compared whole, with the five-digit code. Year 9999 has 365 days, so adding 365 to
// its first day passes the last allowed year. For a subquery used as a single value, SQLite alone
// would take the first of several rows without complaint, so ORA-01427 has to come from the
// emitted text or the functions.
TEST_F(QueryRows, ErrorsRaisedWhileRunning) {
  struct Case {
    const char* sql;
    const char* error;
  };
  const Case cases[] = {
      {"SELECT 1 / 0 FROM dual", "ORA-01476: divisor is equal to zero"},
      {"SELECT TO_NUMBER('12a') FROM dual", "ORA-01722: invalid number"},
      {"SELECT TO_DATE('31-02-2000', 'DD-MM-YYYY') FROM dual",
       "ORA-01839: date not valid for month specified"},
      {"SELECT TO_DATE('2000-01-01 10', 'YYYY-MM-DD') FROM dual",
       "ORA-01830: date format picture ends before converting entire input string"},
      {"SELECT TO_DATE('01-01-9999', 'DD-MM-YYYY') + 365 FROM dual",
       "ORA-01841: (full) year must be between -4713 and +9999, and not be 0"},
      {"SELECT TO_CHAR(SYSDATE, 'YYYY-ZZ') FROM dual", "ORA-01821: date format not recognized"},
      {"SELECT TO_CHAR(5, '9X') FROM dual", "ORA-01481: invalid number format model"},
      {"SELECT 1 FROM dual WHERE 'a' LIKE 'a' ESCAPE 'xy'",
       "ORA-01425: escape character must be character string of length 1"},
      {"SELECT ename FROM emp WHERE sal > 'many'", "ORA-01722: invalid number"},
      {"SELECT ename FROM emp WHERE deptno = (SELECT deptno FROM dept)",
       "ORA-01427: single-row subquery returns more than one row"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error(c.sql), c.error) << c.sql;
}

// Three markers take two values: the repeated :d shares the first value, and 7566 goes to :m. The
// matches are KING in department 10 and FORD, whose manager is 7566. A marker may also be named by
// a number, as :1 below.
TEST_F(QueryRows, BindsAreNumberedByName) {
  EXPECT_EQ(
      one("SELECT COUNT(*) FROM emp WHERE deptno = :d OR mgr = :m OR deptno = :d", {"10", "7566"}),
      "2");
  EXPECT_EQ(one("SELECT ename FROM emp WHERE empno = :1", {"7902"}), "FORD");
}

}  // namespace
}  // namespace ociw32::sql::testing

namespace ociw32::sql::testing {
namespace {

// NUMBER is exact to Oracle's precision: each statement and the value Oracle gives.
TEST_F(QueryRows, NumbersAreExactDecimals) {
  struct Case {
    const char* sql;
    const char* value;
  };
  const Case cases[] = {
      {"SELECT 0.1 * 3 FROM dual", ".3"},
      {"SELECT COUNT(*) FROM dual WHERE 0.1 * 3 = 0.3", "1"},
      {"SELECT COUNT(*) FROM dual WHERE 0.1 + 0.2 = 0.3", "1"},
      {"SELECT 12345678901234567890 * 10 FROM dual", "123456789012345678900"},
      {"SELECT 123456789.123456789 * 1 FROM dual", "123456789.123456789"},
      {"SELECT 1 / 3 FROM dual", ".3333333333333333333333333333333333333333"},
      {"SELECT 10 / 3 FROM dual", "3.33333333333333333333333333333333333333"},
      {"SELECT 1 / 3 * 3 FROM dual", ".9999999999999999999999999999999999999999"},
      {"SELECT ROUND(1 / 3, 20) FROM dual", ".33333333333333333333"},
      {"SELECT TRUNC(2 / 3, 5) FROM dual", ".66666"},
      {"SELECT ROUND(2 / 3, 5) FROM dual", ".66667"},
      {"SELECT TO_CHAR(1 / 3) FROM dual", ".3333333333333333333333333333333333333333"},
      {"SELECT -5 + 0.25 FROM dual", "-4.75"},
      {"SELECT -(1 / 4) FROM dual", "-.25"},
      {"SELECT 99999999999999999999999999999999999999 + 1 FROM dual",
       "100000000000000000000000000000000000000"},
      {"SELECT 12345678901234567890123 - 12345678901234567890122 FROM dual", "1"},
      {"SELECT MOD(10.5, 3) FROM dual", "1.5"},
      {"SELECT MOD(-12345678901234567890, 7) FROM dual", "-1"},
      {"SELECT ABS(-1 / 3) FROM dual", ".3333333333333333333333333333333333333333"},
      {"SELECT CEIL(-1.5) || ' ' || FLOOR(-1.5) FROM dual", "-1 -2"},
      {"SELECT FLOOR(12345678901234567890.5) FROM dual", "12345678901234567890"},
      {"SELECT TO_NUMBER('12345678901234567890.123') + 0 FROM dual", "12345678901234567890.123"},
      {"SELECT TO_CHAR(1234567890123456.78, '9999999999999999.99') FROM dual",
       " 1234567890123456.78"},
      {"SELECT TO_CHAR(1 / 3, '0.99999999999999999999') FROM dual", " 0.33333333333333333333"},
      {"SELECT COUNT(*) FROM dual WHERE 1 = 1.00", "1"},
      {"SELECT COUNT(*) FROM dual WHERE 1 / 3 < 0.33333333333333333333333333333333333334", "1"},
      {"SELECT COUNT(*) FROM dual WHERE 1 / 3 > 0.3333333333333333", "1"},
      {"SELECT COUNT(*) FROM dual WHERE 0.3333333333333333 < 1 / 3", "1"},
      {"SELECT COUNT(*) FROM dual WHERE 1 / 3 BETWEEN 0.3333333333333333 AND 0.3333333333333334",
       "1"},
      {"SELECT GREATEST(1, 2) FROM dual", "2"},
      {"SELECT 1E125 * 9.9 FROM dual", "9.9E+125"},
      {"SELECT TO_DATE('01-01-2000', 'DD-MM-YYYY') - TO_DATE('31-12-1999 16:00', "
       "'DD-MM-YYYY HH24:MI') FROM dual",
       ".3333333333333333333333333333333333333333"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(one(c.sql), c.value) << c.sql;
  // The product would be 1E126, the first power of ten outside the range; the 9.9E+125 case above
  // stays just inside it.
  EXPECT_EQ(error("SELECT 1E125 * 10 FROM dual"), "ORA-01426: numeric overflow");
  EXPECT_EQ(error("SELECT 1 / 0 FROM dual"), "ORA-01476: divisor is equal to zero");
}

// Values of more than 15 digits are stored in another SQLite form than the others: ordering,
// grouping, DISTINCT, joins and the aggregates still see numbers.
TEST_F(QueryRows, WideNumbersOrderAndGroupAsNumbers) {
  // Clears the seeded grades so that the counts and totals below depend on the six inserted rows
  // alone. The columns have no declared precision or scale, so the long values are kept as
  // written.
  ASSERT_EQ(db.run("DELETE FROM salgrade"), "");
  const char* inserts[] = {
      "INSERT INTO salgrade VALUES (1, 1 / 3, 2)",
      "INSERT INTO salgrade VALUES (2, 0.3333333333333333, 1)",
      "INSERT INTO salgrade VALUES (3, 0.33333333333333333333333333333333333334, 1.0)",
      "INSERT INTO salgrade VALUES (4, 1 / 3, 12345678901234567890)",
      "INSERT INTO salgrade VALUES (5, 0.3, -12345678901234567890)",
      "INSERT INTO salgrade VALUES (6, 0.34, 12345678901234567891)",
  };
  for (const char* s : inserts)
    ASSERT_EQ(db.run(s), "") << s;
  // Grades 1 and 4 hold the same third and need the second sort key to separate them. Grade 3
  // follows them because its value ends in 34 and is slightly larger than the third.
  EXPECT_EQ(rows("SELECT grade FROM salgrade ORDER BY losal, grade"),
            (Rows{{"5"}, {"2"}, {"1"}, {"4"}, {"3"}, {"6"}}));
  EXPECT_EQ(rows("SELECT grade FROM salgrade ORDER BY losal DESC, grade"),
            (Rows{{"6"}, {"3"}, {"1"}, {"4"}, {"2"}, {"5"}}));
  // SQLite sorts a BLOB after any number, so by storage alone the large negative value of grade 5
  // would come near the end instead of first. Grades 2 and 3 tie on 1, and with no second key they
  // are expected in insertion order.
  EXPECT_EQ(rows("SELECT grade FROM salgrade ORDER BY hisal"),
            (Rows{{"5"}, {"2"}, {"3"}, {"1"}, {"4"}, {"6"}}));
  EXPECT_EQ(rows("SELECT hisal FROM salgrade ORDER BY 1 DESC"), (Rows{{"12345678901234567891"},
                                                                      {"12345678901234567890"},
                                                                      {"2"},
                                                                      {"1"},
                                                                      {"1"},
                                                                      {"-12345678901234567890"}}));
  // Six rows hold five values, because 1 / 3 appears twice. The grouping below must put those two
  // in one group.
  EXPECT_EQ(one("SELECT COUNT(DISTINCT losal) FROM salgrade"), "5");
  EXPECT_EQ(rows("SELECT losal, COUNT(*) FROM salgrade GROUP BY losal HAVING COUNT(*) > 1"),
            (Rows{{".3333333333333333333333333333333333333333", "2"}}));
  // The four unique values match themselves once each and the two equal thirds match in four ways,
  // which makes eight.
  EXPECT_EQ(one("SELECT COUNT(*) FROM salgrade a, salgrade b WHERE a.losal = b.losal"), "8");
  // 1 and 1.0 are the same number, so grades 2 and 3 both count.
  EXPECT_EQ(one("SELECT COUNT(*) FROM salgrade WHERE hisal = 1"), "2");
  // Grades 1, 3, 4 and 6 are above the 16-digit value. Against 1 / 3, grades 2 and 5 are below,
  // and allowing equality adds grades 1 and 4.
  EXPECT_EQ(one("SELECT COUNT(*) FROM salgrade WHERE losal > 0.3333333333333333"), "4");
  EXPECT_EQ(one("SELECT COUNT(*) FROM salgrade WHERE losal < 1 / 3"), "2");
  EXPECT_EQ(one("SELECT COUNT(*) FROM salgrade WHERE losal <= 1 / 3"), "4");
  EXPECT_EQ(one("SELECT COUNT(*) FROM salgrade WHERE hisal > 2"), "2");
  EXPECT_EQ(one("SELECT COUNT(*) FROM salgrade WHERE hisal < 2"), "3");
  EXPECT_EQ(one("SELECT MIN(losal) FROM salgrade"), ".3");
  EXPECT_EQ(one("SELECT MAX(losal) FROM salgrade"), ".34");
  EXPECT_EQ(one("SELECT MAX(hisal) FROM salgrade"), "12345678901234567891");
  EXPECT_EQ(one("SELECT MIN(hisal) FROM salgrade"), "-12345678901234567890");
  // The large positive and negative values cancel exactly, leaving 12345678901234567891 plus 2, 1
  // and 1. A floating-point sum would lose the last digits.
  EXPECT_EQ(one("SELECT SUM(hisal) FROM salgrade"), "12345678901234567895");
  // Adding two rounded thirds ends in 6, unlike 2 / 3, whose quotient is rounded up to end in 7.
  EXPECT_EQ(one("SELECT SUM(losal) FROM salgrade WHERE grade IN (1, 4)"),
            ".6666666666666666666666666666666666666666");
  EXPECT_EQ(one("SELECT AVG(hisal) FROM salgrade WHERE grade IN (1, 2)"), "1.5");
  EXPECT_EQ(one("SELECT AVG(grade) FROM salgrade WHERE grade IN (1, 2, 4)"),
            "2.33333333333333333333333333333333333333");
  EXPECT_EQ(rows("SELECT DISTINCT hisal FROM salgrade WHERE grade IN (2, 3)"), (Rows{{"1"}}));
  // The 1.00 from DUAL merges with the stored ones, so UNION leaves five values.
  EXPECT_EQ(one("SELECT COUNT(*) FROM (SELECT hisal FROM salgrade UNION SELECT 1.00 FROM dual)"),
            "5");
}

TEST_F(QueryRows, NumberColumnsRoundAndRefuseAsDeclared) {
  // SAL and COMM are NUMBER(7,2), so the two values round to 12345.68 and .01.
  ASSERT_EQ(db.run("INSERT INTO emp (empno, sal, comm) VALUES (1, 12345.678, 0.005)"), "");
  EXPECT_EQ(rows("SELECT sal, comm FROM emp WHERE empno = 1"), (Rows{{"12345.68", ".01"}}));
  // Rounded to two places the value becomes 100000.00. That has six digits before the point where
  // the column allows five, so the check must follow the rounding.
  EXPECT_EQ(db.run("INSERT INTO emp (empno, sal) VALUES (2, 99999.995)"),
            "ORA-01438: value larger than specified precision allows for this column");
  EXPECT_EQ(db.run("INSERT INTO emp (empno) VALUES (12345)"),
            "ORA-01438: value larger than specified precision allows for this column");
  // An UPDATE rounds to the column's scale as an INSERT does: 12345.68 / 3 is 4115.2266..., stored
  // as 4115.23.
  EXPECT_EQ(db.run("UPDATE emp SET sal = sal / 3 WHERE empno = 1"), "");
  EXPECT_EQ(one("SELECT sal FROM emp WHERE empno = 1"), "4115.23");
}

}  // namespace
}  // namespace ociw32::sql::testing
