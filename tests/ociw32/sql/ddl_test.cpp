// Parsing of schema statements, PL/SQL units and the call block.
#include <gtest/gtest.h>

#include "fixture.h"

namespace ociw32::sql::testing {
namespace {

// Returns a value, so it cannot use ASSERT, which needs a void function. After a parse error the
// test goes on with whatever the statement holds; callers therefore assert the size of a list
// before indexing into it.
Statement parsed(const std::string& text) {
  Statement st;
  SqlError e = parseStatement(text, st);
  EXPECT_FALSE(e) << text << ": " << e.text;
  return st;
}

// Gives the empty string when the text parses, so comparing with an expected message also fails if
// the error is missing.
std::string errorOf(const std::string& text) {
  Statement st;
  return parseStatement(text, st).text;
}

TEST(Ddl, CreateTableTypesAndConstraints) {
  // Names are written in lower case and expected in upper case, since unquoted names are folded.
  // The constraint at the end is an entry in the same list but must not be counted as a fifteenth
  // column.
  Statement st = parsed(
      "create table scott.t (id number(9) not null primary key, name varchar2(30) default "
      "'x', c char, c5 char(5) default 'ab', n number, p number(8,2), i integer, f float, "
      "d date default sysdate, l long, r raw(16), lr long raw, rid rowid, m mlslabel, "
      "constraint t_pk primary key (name)) tablespace users");
  EXPECT_EQ(st.kind, StatementKind::CreateTable);
  EXPECT_EQ(st.object.owner, "SCOTT");
  EXPECT_EQ(st.object.name, "T");
  ASSERT_EQ(st.columns.size(), 14u);
  struct Expected {
    const char* name;
    int16_t code;
    int32_t size;
    int16_t precision, scale;
    bool nullable;
  };
  // CHAR without a length has size 1, INTEGER is a number of precision 38 and scale 0, and FLOAT
  // has precision 126 with scale -127. NAME does not say NOT NULL, but the constraint at the end
  // makes it part of a primary key, and so not nullable.
  const Expected expected[] = {
      {"ID", 2, 22, 9, 0, false}, {"NAME", 1, 30, 0, 0, false},  {"C", 96, 1, 0, 0, true},
      {"C5", 96, 5, 0, 0, true},  {"N", 2, 22, 0, 0, true},      {"P", 2, 22, 8, 2, true},
      {"I", 2, 22, 38, 0, true},  {"F", 2, 22, 126, -127, true}, {"D", 12, 7, 0, 0, true},
      {"L", 8, 0, 0, 0, true},    {"R", 23, 16, 0, 0, true},     {"LR", 24, 0, 0, 0, true},
      {"RID", 11, 6, 0, 0, true}, {"M", 106, 255, 0, 0, true},
  };
  for (size_t i = 0; i < st.columns.size(); ++i) {
    const ColumnDefinition& c = st.columns[i];
    EXPECT_EQ(c.name, expected[i].name);
    // The extra parentheses are needed: the preprocessor would otherwise split the braces at their
    // commas into several macro arguments.
    EXPECT_EQ(c.type, (OraType{expected[i].code, expected[i].size, expected[i].precision,
                               expected[i].scale, expected[i].nullable}))
        << c.name;
  }
  // The key flag is set in both ways of declaring it, beside the column as for ID and in a
  // separate constraint as for NAME.
  EXPECT_TRUE(st.columns[0].primaryKey);
  EXPECT_TRUE(st.columns[1].primaryKey);
  // The default is kept twice: as written, and as SQLite text wrapped in the store function for
  // the column type. The declared length goes into that call, so 'x' for a VARCHAR2(30) becomes
  // ora_store_text('x', 30).
  EXPECT_EQ(st.columns[1].defaultText, "'x'");
  EXPECT_EQ(st.columns[1].defaultSql, "ora_store_text('x', 30)");
  EXPECT_EQ(st.columns[3].defaultSql, "ora_store_char('ab', 5)");
  EXPECT_EQ(st.columns[8].defaultSql, "ora_store_date(ora_sysdate())");
}

TEST(Ddl, CreateTableErrors) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Numeric limits are tried beyond their ends: 4001 characters and precision 39 are each one too
  // many, and scale 200 is over 127. An unknown column gives a different error by place: ORA-00904
  // in a key, ORA-00984 in a default.
  const Case cases[] = {
      {"CREATE TABLE t (a varchar2)", "ORA-00906: missing left parenthesis"},
      {"CREATE TABLE t (a varchar2(4001))",
       "ORA-00910: specified length too long for its datatype"},
      {"CREATE TABLE t (a number(39))",
       "ORA-01727: numeric precision specifier is out of range (1 to 38)"},
      {"CREATE TABLE t (a number(5, 200))",
       "ORA-01728: numeric scale specifier is out of range (-84 to 127)"},
      {"CREATE TABLE t (a blob)", "ORA-00902: invalid datatype"},
      {"CREATE TABLE t (a number, a date)", "ORA-00957: duplicate column name"},
      {"CREATE TABLE t (a number, primary key (b))", "ORA-00904: invalid column name"},
      {"CREATE TABLE t (a number default b)", "ORA-00984: column not allowed here"},
      {"CREATE TABLE t (a number", "ORA-00907: missing right parenthesis"},
      {"CREATE TABLE (a number)", "ORA-00903: invalid table name"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorOf(c.text), c.error) << c.text;
}

TEST(Ddl, ViewsSynonymsUsersGrantsDrops) {
  Statement v = parsed("CREATE OR REPLACE VIEW emp_v (n, s) AS SELECT ename, sal FROM emp;");
  EXPECT_EQ(v.kind, StatementKind::CreateView);
  EXPECT_TRUE(v.orReplace);
  EXPECT_EQ(v.viewColumnNames, (std::vector<std::string>{"N", "S"}));
  // The query text keeps its original case and blanks, but the semicolon that ended the statement
  // is not part of it.
  EXPECT_EQ(v.viewQueryText, "SELECT ename, sal FROM emp");

  Statement s = parsed("create public synonym emp for scott.emp");
  EXPECT_EQ(s.kind, StatementKind::CreateSynonym);
  EXPECT_TRUE(s.isPublic);
  EXPECT_EQ(s.synonymTarget.owner, "SCOTT");
  EXPECT_EQ(s.synonymTarget.name, "EMP");

  // The user name is folded to upper case like other names, while the password keeps the case it
  // was typed in.
  Statement u = parsed("CREATE USER sales IDENTIFIED BY Secret1 DEFAULT TABLESPACE users");
  EXPECT_EQ(u.userName, "SALES");
  EXPECT_EQ(u.password, "Secret1");

  // With ON, the words before it are object privileges and go to privileges; without ON, as in the
  // next grant, they are system privileges and are kept as text. "CREATE SESSION" is two words but
  // one entry.
  Statement g = parsed("GRANT SELECT, UPDATE ON sales.orders TO scott, PUBLIC");
  EXPECT_EQ(g.kind, StatementKind::Grant);
  EXPECT_EQ(g.privileges, (std::vector<Privilege>{Privilege::Select, Privilege::Update}));
  EXPECT_EQ(g.object.owner, "SALES");
  EXPECT_EQ(g.grantees, (std::vector<std::string>{"SCOTT", "PUBLIC"}));
  Statement r = parsed("GRANT CONNECT, CREATE SESSION TO scott");
  EXPECT_EQ(r.systemPrivileges, (std::vector<std::string>{"CONNECT", "CREATE SESSION"}));
  Statement x = parsed("GRANT EXECUTE ON emp_pkg TO public");
  EXPECT_EQ(x.privileges, (std::vector<Privilege>{Privilege::Execute}));

  struct Drop {
    const char* text;
    DropKind kind;
    const char* name;
  };
  // PUBLIC SYNONYM and PACKAGE BODY must be told apart from SYNONYM and PACKAGE by the extra word,
  // so both forms of each are listed. The schema in the first case must not end up in the name.
  const Drop drops[] = {
      {"DROP TABLE scott.emp CASCADE CONSTRAINTS", DropKind::Table, "EMP"},
      {"DROP VIEW v", DropKind::View, "V"},
      {"DROP SYNONYM s", DropKind::Synonym, "S"},
      {"DROP PUBLIC SYNONYM s", DropKind::PublicSynonym, "S"},
      {"DROP PROCEDURE p", DropKind::Procedure, "P"},
      {"DROP PACKAGE BODY k", DropKind::PackageBody, "K"},
      {"DROP PACKAGE k", DropKind::Package, "K"},
  };
  for (const Drop& d : drops) {
    Statement st = parsed(d.text);
    EXPECT_EQ(st.kind, StatementKind::Drop);
    EXPECT_EQ(st.dropKind, d.kind) << d.text;
    EXPECT_EQ(st.object.name, d.name) << d.text;
  }
  // Stands apart from the table above because a dropped user is stored in userName and not in
  // object.name.
  Statement du = parsed("DROP USER sales CASCADE");
  EXPECT_EQ(du.dropKind, DropKind::User);
  EXPECT_EQ(du.userName, "SALES");
  EXPECT_TRUE(du.cascade);
  EXPECT_EQ(errorOf("DROP CLUSTER c"), "ORA-00950: invalid DROP option");
  // SELECT is an object privilege, so without ON the grant is refused and not taken as a system
  // privilege.
  EXPECT_EQ(errorOf("GRANT SELECT TO scott"), "ORA-00969: missing ON keyword");
  EXPECT_EQ(errorOf("GRANT SELECT ON emp TO 42"), "ORA-01935: missing user or role name");

  EXPECT_EQ(parsed("COMMIT WORK").kind, StatementKind::Commit);
  EXPECT_EQ(parsed("rollback").kind, StatementKind::Rollback);
}

TEST(Ddl, AlterSessionDateFormat) {
  Statement st = parsed("ALTER SESSION SET NLS_DATE_FORMAT='YYYY/MM/DD HH24:MI:SS'");
  EXPECT_EQ(st.kind, StatementKind::AlterSessionDateFormat);
  EXPECT_EQ(st.dateFormat, "YYYY/MM/DD HH24:MI:SS");
  // The format is checked while parsing, so an unknown element is refused here and not at the
  // first date that uses it. The blanks around the equals sign, absent above, make no difference.
  EXPECT_EQ(errorOf("ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-ZZ'"),
            "ORA-01821: date format not recognized");
  EXPECT_EQ(errorOf("ALTER SESSION SET SQL_TRACE = TRUE"),
            "ORA-02248: invalid option for ALTER SESSION");
}

// Holds the awkward spots on purpose: a procedure inside a comment, a PROCEDURE keyword on a
// different line from its name, and a constant among the procedures. The test below counts its
// twelve lines and addresses some by index, so an added or moved line changes those numbers.
const char* const kPackage =
    "CREATE OR REPLACE PACKAGE scott.emp_pkg AS\n"
    "  TYPE emp_cur IS REF CURSOR RETURN emp%ROWTYPE;\n"
    "  TYPE any_cur IS REF CURSOR;\n"
    "  TYPE emp_rec IS RECORD (id NUMBER(4), name VARCHAR2(10), hired DATE);\n"
    "  -- procedure commented_out(x NUMBER);\n"
    "  PROCEDURE open_emps (c IN OUT emp_cur, n IN NUMBER, s VARCHAR2,\n"
    "                       d IN DATE DEFAULT SYSDATE);\n"
    "  PROCEDURE\n"
    "    by_record (r IN emp_rec, c IN OUT scott.emp_pkg.any_cur, o OUT INTEGER);\n"
    "  FUNCTION counted RETURN NUMBER;\n"
    "  max_rows CONSTANT NUMBER := 100;\n"
    "END emp_pkg;\n";

TEST(Plsql, PackageSpecWithTypesAndSource) {
  Statement st = parsed(kPackage);
  EXPECT_EQ(st.kind, StatementKind::CreatePackage);
  EXPECT_TRUE(st.orReplace);
  EXPECT_EQ(st.object.owner, "SCOTT");
  EXPECT_EQ(st.object.name, "EMP_PKG");
  ASSERT_EQ(st.types.size(), 3u);
  EXPECT_EQ(st.types[0].kind, TypeDefinition::Kind::RefCursor);
  // The text after RETURN keeps the case of the source, unlike names, which are folded.
  EXPECT_EQ(st.types[0].returnText, "emp%ROWTYPE");
  EXPECT_EQ(st.types[2].kind, TypeDefinition::Kind::Record);
  ASSERT_EQ(st.types[2].fields.size(), 3u);
  EXPECT_EQ(st.types[2].fields[2].name, "HIRED");
  EXPECT_EQ(st.types[2].fields[2].type.scalar.code, kTypeDate);

  // Two procedures and one function. The procedure in the comment and the constant must not add to
  // the count.
  ASSERT_EQ(st.procedures.size(), 3u);
  EXPECT_FALSE(st.procedures[0].isFunction);
  EXPECT_TRUE(st.procedures[2].isFunction);
  EXPECT_EQ(st.procedures[2].name, "COUNTED");
  EXPECT_EQ(st.procedures[2].returnType.scalar.code, kTypeNumber);
  const ProcedureDefinition& open = st.procedures[0];
  EXPECT_EQ(open.name, "OPEN_EMPS");
  ASSERT_EQ(open.arguments.size(), 4u);
  EXPECT_EQ(open.arguments[0].mode, ArgumentMode::InOut);
  EXPECT_EQ(open.arguments[0].type.kind, PlsqlType::Kind::Named);
  // An unqualified type fills typeName alone. The second procedure below uses a three-part name,
  // which is split into owner, package and type.
  EXPECT_EQ(open.arguments[0].type.typeName, "EMP_CUR");
  EXPECT_EQ(open.arguments[1].type.scalar.code, kTypeNumber);
  // The argument s has no mode in the source, and IN is the default.
  EXPECT_EQ(open.arguments[2].mode, ArgumentMode::In);
  EXPECT_TRUE(open.arguments[3].hasDefault);
  EXPECT_EQ(open.arguments[3].defaultText, "SYSDATE");
  const ProcedureDefinition& rec = st.procedures[1];
  EXPECT_EQ(rec.arguments[1].type.owner, "SCOTT");
  EXPECT_EQ(rec.arguments[1].type.packageName, "EMP_PKG");
  EXPECT_EQ(rec.arguments[1].type.typeName, "ANY_CUR");
  EXPECT_EQ(rec.arguments[2].mode, ArgumentMode::Out);
  EXPECT_EQ(rec.arguments[2].type.scalar, integerType());

  // The source from PACKAGE on, one entry per line with its newline.
  ASSERT_EQ(st.sourceLines.size(), 12u);
  // The kept source starts at the word PACKAGE, so CREATE OR REPLACE is not in it. That is why the
  // loop below starts from "CREATE " before it adds the lines.
  EXPECT_EQ(st.sourceLines[0], "PACKAGE scott.emp_pkg AS\n");
  EXPECT_EQ(st.sourceLines[7], "  PROCEDURE\n");
  EXPECT_EQ(st.sourceLines[11], "END emp_pkg;\n");
  // The kept source parses back to the same unit.
  std::string again = "CREATE ";
  for (const std::string& l : st.sourceLines)
    again += l;
  Statement back = parsed(again);
  EXPECT_EQ(back.procedures.size(), 3u);
  // Parsing the kept text must yield exactly the same lines, so storing and reading a unit again
  // does not change it.
  EXPECT_EQ(back.sourceLines, st.sourceLines);
}

TEST(Plsql, ProcedureAndPackageBodies) {
  // The slash on the last line ends the statement as in a script; it belongs neither to the
  // procedure nor to its kept source.
  Statement p = parsed(
      "CREATE PROCEDURE get_emps (c IN OUT emp_pkg.emp_cur, dept IN NUMBER) IS\n"
      "BEGIN\n"
      "  OPEN c FOR SELECT ename, sal FROM emp WHERE deptno = dept ORDER BY ename;\n"
      "  NULL;\n"
      "END get_emps;\n/\n");
  EXPECT_EQ(p.kind, StatementKind::CreateProcedure);
  ASSERT_EQ(p.procedures.size(), 1u);
  ASSERT_EQ(p.procedures[0].body.size(), 2u);
  EXPECT_EQ(p.procedures[0].body[0].kind, BodyStatement::Kind::OpenFor);
  EXPECT_EQ(p.procedures[0].body[0].cursorName, "C");
  // The query runs from SELECT up to its semicolon, which is left out, so the text can be given to
  // compileQuery as it stands, as is done further down.
  EXPECT_EQ(p.procedures[0].body[0].selectText,
            "SELECT ename, sal FROM emp WHERE deptno = dept ORDER BY ename");
  EXPECT_EQ(p.procedures[0].body[1].kind, BodyStatement::Kind::Null);
  EXPECT_EQ(p.sourceLines.back(), "END get_emps;\n");

  // The first body ends with a plain END and the second repeats its name after END; both forms
  // must close the procedure so that the next declaration, or the END of the package, is found.
  Statement b = parsed(
      "CREATE OR REPLACE PACKAGE BODY emp_pkg AS\n"
      "  PROCEDURE open_emps (c IN OUT emp_cur, n IN NUMBER) IS\n"
      "  BEGIN OPEN c FOR SELECT * FROM emp WHERE sal > n; END;\n"
      "  PROCEDURE nothing IS BEGIN NULL; END nothing;\n"
      "END;");
  EXPECT_EQ(b.kind, StatementKind::CreatePackageBody);
  ASSERT_EQ(b.procedures.size(), 2u);
  EXPECT_EQ(b.procedures[0].body[0].selectText, "SELECT * FROM emp WHERE sal > n");
  EXPECT_EQ(b.procedures[1].name, "NOTHING");

  // The query of an OPEN ... FOR sees the procedure's arguments as bind parameters.
  TestCatalogue catalogue;
  SessionContext context;
  context.user = "SCOTT";
  CompileOptions options;
  // Stands in for the procedure's arguments. DEPT has a number type, while C is a cursor that the
  // query does not mention.
  options.variables = {{"C", OraType{0, 0, 0, 0, true}}, {"DEPT", numberType()}};
  CompiledStatement c;
  SqlError e = compileQuery(p.procedures[0].body[0].selectText, catalogue, context, options, c);
  ASSERT_FALSE(e) << e.text;
  // Lists the variables the query really uses, so C is absent. The position in this list matches
  // the number in the SQLite text: DEPT is first and appears as ?1, while deptno is still resolved
  // as a column of the table.
  EXPECT_EQ(c.parameters, (std::vector<std::string>{"DEPT"}));
  EXPECT_NE(c.sqliteText.find("\"t1\".\"DEPTNO\" = ?1"), std::string::npos) << c.sqliteText;
}

// Bodies beyond OPEN ... FOR and NULL are the runtime interpreter's: kept whole, to their END.
TEST(Plsql, OtherBodiesAreKeptForTheInterpreter) {
  // The parser must match the END IF, the END LOOP and the inner block before it can take the last
  // END as the end of the procedure.
  Statement p = parsed(
      "CREATE PROCEDURE p IS x NUMBER; BEGIN IF x > 1 THEN x := 1; END IF;\n"
      "  FOR r IN (SELECT 1 FROM dual) LOOP NULL; END LOOP; BEGIN NULL; END; END p;");
  ASSERT_EQ(p.procedures.size(), 1u);
  EXPECT_TRUE(p.procedures[0].plsqlBody);
  EXPECT_TRUE(p.procedures[0].body.empty());
  // The input does not end with a newline, but the last source line gets one like the others.
  EXPECT_EQ(p.sourceLines.back(),
            "  FOR r IN (SELECT 1 FROM dual) LOOP NULL; END LOOP; BEGIN NULL; END; END p;\n");
  // The END that closes CASE must not be taken for the end of the function, or the procedure q
  // after it would be lost.
  Statement b = parsed(
      "CREATE PACKAGE BODY k AS\n"
      "  FUNCTION f(n NUMBER) RETURN NUMBER IS BEGIN RETURN CASE WHEN n > 0 THEN 1 END; END;\n"
      "  PROCEDURE q IS BEGIN NULL; END q;\n"
      "END k;");
  ASSERT_EQ(b.procedures.size(), 2u);
  EXPECT_TRUE(b.procedures[0].isFunction);
  EXPECT_TRUE(b.procedures[0].plsqlBody);
  EXPECT_EQ(b.procedures[0].sourceLine, 2u);
  // The choice is made for each procedure and not for the whole package: a body of NULL alone
  // stays in the simple form beside one that needs the interpreter.
  EXPECT_FALSE(b.procedures[1].plsqlBody);
  // Compares the nine characters of the error number and leaves the rest of the message open. The
  // first text lacks the semicolon after END, and the second closes the IF but not the block.
  EXPECT_EQ(errorOf("CREATE PROCEDURE p IS BEGIN NULL; END").substr(0, 9), "ORA-06550");
  EXPECT_EQ(errorOf("CREATE PROCEDURE p IS BEGIN IF x THEN NULL; END IF;").substr(0, 9),
            "ORA-06550");
}

TEST(Plsql, CallBlock) {
  // One argument of each kind the call block knows, with a date-like string and a negative number
  // among them.
  Statement st = parsed(
      "BEGIN SCOTT.EMP_PKG.OPEN_EMPS( :C, 10, 'SALES', '1998-01-19 00:00:00.000', -2.5, "
      "'O''Brien', NULL); END;");
  EXPECT_EQ(st.kind, StatementKind::PlsqlCall);
  EXPECT_EQ(st.callName, (std::vector<std::string>{"SCOTT", "EMP_PKG", "OPEN_EMPS"}));
  ASSERT_EQ(st.callArguments.size(), 7u);
  EXPECT_EQ(st.callArguments[0].kind, PlsqlArgument::Kind::Placeholder);
  // The placeholder's name is stored without its colon.
  EXPECT_EQ(st.callArguments[0].value, "C");
  EXPECT_EQ(st.callArguments[1].kind, PlsqlArgument::Kind::Number);
  EXPECT_EQ(st.callArguments[1].value, "10");
  // A quoted date stays plain text; the parser does not guess a type from its content.
  EXPECT_EQ(st.callArguments[3].kind, PlsqlArgument::Kind::Text);
  // The minus sign is taken into the number, so -2.5 remains a simple argument and does not turn
  // the call into a general block.
  EXPECT_EQ(st.callArguments[4].value, "-2.5");
  EXPECT_EQ(st.callArguments[5].value, "O'Brien");
  EXPECT_EQ(st.callArguments[6].kind, PlsqlArgument::Kind::Null);
  // A call without parentheses is accepted too, and its name is folded to upper case.
  EXPECT_EQ(parsed("begin p; end;").callName, (std::vector<std::string>{"P"}));
  // Anything else is a block for the runtime's interpreter (which reports its errors).
  EXPECT_EQ(parsed("BEGIN SCOTT.P( :C, ); END;").kind, StatementKind::PlsqlBlock);
  EXPECT_EQ(parsed("DECLARE x NUMBER; BEGIN x := 1; END;").kind, StatementKind::PlsqlBlock);
}

}  // namespace
}  // namespace ociw32::sql::testing
