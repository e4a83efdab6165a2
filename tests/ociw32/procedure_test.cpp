// Stored procedures: their description (odessp), their source in the dictionary, and the call
// block that opens a result set in a cursor area bound to a cursor variable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oci_helpers.h"

using namespace ociw32_test;
using ociw32::testing::TestDatabase;

namespace {

// Drives the OCI calls for stored procedures against a test database and compares their output
// arrays, return codes and fetched rows with fixed expectations. One database, loaded with this
// schema, serves the whole ProcedureTest suite, while each test in it gets a session of its own.
// Objects and grants a test makes stay for the tests after it, so some expectations depend on the
// tests running in the order written. The cursor tests share one path: parse a block on conn_.cda,
// bind a second cursor area to :C, execute, then define and fetch on that second area. The last
// two tests stand apart and build their own databases.
const char* kSchema = R"(
CREATE TABLE EMP (EMPNO NUMBER(4) NOT NULL, ENAME VARCHAR2(10), SAL NUMBER(7,2), HIREDATE DATE,
  DEPTNO NUMBER(2));
INSERT INTO EMP VALUES (7369, 'SMITH', 800, TO_DATE('17-12-1980', 'DD-MM-YYYY'), 20);
INSERT INTO EMP VALUES (7499, 'ALLEN', 1600, TO_DATE('20-02-1981', 'DD-MM-YYYY'), 30);
INSERT INTO EMP VALUES (7566, 'JONES', 2975, TO_DATE('02-04-1981', 'DD-MM-YYYY'), 20);
INSERT INTO EMP VALUES (7788, 'SCOTT', 3000, TO_DATE('09-12-1982', 'DD-MM-YYYY'), 20);
CREATE TABLE DEPT (DEPTNO NUMBER(2), DNAME VARCHAR2(14));
INSERT INTO DEPT VALUES (10, 'ACCOUNTING');
INSERT INTO DEPT VALUES (20, 'RESEARCH');
INSERT INTO DEPT VALUES (30, 'SALES');
INSERT INTO DEPT VALUES (40, 'OPERATIONS');
COMMIT;
CREATE OR REPLACE PACKAGE EMP_PKG AS
  TYPE EMP_CUR IS REF CURSOR;
  TYPE EMP_REC IS RECORD (EMPNO NUMBER, ENAME VARCHAR2(10));
  -- a comment line that mentions a procedure
  PROCEDURE OPEN_EMPS(C IN OUT EMP_CUR, N NUMBER, S VARCHAR2, D DATE, I INTEGER);
  PROCEDURE TAKES_RECORD(R IN EMP_REC);
  PROCEDURE ALL_EMPS(C IN OUT EMP_CUR);
END EMP_PKG;
/
CREATE OR REPLACE PACKAGE BODY EMP_PKG AS
  PROCEDURE OPEN_EMPS(C IN OUT EMP_CUR, N NUMBER, S VARCHAR2, D DATE, I INTEGER) IS
  BEGIN
    OPEN C FOR SELECT EMPNO, ENAME, SAL, HIREDATE FROM EMP
      WHERE DEPTNO = N AND ENAME <> S AND HIREDATE >= D AND EMPNO > I ORDER BY EMPNO;
  END OPEN_EMPS;
  PROCEDURE TAKES_RECORD(R IN EMP_REC) IS
  BEGIN
    NULL;
  END TAKES_RECORD;
  PROCEDURE ALL_EMPS(C IN OUT EMP_CUR) IS
  BEGIN
    OPEN C FOR SELECT ENAME FROM EMP ORDER BY ENAME;
  END ALL_EMPS;
END EMP_PKG;
/
CREATE OR REPLACE PROCEDURE NO_ARGS IS
BEGIN
  NULL;
END;
/
)";

