// Scripts as SQL*Plus runs them: how a script splits, how its SQL*Plus commands read, and what
// a run leaves in the database, its exit status and its error lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script_runner.h"
#include "test_database.h"

namespace fs = std::filesystem;
using ociw32::PlusCommand;
using ociw32::ScriptStatement;

namespace {

// The search starts again after the text just put in, so a replacement that itself contains the
// searched text is not replaced again. The searched text must not be empty: an empty string is
// found at every position and the loop would not end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) {
    s.replace(p, from.size(), to);
  }
  return s;
}

// Each piece the splitter gives, as "S:text" (SQL), "P:text" (PROMPT) or "C:text" (command).
std::vector<std::string> pieces(const std::string& script) {
  // A script's pieces become plain strings so that a whole script can be compared with one list: a
  // missing, extra or misplaced piece fails, and gtest prints both lists. The line numbers are
  // dropped here; the LineNumbers test looks at them.
  std::vector<std::string> out;
  for (const ScriptStatement& st : ociw32::splitScript(script)) {
    // Any kind other than Sql and Prompt comes out as 'C', so a kind added to ScriptStatement
    // would show up here as a command.
    char k = st.kind == ScriptStatement::Kind::Sql      ? 'S'
             : st.kind == ScriptStatement::Kind::Prompt ? 'P'
                                                        : 'C';
    // The letter is made a string first: adding ":" to a bare char would move a pointer by the
    // char's value instead of joining text.
    out.push_back(std::string(1, k) + ":" + st.text);
  }
  return out;
}

// Statements lose their closing ';' or '/' in the expected text, but keep their own line breaks
// and inner comments. The PL/SQL case keeps the ';' after its last "end", since there the '/' is
// what ends the statement.
TEST(ScriptSplitTest, StatementsCommandsAndComments) {
  struct Case {
    const char* script;
    // An empty list means that the splitter gives nothing at all, as for a script of remarks or a
    // '/' with no statement before it.
    std::vector<std::string> expected;
  } cases[] = {
      // A remark ends at its line whatever white space follows REM.
      {"REM\tmakes t\ncreate table t (n number);\n", {"S:create table t (n number)"}},
      {"REMARK x\nrem\nRem  y;\nREMA z\n", {}},
      {"REMX = 1;\n", {"S:REMX = 1"}},
      // Settings and report formatting are skipped, continuation lines with them.
      {"SET ECHO ON\nset\tfeedback off;\nSPOOL x.log\nCOLUMN a FORMAT a10 -\n HEADING 'A;'\n"
       "TTITLE 'T'\nBTI OFF\nPAUSE\nDEFINE x = 1\nSHOW ALL\nCLEAR BREAKS\nselect 1 from dual;\n",
       {"S:select 1 from dual"}},
      {"set transaction read only;\nSET ROLE ALL;\n",
       {"S:set transaction read only", "S:SET ROLE ALL"}},
      // Comments before a statement are no part of it; a comment alone is no statement.
      {"/* header\n   still; header */\ncreate table t (n number);\n",
       {"S:create table t (n number)"}},
      {"/* one */ select 1 from dual;\n", {"S:select 1 from dual"}},
      {"-- c;\nselect 1 from dual; -- tail\n/* only */\n", {"S:select 1 from dual"}},
      {"select ';' from dual;\n", {"S:select ';' from dual"}},
      {"select 1\n-- not the end;\nfrom dual;\n", {"S:select 1\n-- not the end;\nfrom dual"}},
      // '/' and RUN with no statement in progress run the last one again.
      {"insert into t values (1);\n/\nR\n",
       {"S:insert into t values (1)", "S:insert into t values (1)", "S:insert into t values (1)"}},
      {"/\n", {}},
      {"create procedure p is\nbegin\n  null;\nend;\n/\n",
       {"S:create procedure p is\nbegin\n  null;\nend;"}},
      {"select 1 from dual\n/\n", {"S:select 1 from dual"}},
      // Commands that act come out for the runner, without a trailing ';'.
      {"EXIT;\nquit 3 rollback\n", {"C:EXIT", "C:quit 3 rollback"}},
      {"@sub\n@@ other.sql\nstart x.sql\nSTA y\n",
       {"C:@sub", "C:@@ other.sql", "C:start x.sql", "C:STA y"}},
      {"connect scott/tiger@DEMO\nWHENEVER SQLERROR EXIT FAILURE ROLLBACK\nexec p(1, 'a');\n",
       {"C:connect scott/tiger@DEMO", "C:WHENEVER SQLERROR EXIT FAILURE ROLLBACK",
        "C:exec p(1, 'a')"}},
      {"DESC t\nhost ls\n!ls\n", {"C:DESC t", "C:host ls", "C:!ls"}},
      {"PROMPT hello  world\nPRO\n", {"P:hello  world", "P:"}},
      // Not a command: SQL, which the server judges.
      {"frobnicate t;\n", {"S:frobnicate t"}},
  };
  for (const Case& c : cases) {
    // The script is printed on failure because the cases have no names.
    EXPECT_EQ(pieces(c.script), c.expected) << c.script;
  }
}

TEST(ScriptSplitTest, LineNumbers) {
  auto st = ociw32::splitScript("REM a\n\nselect 1\nfrom dual;\nEXIT\n");
  // Fatal, because the next lines index both elements.
  ASSERT_EQ(st.size(), 2u);
  EXPECT_EQ(st[0].line, 3);
  EXPECT_EQ(st[1].line, 5);
}

TEST(PlusCommandTest, Reads) {
  using K = PlusCommand::Kind;
  using S = PlusCommand::Status;
  using A = PlusCommand::Action;
  // The fields after the kind have defaults, so a row names them up to the last one that differs.
  // {"EXIT", K::Exit} thus also expects a default status, the value 0, a default action and no
  // whenExit.
  struct Case {
    const char* text;
    K kind;
    S status = S::Default;
    // The number given in the command, as in "QUIT 3 COMMIT"; it stays 0 when the status is a word
    // such as FAILURE.
    int value = 0;
    A action = A::Default;
    // Tells WHENEVER ... EXIT from WHENEVER ... CONTINUE, which share a kind. A plain EXIT leaves
    // it false.
    bool whenExit = false;
  } cases[] = {
      {"EXIT", K::Exit},
      {"exit failure rollback", K::Exit, S::Failure, 0, A::Rollback},
      {"QUIT 3 COMMIT", K::Exit, S::Value, 3, A::Commit},
      {"EXIT WARNING", K::Exit, S::Warning},
      {"EXIT SQL.SQLCODE", K::Exit, S::SqlCode},
      {"EXIT ROLLBACK", K::Exit, S::Default, 0, A::Rollback},
      {"EXIT bogus", K::Invalid},
      {"EXIT 1 2", K::Invalid},
      {"WHENEVER SQLERROR EXIT", K::Whenever, S::Default, 0, A::Default, true},
      {"whenever sqlerror exit failure rollback", K::Whenever, S::Failure, 0, A::Rollback, true},
      {"WHENEVER SQLERROR EXIT 9 COMMIT", K::Whenever, S::Value, 9, A::Commit, true},
      {"WHENEVER SQLERROR CONTINUE", K::Whenever},
      {"WHENEVER SQLERROR CONTINUE NONE", K::Whenever, S::Default, 0, A::None},
      {"WHENEVER SQLERROR CONTINUE ROLLBACK", K::Whenever, S::Default, 0, A::Rollback},
      {"WHENEVER SQLERROR CONTINUE FAILURE", K::Invalid},
      {"WHENEVER SQLERROR EXIT NONE", K::Invalid},
      {"WHENEVER SQLERROR", K::Invalid},
      {"WHENEVER OSERROR EXIT FAILURE", K::Whenever, S::Failure, 0, A::Default, true},
      {"@", K::Invalid},
      {"START", K::Invalid},
      {"DISC", K::Disconnect},
      {"CONNECT", K::Invalid},
      {"EXEC", K::Invalid},
      {"HOST ls", K::Unsupported},
  };
  for (const Case& c : cases) {
    PlusCommand p = ociw32::parseCommand(c.text);
    EXPECT_EQ(p.kind, c.kind) << c.text << ": " << p.message;
    // With the wrong kind the other fields would just add noise to the failure, and for an invalid
    // command the test asks nothing of them.
    if (p.kind != c.kind || c.kind == K::Invalid)
      continue;
    EXPECT_EQ(p.status, c.status) << c.text;
    EXPECT_EQ(p.value, c.value) << c.text;
    EXPECT_EQ(p.action, c.action) << c.text;
    EXPECT_EQ(p.whenExit, c.whenExit) << c.text;
  }
  // The file is the first word after "@@", without the argument. No ".sql" is added at this stage,
  // though the run further down does find inc/one.sql from "@@inc/one".
  PlusCommand p = ociw32::parseCommand("@@sub/x arg1");
  EXPECT_EQ(p.kind, K::Run);
  EXPECT_TRUE(p.nested);
  EXPECT_EQ(p.file, "sub/x");
  // Quotes keep a name with blanks together and are not part of it.
  p = ociw32::parseCommand("START \"my file.sql\"");
  EXPECT_EQ(p.file, "my file.sql");
  EXPECT_FALSE(p.nested);
  // The logon text is cut at '/' and '@' into its three parts, and the user keeps the case it was
  // written in.
  p = ociw32::parseCommand("CONN scott/tiger@DEMO");
  EXPECT_EQ(p.kind, K::Connect);
  EXPECT_EQ(p.user, "scott");
  EXPECT_EQ(p.password, "tiger");
  EXPECT_EQ(p.service, "DEMO");
  // EXEC becomes an anonymous PL/SQL block, which brings its own ';' after the call. The splitter
  // has already taken off the one the script may have had.
  p = ociw32::parseCommand("exec p(1, 'a')");
  EXPECT_EQ(p.sql, "BEGIN p(1, 'a'); END;");
  // The table above has no column for osError, so it is checked here.
  EXPECT_TRUE(ociw32::parseCommand("WHENEVER OSERROR CONTINUE").osError);
}

class ScriptRunTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running. The calls that run scripts return their
  // error text, so an empty string means success.
  void SetUp() override {
    ASSERT_EQ(db_.error(), "");
    ASSERT_EQ(db_.runAsSystem("CREATE USER SCOTT IDENTIFIED BY tiger;\n"
                              "GRANT CONNECT, RESOURCE TO SCOTT;"),
              "");
  }
  // gtest builds the fixture anew for a test, so a test starts with its own database, but the
  // cases inside one test share it.
  ociw32::testing::TestDatabase db_;
};

// A run of a script (with the files it includes) against a fresh table T: its status, its
// error lines and the rows it leaves committed in T.
TEST_F(ScriptRunTest, StatusErrorsAndWhatIsCommitted) {
  // A row is one whole run. The first file is the script started; the others are there to be
  // included by it.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // the first one is run
    // Just the setting the run starts with: a WHENEVER SQLERROR in the script takes its place.
    // "whenever exit n commit" starts with true and still stops at the error; "whenever continue"
    // starts with false and goes on.
    bool continueOnError;
    // An error that the run passes over still gives 1 at the end, while WHENEVER SQLERROR EXIT
    // without a status gives 0 in spite of the error. SQL.SQLCODE gives the error's number in
    // full: 942 for ORA-00942.
    int status;
    // Compared as a whole, so an empty text means that no error line may appear.
    std::string err;       // {dir} is the cases' folder
    std::string rows;      // SELECT N FROM T ORDER BY N, comma-separated
    // The default is found in any output, so a case that leaves it out asks nothing of the output.
    std::string out = "";  // a text the output holds
  } cases[] = {
      {"remark with tab",
       {{"m.sql", "REM\tthe table\ninsert into t values (1);\nREM\ninsert into t values (2);\n"}},
       false,
       0,
       "",
       "1,2"},
      {"stops and rolls back",
       {{"m.sql", "insert into t values (1);\nselect * from nope;\ninsert into t values (2);\n"}},
       false,
       1,
       "{dir}/m.sql:2: ORA-00942: table or view does not exist\n",
       ""},
      {"continue commits what succeeded",
       {{"m.sql", "insert into t values (1);\nselect * from nope;\ninsert into t values (2);\n"}},
       true,
       1,
       "{dir}/m.sql:2: ORA-00942: table or view does not exist\n",
       "1,2"},
      {"whenever exit n commit",
       {{"m.sql",
         "whenever sqlerror exit 7 commit\ninsert into t values (1);\n"
         "select * from nope;\ninsert into t values (2);\n"}},
       true,
       7,
       "{dir}/m.sql:3: ORA-00942: table or view does not exist\n",
       "1"},
      {"whenever exit sqlcode rollback",
       {{"m.sql",
         "WHENEVER SQLERROR EXIT SQL.SQLCODE ROLLBACK\ninsert into t values (1);\n"
         "select * from nope;\n"}},
       true,
       942,
       "{dir}/m.sql:3: ORA-00942: table or view does not exist\n",
       ""},
      {"whenever exit commits by default and succeeds",
       {{"m.sql", "WHENEVER SQLERROR EXIT\ninsert into t values (1);\nselect * from nope;\n"}},
       false,
       0,
       "{dir}/m.sql:3: ORA-00942: table or view does not exist\n",
       "1"},
      {"whenever continue",
       {{"m.sql",
         "WHENEVER SQLERROR CONTINUE\ninsert into t values (1);\nselect * from nope;\n"
         "insert into t values (2);\n"}},
       false,
       1,
       "{dir}/m.sql:3: ORA-00942: table or view does not exist\n",
       "1,2"},
      {"whenever continue rollback",
       {{"m.sql",
         "WHENEVER SQLERROR CONTINUE ROLLBACK\ninsert into t values (1);\n"
         "select * from nope;\ninsert into t values (2);\n"}},
       false,
       1,
       "{dir}/m.sql:3: ORA-00942: table or view does not exist\n",
       "2"},
      {"exit rollback",
       {{"m.sql", "insert into t values (1);\nexit rollback\ninsert into t values (2);\n"}},
       false,
       0,
       "",
       ""},
      {"quit commits",
       {{"m.sql", "insert into t values (1);\nquit\ninsert into t values (2);\n"}},
       false,
       0,
       "",
       "1"},
      {"exit in an included file ends the run",
       {{"m.sql", "@@sub\ninsert into t values (2);\n"},
        {"sub.sql", "insert into t values (1);\nEXIT 3\n"}},
       false,
       3,
       "",
       "1"},
      {"@@ is relative to the including script, @ takes a path",
       {{"m.sql", "@@inc/one\n@{dir}/three.sql\n"},
        {"inc/one.sql", "insert into t values (1);\n@@two.sql\n"},
        {"inc/two.sql", "insert into t values (2);\n"},
        {"three.sql", "start {dir}/inc/four\n"},
        {"inc/four.sql", "insert into t values (4);\n"}},
       false,
       0,
       "",
       "1,2,4"},
      {"a missing file",
       {{"m.sql", "insert into t values (1);\n@@nothere\ninsert into t values (2);\n"}},
       true,
       1,
       "{dir}/m.sql:2: SP2-0310: unable to open file \"{dir}/nothere.sql\"\n",
       "1,2"},
      {"endless inclusion",
       {{"m.sql", "@@m.sql\n"}},
       false,
       1,
       "{dir}/m.sql:1: SP2-0309: SQL*Plus command procedures may only be nested to a depth of "
       "20.\n",
       ""},
      {"connect commits the session it leaves",
       {{"m.sql",
         "insert into t values (1);\nconnect scott/tiger\ninsert into t values (2);\n"
         "rollback;\n"}},
       false,
       0,
       "",
       "1"},
      {"connect that fails",
       {{"m.sql", "connect scott/wrong\ninsert into t values (5);\n"}},
       true,
       1,
       "{dir}/m.sql:1: ORA-01017: invalid username/password; logon denied\n"
       "{dir}/m.sql:2: ORA-01012: not logged on\n",
       ""},
      {"a line that is no statement is reported",
       {{"m.sql", "frobnicate the table;\ninsert into t values (1);\n"}},
       true,
       1,
       "{dir}/m.sql:1: ORA-00900: invalid SQL statement\n",
       "1"},
      {"a command ora7sql does not run is reported",
       {{"m.sql", "host ls\ninsert into t values (1);\n"}},
       true,
       1,
       "{dir}/m.sql:1: HOST is a SQL*Plus command ora7sql does not run\n",
       "1"},
      {"a wrong command is reported",
       {{"m.sql", "exit later\ninsert into t values (1);\n"}},
       true,
       1,
       "{dir}/m.sql:1: EXIT takes [SUCCESS|FAILURE|WARNING|n|SQL.SQLCODE] [COMMIT|ROLLBACK]\n",
       "1"},
      {"slash runs the statement again",
       {{"m.sql", "insert into t values (1);\n/\n"}},
       false,
       0,
       "",
       "1,1"},
      {"comments and skipped commands",
       {{"m.sql",
         "/* a\n b; */\n-- c;\nSET ECHO ON\nSPOOL out.log\nCOLUMN n FORMAT 999 -\n"
         " HEADING 'N'\nTTITLE 'x'\nPAUSE\nDEFINE x = 1\nSHOW ALL\n"
         "insert into t values (1); -- d\nSPOOL OFF\nPROMPT done\n"}},
       false,
       0,
       "",
       "1",
       "done\n"},
  };
  fs::path root = fs::path(db_.home()) / "scripts";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for the case alone: the scripts are nearly all called m.sql, and an include must
    // not find a file left by an earlier case.
    fs::path dir = root / std::to_string(++n);
    std::string d = dir.string();
    for (const auto& [name, content] : c.files) {
      // A name may hold a folder, as "inc/one.sql" does, and an ofstream does not create folders.
      fs::create_directories((dir / name).parent_path());
      // The stream is a temporary, closed at the end of this statement, so the file is complete
      // before the runner opens it. {dir} is filled in here because the scripts name files by full
      // path.
      std::ofstream(dir / name) << replaceAll(content, "{dir}", d);
    }
    // The result is ignored on purpose, as the first drop finds no table. Later ones remove the
    // rows of the case before.
    db_.run("SCOTT", "tiger", "DROP TABLE T;\n");  // none before the first case
    ASSERT_EQ(db_.run("SCOTT", "tiger", "CREATE TABLE T (N NUMBER);\n"), "");
    std::ostringstream out, err;
    ociw32::ScriptRunner::Options options;
    options.continueOnError = c.continueOnError;
    // The text of PROMPT is written even so: the last case expects "done" in the output.
    options.quiet = true;
    // Neither the logon below nor the bare "connect scott/tiger" in the scripts names a service,
    // so the database to use is given here.
    options.service = db_.path();
    ociw32::ScriptRunner runner(out, err, options);
    ASSERT_TRUE(runner.connect("SCOTT", "tiger")) << err.str();
    runner.runFile(d + "/" + c.files[0].first, "", 0);
    // The run is finished before T is read: many scripts end with an insert they do not commit
    // themselves, and the query below logs on separately and sees just what was committed.
    EXPECT_EQ(runner.finish(), c.status);
    // The same folder is put into the scripts and into the expected text, so the paths in the
    // messages agree.
    EXPECT_EQ(err.str(), replaceAll(c.err, "{dir}", d));
    EXPECT_NE(out.str().find(c.out), std::string::npos) << out.str();
    std::string rows;
    // Ordering by N makes the text independent of how the rows are stored. Duplicates stay, so a
    // statement run twice by '/' shows as "1,1"; a table without rows gives an empty text.
    for (const auto& r : db_.query("SCOTT", "tiger", "SELECT N FROM T ORDER BY N")) {
      rows += (rows.empty() ? "" : ",") + r[0].value_or("NULL");
    }
    EXPECT_EQ(rows, c.rows);
  }
}

}  // namespace