// Keeps one database for the suite in a static pointer and one session per test in conn_.
// GoogleTest creates a new fixture object for each test, so session settings do not carry over,
// but tables, packages, synonyms and grants do.
class ProcedureTest : public ::testing::Test {
 protected:
  // Users come first, as SYSTEM, because kSchema is then run as SCOTT, who must exist and hold
  // RESOURCE to create its objects. SALES gets no rights on SCOTT's objects here; the access
  // checks in the tests rely on that.
  static void SetUpTestSuite() {
    db_ = new TestDatabase();
    ASSERT_EQ(db_->error(), "");
    ASSERT_EQ(db_->runAsSystem("CREATE USER SCOTT IDENTIFIED BY tiger;\n"
                               "GRANT CONNECT, RESOURCE TO SCOTT;\n"
                               "CREATE USER SALES IDENTIFIED BY sales;\n"
                               "GRANT CONNECT, RESOURCE TO SALES;"),
              "");
    ASSERT_EQ(db_->run("SCOTT", "tiger", kSchema), "");
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  // A fatal failure here makes GoogleTest skip the test body, so the tests may take a logged-on
  // conn_ for granted.
  void SetUp() override {
    ASSERT_EQ(conn_.open(db_->connectText("SCOTT"), "tiger"), 0);
    // The call blocks pass dates as plain text such as '1981/01/01 00:00:00', which is converted
    // by the session's format. Without this line those literals would not match, and the fetched
    // HIREDATE text would look different.
    ASSERT_EQ(conn_.exec("ALTER SESSION SET NLS_DATE_FORMAT='YYYY/MM/DD HH24:MI:SS'"), 0);
  }

  // The output of one odessp call as parallel arrays: index i in each of them is the same
  // argument. After describe() the numeric vectors still have the full capacity, and entries from
  // count on are only zero filler; names holds just the entries that were returned.
  struct Described {
    std::vector<ub2> ovrld, pos, level, dtype, arnlen;
    std::vector<ub1> mode, defsup, radix;
    std::vector<ub4> dtsiz, spare;
    std::vector<sb2> prec, scale;
    std::vector<std::string> names;
    ub4 count = 0;
    sword rc = 0;
  };

  // Sizes each array to capacity, calls odessp and cuts the names out of their shared buffer. It
  // makes no check of its own, so the caller must look at rc before it relies on the entries.
  Described describe(Lda_Def* lda, const char* name, ub4 capacity = 100) {
    Described d;
    d.ovrld.resize(capacity);
    d.pos.resize(capacity);
    d.level.resize(capacity);
    d.dtype.resize(capacity);
    d.arnlen.resize(capacity);
    d.mode.resize(capacity);
    d.defsup.resize(capacity);
    d.radix.resize(capacity);
    d.dtsiz.resize(capacity);
    d.spare.resize(capacity);
    d.prec.resize(capacity);
    d.scale.resize(capacity);
    // One flat block with 30 bytes per argument and no terminators. Name 0 takes bytes 0 to 29 and
    // name 1 starts at byte 30, so a name can be read only together with its length in arnlen.
    std::vector<text> names(static_cast<size_t>(capacity) * 30);
    // count goes in as the number of slots in the arrays and comes back as the number of entries
    // filled.
    d.count = capacity;
    // The length of -1 says that the name ends at its null byte. The cast to text** only satisfies
    // the declared parameter type: what is passed is the flat block, not an array of pointers.
    d.rc = odessp(lda, T(name), static_cast<size_t>(-1), nullptr, 0, nullptr, 0, d.ovrld.data(),
                  d.pos.data(), d.level.data(), reinterpret_cast<text**>(names.data()),
                  d.arnlen.data(), d.dtype.data(), d.defsup.data(), d.mode.data(), d.dtsiz.data(),
                  d.prec.data(), d.scale.data(), d.radix.data(), d.spare.data(), &d.count);
    // Bounded by capacity as well as by count, so a returned count larger than the arrays could
    // not lead to reads past their end.
    for (ub4 i = 0; i < d.count && i < capacity; ++i) {
      d.names.emplace_back(reinterpret_cast<char*>(names.data()) + i * 30, d.arnlen[i]);
    }
    return d;
  }

  static TestDatabase* db_;
  Conn conn_;
};

TestDatabase* ProcedureTest::db_ = nullptr;

TEST_F(ProcedureTest, DescribesArgumentsAsOracleDoes) {
  Described d = describe(&conn_.lda, "SCOTT.EMP_PKG.OPEN_EMPS");
  ASSERT_EQ(d.rc, 0) << conn_.message(d.rc);
  ASSERT_EQ(d.count, 5u);
  EXPECT_EQ(d.names, (std::vector<std::string>{"C", "N", "S", "D", "I"}));
  // In the order of the declaration: cursor variable, NUMBER, VARCHAR2, DATE, and INTEGER, which
  // is reported with the same code as NUMBER. Only C is declared IN OUT, hence the single 2 among
  // the modes.
  const ub2 types[] = {102, 2, 1, 12, 2};
  const ub1 modes[] = {2, 0, 0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(d.dtype[i], types[i]) << d.names[i];
    EXPECT_EQ(d.mode[i], modes[i]) << d.names[i];
    EXPECT_EQ(d.level[i], 0) << d.names[i];
    // Positions count from 1 for arguments; 0 is kept for a function's return value.
    EXPECT_EQ(d.pos[i], i + 1) << d.names[i];
  }
  EXPECT_EQ(d.prec[4], 38);  // INTEGER is NUMBER(38)
  EXPECT_EQ(d.scale[4], 0);
  EXPECT_EQ(d.prec[1], 0);  // NUMBER unconstrained
  EXPECT_EQ(d.radix[1], 10);

  // A record argument: the record at level 0, its fields at level 1.
  d = describe(&conn_.lda, "EMP_PKG.TAKES_RECORD");
  ASSERT_EQ(d.rc, 0);
  // The record and its two fields each take an entry, so one declared argument yields three.
  ASSERT_EQ(d.count, 3u);
  EXPECT_EQ(d.names, (std::vector<std::string>{"R", "EMPNO", "ENAME"}));
  EXPECT_EQ(d.level[0], 0);
  EXPECT_EQ(d.dtype[0], 250);
  EXPECT_EQ(d.level[1], 1);
  EXPECT_EQ(d.dtype[1], 2);
  EXPECT_EQ(d.level[2], 1);
  EXPECT_EQ(d.dtype[2], 1);

  // No arguments: one entry of datatype 0.
  d = describe(&conn_.lda, "NO_ARGS");
  ASSERT_EQ(d.rc, 0);
  ASSERT_EQ(d.count, 1u);
  EXPECT_EQ(d.dtype[0], 0);
  EXPECT_EQ(d.arnlen[0], 0);

  // A name of the full 30 characters fills its slot; the next name is untouched by it.
  ASSERT_EQ(conn_.exec("CREATE PROCEDURE LONG_NAMES(ABCDEFGHIJKLMNOPQRSTUVWXYZ1234 IN NUMBER, "
                       "B IN VARCHAR2) IS BEGIN NULL; END;"),
            0);
  d = describe(&conn_.lda, "LONG_NAMES");
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.names, (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "B"}));

  // Arrays too small, unknown names, no right to execute.
  d = describe(&conn_.lda, "SCOTT.EMP_PKG.OPEN_EMPS", 2);
  EXPECT_NE(d.rc, 0);
  // OPEN_EMPS has five arguments and the arrays two slots: the call reports an error, yet count
  // still tells how many entries were filled.
  EXPECT_EQ(d.count, 2u);
  EXPECT_EQ(describe(&conn_.lda, "SCOTT.NO_SUCH").rc, 4043);
  // Through a synonym, and a loop of synonyms that leads nowhere.
  ASSERT_EQ(conn_.exec("CREATE SYNONYM PKG FOR EMP_PKG"), 0);
  EXPECT_EQ(describe(&conn_.lda, "PKG.ALL_EMPS").rc, 0);
  // LOOP_B does not exist yet at this point. Creating a synonym does not check its target, which
  // is what makes the loop possible.
  ASSERT_EQ(conn_.exec("CREATE SYNONYM LOOP_A FOR LOOP_B"), 0);
  ASSERT_EQ(conn_.exec("CREATE SYNONYM LOOP_B FOR LOOP_A"), 0);
  EXPECT_EQ(describe(&conn_.lda, "LOOP_A").rc, 4043);
  // The same loop gives a different error in SQL: 942 for a table or view, against 4043 from the
  // describe call.
  EXPECT_EQ(conn_.exec("select * from loop_a"), 942);
  EXPECT_EQ(describe(&conn_.lda, "SCOTT.EMP_PKG.NO_SUCH").rc, 4043);
  Conn sales(db_->connectText("SALES"), "sales");
  ASSERT_TRUE(sales.ok);
  // Missing rights look the same as a missing object. This holds only as long as SALES has no
  // EXECUTE on EMP_PKG, so it must run before the grant below and before the one in
  // PackageSourceIsKeptLineByLine.
  EXPECT_EQ(describe(&sales.lda, "SCOTT.EMP_PKG.OPEN_EMPS").rc, 4043);
  ASSERT_EQ(conn_.exec("GRANT EXECUTE ON EMP_PKG TO SALES"), 0);
  EXPECT_EQ(describe(&sales.lda, "SCOTT.EMP_PKG.OPEN_EMPS").rc, 0);
}

// A function's return value is the entry at position 0, without a name; each declaration of
// an overloaded name has its number (1, 2, ... as declared), a name declared once 0. Another
// user with EXECUTE calls the packaged functions in SQL as OWNER.PACKAGE.FUNCTION.
TEST_F(ProcedureTest, DescribesFunctionsAndOverloads) {
  ASSERT_EQ(db_->run("SCOTT", "tiger",
                     "CREATE OR REPLACE PACKAGE CALC AS\n"
                     "  FUNCTION AREA(W NUMBER, H NUMBER) RETURN NUMBER;\n"
                     "  PRAGMA RESTRICT_REFERENCES(AREA, WNDS);\n"
                     "  FUNCTION AREA(SIDE NUMBER) RETURN NUMBER;\n"
                     "  PRAGMA RESTRICT_REFERENCES(AREA, WNDS);\n"
                     "  PROCEDURE AREA(S IN OUT VARCHAR2);\n"
                     "  FUNCTION LABEL(D DATE) RETURN VARCHAR2;\n"
                     "  PRAGMA RESTRICT_REFERENCES(LABEL, WNDS);\n"
                     "END CALC;\n/\n"
                     "CREATE OR REPLACE PACKAGE BODY CALC AS\n"
                     "  FUNCTION AREA(W NUMBER, H NUMBER) RETURN NUMBER IS\n"
                     "  BEGIN RETURN W * H; END AREA;\n"
                     "  FUNCTION AREA(SIDE NUMBER) RETURN NUMBER IS\n"
                     "  BEGIN RETURN SIDE * SIDE; END AREA;\n"
                     "  PROCEDURE AREA(S IN OUT VARCHAR2) IS\n"
                     "  BEGIN S := S || ' m2'; END AREA;\n"
                     "  FUNCTION LABEL(D DATE) RETURN VARCHAR2 IS\n"
                     "  BEGIN RETURN TO_CHAR(D, 'YYYY'); END LABEL;\n"
                     "END CALC;\n/\n"
                     "CREATE OR REPLACE FUNCTION HALF(N IN NUMBER) RETURN NUMBER IS\n"
                     "BEGIN RETURN N / 2; END;\n/\n"),
            "");
  // One expected entry, listed in the order in which odessp returns them.
  struct Row {
    ub2 overload, position;
    const char* name;
    ub2 type;
    ub1 mode;
  };
  // Describes one object and compares it entry by entry. The ASSERTs leave only this lambda, so a
  // mismatch in one object does not stop the checks of the next; the trace puts the object's name
  // into each failure message.
  auto check = [&](const char* object, const std::vector<Row>& want) {
    SCOPED_TRACE(object);
    Described d = describe(&conn_.lda, object);
    ASSERT_EQ(d.rc, 0) << conn_.message(d.rc);
    // Must stay fatal: the loop below indexes d.names by the expected size and would run past its
    // end if fewer entries came back.
    ASSERT_EQ(d.count, want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(d.ovrld[i], want[i].overload) << i;
      EXPECT_EQ(d.pos[i], want[i].position) << i;
      EXPECT_EQ(d.names[i], want[i].name) << i;
      EXPECT_EQ(d.dtype[i], want[i].type) << i;
      EXPECT_EQ(d.mode[i], want[i].mode) << i;
      EXPECT_EQ(d.level[i], 0) << i;
    }
  };
  // The first AREA gives a return value and two arguments, the second a return value and one
  // argument. The third is a procedure, so it has no entry at position 0 and starts at 1. Return
  // values carry mode 1.
  check("CALC.AREA", {{1, 0, "", 2, 1},
                      {1, 1, "W", 2, 0},
                      {1, 2, "H", 2, 0},
                      {2, 0, "", 2, 1},
                      {2, 1, "SIDE", 2, 0},
                      {3, 1, "S", 1, 2}});
  check("SCOTT.CALC.LABEL", {{0, 0, "", 1, 1}, {0, 1, "D", 12, 0}});
  check("HALF", {{0, 0, "", 2, 1}, {0, 1, "N", 2, 0}});

  ASSERT_EQ(conn_.exec("GRANT EXECUTE ON CALC TO SALES"), 0);
  std::string error;
  // The number of arguments picks the function: AREA(2, 3) is 2 * 3 = 6 and AREA(4) is 4 * 4 = 16.
  auto rows = db_->query("SALES", "sales",
                         "SELECT SCOTT.CALC.AREA(2, 3), SCOTT.CALC.AREA(4), "
                         "SCOTT.CALC.LABEL(TO_DATE('1999-12-31', 'YYYY-MM-DD')) FROM DUAL",
                         &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].value_or(""), "6");
  EXPECT_EQ(rows[0][1].value_or(""), "16");
  EXPECT_EQ(rows[0][2].value_or(""), "1999");
  // HALF was not granted: SALES does not see it.
  db_->query("SALES", "sales", "SELECT SCOTT.HALF(4) FROM DUAL", &error);
  EXPECT_NE(error.find("ORA-00904"), std::string::npos) << error;
}

TEST_F(ProcedureTest, PackageSourceIsKeptLineByLine) {
  auto rows = db_->query("SCOTT", "tiger",
                         "select text from sys.all_source where type = 'PACKAGE' AND name = "
                         "'EMP_PKG'");
  // Eight lines run from the PACKAGE line to END EMP_PKG, with the comment line inside the package
  // counted too. The words CREATE OR REPLACE and the closing slash are not part of the stored
  // text.
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(*rows[0][0], "PACKAGE EMP_PKG AS\n");
  EXPECT_EQ(*rows[4][0],
            "  PROCEDURE OPEN_EMPS(C IN OUT EMP_CUR, N NUMBER, S VARCHAR2, D DATE, I INTEGER);\n");
  EXPECT_EQ(*rows[7][0], "END EMP_PKG;\n");
  for (auto& r : rows)
    EXPECT_EQ(r[0]->back(), '\n');
  // The body is its owner's alone, even for those who may run the package.
  ASSERT_EQ(conn_.exec("GRANT EXECUTE ON EMP_PKG TO SALES"), 0);
  EXPECT_TRUE(db_->query("SALES", "sales",
                         "select text from all_source where name = 'EMP_PKG' "
                         "and type = 'PACKAGE BODY'")
                  .empty());
  EXPECT_EQ(db_->query("SALES", "sales",
                       "select text from all_source where name = 'EMP_PKG' and type = 'PACKAGE'")
                .size(),
            8u);
  auto objects = db_->query("SCOTT", "tiger",
                            "select object_type from all_objects where object_name = 'EMP_PKG' "
                            "order by object_type");
  // Specification and body are two objects that share a name and differ in type.
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(*objects[0][0], "PACKAGE");
  EXPECT_EQ(*objects[1][0], "PACKAGE BODY");
}

TEST_F(ProcedureTest, CallBlockOpensTheResultSetInTheBoundArea) {
  // The bind below stores this area's address, and both executions of the block write through it,
  // so it has to live until the last of them.
  Cda_Def result{};
  ASSERT_EQ(oopen(&result, &conn_.lda, nullptr, -1, -1, nullptr, -1), 0);
  ASSERT_EQ(oparse(&conn_.cda,
                   T("BEGIN SCOTT.EMP_PKG.OPEN_EMPS( :C, 20, 'SCOTT', '1981/01/01 00:00:00', "
                     "7000); END;"),
                   -1, 0, 2),
            0)
      << conn_.message(conn_.cda.rc);
  // Datatype 102 binds the address of a cursor area instead of a data buffer, which makes result
  // the cursor variable C.
  ASSERT_EQ(obndra(&conn_.cda, T(":C"), -1, reinterpret_cast<ub1*>(&result), -1, 102, -1, nullptr,
                   nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
            0);
  // This executes the block, and the OPEN inside it leaves the query ready in result. That is why
  // result goes straight to describe and define, with no oparse or oexec of its own.
  ASSERT_EQ(oexec(&conn_.cda), 0) << conn_.message(conn_.cda.rc);

  // Described, defined and fetched like any query.
  sb4 dbsize;
  sb2 dbtype;
  sb1 name[35];
  // Holds the buffer size on the way in and the length of the name on the way out. The string
  // below is built from that length and does not count on a terminator.
  sb4 namel = 35;
  ASSERT_EQ(odescr(&result, 2, &dbsize, &dbtype, name, &namel, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name), static_cast<size_t>(namel)), "ENAME");
  EXPECT_EQ(dbtype, 1);
  // The query selects four columns. Error 1007 on the fifth is how a client that walks the select
  // list finds its end.
  EXPECT_EQ(
      odescr(&result, 5, &dbsize, &dbtype, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
      1007);
  sword empno[10];
  // ENAME is VARCHAR2(10); the eleventh byte is for the terminator that datatype 5 adds.
  char ename[10][11];
  // A date in the session's format has 19 characters and needs 20 bytes with its terminator.
  // Column 3, SAL, gets no define at all, and the fetch works without it.
  char hired[10][23];
  ASSERT_EQ(odefin(&result, 1, reinterpret_cast<ub1*>(empno), 4, 3, -1, nullptr, nullptr, -1, -1,
                   nullptr, nullptr),
            0);
  ASSERT_EQ(odefin(&result, 2, reinterpret_cast<ub1*>(ename), 11, 5, -1, nullptr, nullptr, -1, -1,
                   nullptr, nullptr),
            0);
  ASSERT_EQ(odefin(&result, 4, reinterpret_cast<ub1*>(hired), 23, 5, -1, nullptr, nullptr, -1, -1,
                   nullptr, nullptr),
            0);
  // Ten rows are asked for and fewer exist, so the call ends with 1403 although it delivered data;
  // rpc tells how many rows are valid. Of the other rows in department 20, SMITH drops out by the
  // hire date 1980-12-17 and SCOTT by name.
  EXPECT_EQ(ofen(&result, 10), 1403);
  ASSERT_EQ(result.rpc, 1u);  // JONES: 1981-04-02, dept 20, not SCOTT, above 7000
  EXPECT_EQ(empno[0], 7566);
  EXPECT_STREQ(ename[0], "JONES");
  EXPECT_STREQ(hired[0], "1981/04/02 00:00:00");

  // Running the block again replaces the result set.
  ASSERT_EQ(oexec(&conn_.cda), 0);
  ASSERT_EQ(odefin(&result, 1, reinterpret_cast<ub1*>(empno), 4, 3, -1, nullptr, nullptr, -1, -1,
                   nullptr, nullptr),
            0);
  EXPECT_EQ(ofen(&result, 10), 1403);
  // The count is 1 and not 2, because rpc adds up over the fetches of one result set and starts
  // afresh with the new one.
  EXPECT_EQ(result.rpc, 1u);
  oclose(&result);
}

// The call block of an overloaded procedure runs the declaration its binds' types fit: an
// integer bind opens the rows of a department, a text bind those of a name.
TEST_F(ProcedureTest, CallBlockChoosesTheOverloadByTheBindsTypes) {
  ASSERT_EQ(db_->run("SCOTT", "tiger",
                     "CREATE OR REPLACE PACKAGE PICK AS\n"
                     "  TYPE CUR IS REF CURSOR;\n"
                     "  PROCEDURE ROWS_OF(C IN OUT CUR, K NUMBER);\n"
                     "  PROCEDURE ROWS_OF(C IN OUT CUR, K VARCHAR2);\n"
                     "END PICK;\n/\n"
                     "CREATE OR REPLACE PACKAGE BODY PICK AS\n"
                     "  PROCEDURE ROWS_OF(C IN OUT CUR, K NUMBER) IS\n"
                     "  BEGIN OPEN C FOR SELECT ENAME FROM EMP WHERE DEPTNO = K ORDER BY 1; END;\n"
                     "  PROCEDURE ROWS_OF(C IN OUT CUR, K VARCHAR2) IS\n"
                     "  BEGIN OPEN C FOR SELECT ENAME FROM EMP WHERE ENAME = K; END;\n"
                     "END PICK;\n/\n"),
            "");
  // Runs the block with the given key and returns the fetched names joined by commas, or the error
  // message if the call fails, so that a failure shows up in the comparison.
  auto names = [&](ub1* key, sword keyLength, sword keyType) {
    Cda_Def result{};
    EXPECT_EQ(oopen(&result, &conn_.lda, nullptr, -1, -1, nullptr, -1), 0);
    // Parsed anew on each call, since the earlier binds point to a result area that ended with the
    // previous call. conn_.cda must not be executed again after this lambda returns unless :C is
    // bound again.
    EXPECT_EQ(oparse(&conn_.cda, T("BEGIN PICK.ROWS_OF(:C, :K); END;"), -1, 0, 2), 0);
    EXPECT_EQ(obndra(&conn_.cda, T(":C"), -1, reinterpret_cast<ub1*>(&result), -1, 102, -1, nullptr,
                     nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
              0);
    EXPECT_EQ(obndra(&conn_.cda, T(":K"), -1, key, keyLength, keyType, -1, nullptr, nullptr,
                     nullptr, 0, nullptr, nullptr, -1, -1),
              0);
    std::string out;
    if (oexec(&conn_.cda) != 0) {
      out = conn_.message(conn_.cda.rc);
    } else {
      char name[11];
      EXPECT_EQ(odefin(&result, 1, reinterpret_cast<ub1*>(name), sizeof name, 5, -1, nullptr,
                       nullptr, -1, -1, nullptr, nullptr),
                0);
      // The first name is added without a comma: out goes from empty to "JONES", then to
      // "JONES,SCOTT". Any nonzero return ends the loop, not just the end of the rows.
      while (ofetch(&result) == 0)
        out += std::string(out.empty() ? "" : ",") + name;
    }
    oclose(&result);
    return out;
  };
  sword dept = 20;
  char scott[] = "SCOTT";
  // Datatype 3 is an integer and fits the NUMBER declaration, so 20 is taken as a department; its
  // three names come back sorted by ORDER BY 1.
  EXPECT_EQ(names(reinterpret_cast<ub1*>(&dept), sizeof dept, 3), "JONES,SCOTT,SMITH");
  // sizeof counts the terminator, so the length is 6 for five letters, as the null-terminated
  // datatype 5 expects.
  EXPECT_EQ(names(reinterpret_cast<ub1*>(scott), sizeof scott, 5), "SCOTT");
}

TEST_F(ProcedureTest, CallBlockErrors) {
  Cda_Def result{};
  ASSERT_EQ(oopen(&result, &conn_.lda, nullptr, -1, -1, nullptr, -1), 0);
  // Returns the code of the first step that fails, or 0. The expectations therefore fix the error
  // but not whether parse, bind or execute reports it.
  auto run = [&](const char* block, bool bind) -> int {
    if (oparse(&conn_.cda, T(block), -1, 0, 2) != 0)
      return conn_.cda.rc;
    if (bind && obndra(&conn_.cda, T(":C"), -1, reinterpret_cast<ub1*>(&result), -1, 102, -1,
                       nullptr, nullptr, nullptr, 0, nullptr, nullptr, -1, -1) != 0) {
      return conn_.cda.rc;
    }
    if (oexec(&conn_.cda) != 0)
      return conn_.cda.rc;
    return 0;
  };
  EXPECT_EQ(run("BEGIN EMP_PKG.ALL_EMPS( :C); END;", true), 0);
  EXPECT_EQ(run("BEGIN EMP_PKG.ALL_EMPS( :C, 1); END;", true), 6550);  // too many arguments
  // The first run bound :C on this same cursor area. Error 1008 shows that a new parse drops the
  // earlier binds.
  EXPECT_EQ(run("BEGIN EMP_PKG.ALL_EMPS( :C); END;", false), 1008);    // not bound
  EXPECT_EQ(run("BEGIN EMP_PKG.NOPE( :C); END;", true), 6550);
  // 'x' is passed for N, a NUMBER, and cannot be converted.
  EXPECT_EQ(run("BEGIN EMP_PKG.OPEN_EMPS( :C, 'x', 'A', '1981/01/01 00:00:00', 1); END;", true),
            6502);
  // The text is read with the date format set in SetUp, in which 13 stands in the place of the
  // month.
  EXPECT_EQ(run("BEGIN EMP_PKG.OPEN_EMPS( :C, 1, 'A', '1981/13/01 00:00:00', 1); END;", true),
            1843);
  EXPECT_EQ(run("BEGIN NO_ARGS; END;", false), 0);
  // A cursor variable's area needs no oopen: the call opens it in the session.
  Cda_Def fresh{};
  ASSERT_EQ(oparse(&conn_.cda, T("BEGIN EMP_PKG.ALL_EMPS( :C); END;"), -1, 0, 2), 0);
  EXPECT_EQ(obndra(&conn_.cda, T(":C"), -1, reinterpret_cast<ub1*>(&fresh), -1, 102, -1, nullptr,
                   nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
            0);
  ASSERT_EQ(oexec(&conn_.cda), 0);
  char name[32];
  ASSERT_EQ(odefin(&fresh, 1, reinterpret_cast<ub1*>(name), sizeof name, 5, -1, nullptr, nullptr,
                   -1, -1, nullptr, nullptr),
            0);
  EXPECT_EQ(ofetch(&fresh), 0);
  // 4 is the function code of a SELECT, so the area looks as if the client had run the query
  // itself.
  EXPECT_EQ(fresh.ft, 4);
  EXPECT_EQ(oclose(&fresh), 0);
  oclose(&result);
}

TEST_F(ProcedureTest, OuterJoinKeepsRowsWithoutPartner) {
  auto rows = db_->query("SCOTT", "tiger",
                         "select d.deptno, e.ename from dept d, emp e "
                         "where d.deptno = e.deptno(+) order by d.deptno, e.ename");
  std::vector<std::string> got;
  // A null ENAME is written as NULL, so a department without employees still shows as an entry, as
  // in "10:NULL".
  for (auto& r : rows)
    got.push_back(*r[0] + ":" + (r[1] ? *r[1] : "NULL"));
  EXPECT_EQ(got, (std::vector<std::string>{"10:NULL", "20:JONES", "20:SCOTT", "20:SMITH",
                                           "30:ALLEN", "40:NULL"}));
  // The same join written from the other side, and a condition on the outer table.
  rows = db_->query("SCOTT", "tiger",
                    "select d.dname from emp e, dept d where e.deptno(+) = d.deptno "
                    "and e.sal(+) > 2000 and e.empno is null order by d.dname");
  got.clear();
  for (auto& r : rows)
    got.push_back(*r[0]);
  // The (+) on the salary condition applies it before unmatched departments are filled with nulls.
  // ALLEN earns 1600 and does not count as a partner, so SALES is kept with a null EMPNO. RESEARCH
  // has JONES with 2975 and SCOTT with 3000 and is dropped by the null test.
  EXPECT_EQ(got, (std::vector<std::string>{"ACCOUNTING", "OPERATIONS", "SALES"}));
}

// Uses no fixture, because the version is chosen when a database is built and each value needs a
// new one.
TEST(ServerVersionTest, VersionIsASettingOfTheDatabase) {
  for (const char* v : {"7.1.6.2.0", "7.3.4.0.0"}) {
    ociw32::testing::TestDatabaseOptions o;
    o.serverVersion = v;
    TestDatabase db(o);
    ASSERT_EQ(db.error(), "");
    auto rows = db.query("SYSTEM", "system-test",
                         "select version from product_component_version where product like 'Ora%'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0][0], v);
  }
  ociw32::testing::TestDatabaseOptions bad;
  bad.serverVersion = "six";
  TestDatabase db(bad);
  // A version that cannot be used is reported through error(), and the constructor still returns
  // an object.
  EXPECT_NE(db.error(), "");
}

// The same schema loaded in-process, as tests of other folders load it.
TEST(DemoSchemaTest, LoadsInProcess) {
  TestDatabase db;
  ASSERT_EQ(db.error(), "");
  // The same object is given to the load and used for the logons below, so the passwords agree.
  TestDatabase::DemoPasswords pw;
  ASSERT_EQ(db.loadDemoSchema(pw), "");
  std::string error;
  auto rows =
      db.query("SCOTT", pw.scott, "select note_id, body from notes order by note_id", &error);
  ASSERT_EQ(rows.size(), 6u) << error;
  // The first note has a null body, which must arrive as no value and not as an empty string.
  EXPECT_FALSE(rows[0][1].has_value());
  // The last body is 100000 characters long and has to come back uncut.
  EXPECT_EQ(rows[5][1]->size(), 100000u);
  EXPECT_EQ(db.query("GUEST", pw.guest, "select * from sales.customers", &error).size(), 0u);
  // An empty result alone could also mean an empty table; the error code shows that GUEST was
  // refused. The first nine characters are exactly "ORA-00942".
  EXPECT_EQ(error.substr(0, 9), "ORA-00942");
  EXPECT_EQ(db.query("SCOTT", pw.scott, "select * from customers").size(), 3u);
}

}  // namespace
