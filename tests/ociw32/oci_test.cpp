// The OCI functions' contract, through the C interface, against a real database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "oci_helpers.h"
#include "ociw32_admin.h"
#ifndef _WIN32
#include <unistd.h>
#endif

using namespace ociw32_test;
using ociw32::testing::TestDatabase;

namespace {

// Checks return codes, delivered bytes and message texts of the OCI calls by running them on one
// database that is created once and shared by the suite. The suite set-up creates the SCOTT user
// and the tables the tests read, and each test gets a new session through the fixture. A typical
// test follows the order the interface needs: parse, define output buffers, execute, fetch, then
// compare buffers and the row count. What a test commits outlives it, so tests that create tables
// drop them again. Fault plans are cleared around each test.
class OciTest : public ::testing::Test {
 protected:
  // Runs once, before the first test. The order matters: SCOTT must exist before anything can run
  // as SCOTT, and the tables must exist before the loops below fill them. Later tests rely on the
  // exact values stored here.
  static void SetUpTestSuite() {
    db_ = new TestDatabase();
    ASSERT_EQ(db_->error(), "");
    ASSERT_EQ(db_->runAsSystem("CREATE USER SCOTT IDENTIFIED BY tiger;\n"
                               "GRANT CONNECT, RESOURCE TO SCOTT;"),
              "");
    ASSERT_EQ(db_->run("SCOTT", "tiger", R"(
CREATE TABLE VALS (ID NUMBER(9), NAME VARCHAR2(10), AMOUNT NUMBER(9,2), HIRED DATE,
  CODE CHAR(5), BIG NUMBER, F FLOAT, R RAW(4));
INSERT INTO VALS VALUES (1, 'ONE', 12.5,
  TO_DATE('1998-01-19 10:20:30', 'YYYY-MM-DD HH24:MI:SS'), 'AB', 70000, 1.5, NULL);
INSERT INTO VALS VALUES (2, NULL, -0.01, NULL, NULL, 3000000000, NULL, NULL);
CREATE TABLE N151 (N NUMBER(9));
CREATE TABLE N150 (N NUMBER(9));
CREATE TABLE LONGS (ID NUMBER(9), TXT LONG);
COMMIT;
)"),
              "");
    // This session is closed when the function returns, and a logoff without a commit rolls back,
    // so the COMMIT at the end is what makes the rows visible to the tests.
    Conn c(db_->connectText("SCOTT"), "tiger");
    ASSERT_TRUE(c.ok);
    // N150 gets the numbers 1 to 150 and N151 gets 1 to 151. Read in order of N, a row's value is
    // therefore its position, which lets the fetch tests tell from a value which row arrived.
    for (int table = 150; table <= 151; ++table) {
      for (int i = 1; i <= table; ++i) {
        std::string sql =
            "INSERT INTO N" + std::to_string(table) + " VALUES (" + std::to_string(i) + ")";
        ASSERT_EQ(c.exec(sql), 0) << c.message(c.cda.rc);
      }
    }
    // LONG values of the sizes around the 2000-byte pieces, inserted through binds.
    ASSERT_EQ(oparse(&c.cda, T("INSERT INTO LONGS VALUES (:ID, :TXT)"), -1, 0, 2), 0);
    // The size doubles as the row's ID, so a test can look up a value by its length. 1999, 2000
    // and 2001 lie just below, on and above one piece; 4500 ends inside a third piece and 100000
    // ends exactly on a piece boundary.
    for (int size : {1999, 2000, 2001, 4500, 100000}) {
      std::string v(static_cast<size_t>(size), 'x');
      // The letter depends on the position, so a lost or repeated piece shows up. 2000 % 26 is 24,
      // so the piece starting at offset 2000 must begin with 'y', not with 'a' like the first one.
      for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<char>('a' + i % 26);
      // The statement is parsed once, but id and v are new variables in each pass, so both must be
      // bound again before the execute reads them.
      sword id = size;
      ASSERT_EQ(obndra(&c.cda, T(":ID"), -1, reinterpret_cast<ub1*>(&id), sizeof id, 3, -1, nullptr,
                       nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
                0);
      ASSERT_EQ(obndra(&c.cda, T(":TXT"), -1, reinterpret_cast<ub1*>(v.data()),
                       static_cast<sword>(v.size()), 8, -1, nullptr, nullptr, nullptr, 0, nullptr,
                       nullptr, -1, -1),
                0);
      ASSERT_EQ(oexec(&c.cda), 0) << c.message(c.cda.rc);
      EXPECT_EQ(c.cda.rpc, 1u);
    }
    // ID 0 stands for the value of length zero, which is stored as NULL.
    ASSERT_EQ(c.exec("INSERT INTO LONGS VALUES (0, NULL)"), 0);
    ASSERT_EQ(c.exec("COMMIT"), 0);
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  // The reset comes before the logon so that a plan left behind cannot make the logon itself fail.
  // If the logon fails, the fatal assertion keeps the test body from running.
  void SetUp() override {
    ociw32_fault_reset();
    ASSERT_EQ(conn_.open(db_->connectText("SCOTT"), "tiger"), 0);
  }
  // The fixture is destroyed after this, so conn_ closes its cursor and logs off with no planned
  // fault in place.
  void TearDown() override { ociw32_fault_reset(); }

  // Shared by the whole suite: created in SetUpTestSuite and deleted in TearDownTestSuite. The
  // tests borrow it.
  static TestDatabase* db_;
  // GoogleTest builds a new fixture object for each test, so a changed date format or an
  // uncommitted row ends with the session of the test that made it.
  Conn conn_;
};

TestDatabase* OciTest::db_ = nullptr;

TEST_F(OciTest, AreasThatWereNeverOpenedOrAreClosedAreRefused) {
  // The pattern imitates an area in uninitialised memory. The library has to recognise that it
  // never opened this area, whatever its fields contain, and still store 1001 in its rc.
  Cda_Def garbage;
  std::memset(&garbage, 0xA5, sizeof garbage);
  EXPECT_EQ(oparse(&garbage, T("select * from dual"), -1, 0, 2), 1001);
  EXPECT_EQ(garbage.rc, 1001);
  EXPECT_EQ(ofen(&garbage, 1), 1001);
  EXPECT_EQ(oclose(&garbage), 1001);

  // A copy of an open area is not the area.
  Cda_Def copy = conn_.cda;
  EXPECT_EQ(oexec(&copy), 1001);

  // Opening and closing a second cursor on the same logon shows that a closed area is refused
  // although its memory is still there.
  Cda_Def second{};
  ASSERT_EQ(oopen(&second, &conn_.lda, nullptr, -1, -1, nullptr, -1), 0);
  ASSERT_EQ(oclose(&second), 0);
  EXPECT_EQ(oparse(&second, T("select * from dual"), -1, 0, 2), 1001);

  Lda_Def nolda{};
  Cda_Def c{};
  EXPECT_NE(oopen(&c, &nolda, nullptr, -1, -1, nullptr, -1), 0);
  EXPECT_NE(ologof(&nolda), 0);
  // With no area to hold an rc, the return value is the one place the code can appear.
  EXPECT_EQ(ocan(nullptr), 1001);
}

TEST_F(OciTest, CursorsOfALoggedOffSessionAreInvalid) {
  Conn other(db_->connectText("SCOTT"), "tiger");
  ASSERT_TRUE(other.ok);
  // Logs off underneath an open cursor, going around Conn::close() on purpose.
  ASSERT_EQ(ologof(&other.lda), 0);
  EXPECT_NE(oparse(&other.cda, T("select * from dual"), -1, 0, 2), 0);
  // Keeps the destructor from closing the cursor and logging off a second time.
  other.ok = false;
}

// A logon that fails says why: the ORA code, and in its text the service looked for, the
// services.conf looked in, the file and what is wrong with it.
TEST_F(OciTest, LogonErrors) {
#ifdef _WIN32
  const std::string sep = "\\";
#else
  const std::string sep = "/";
#endif
  const std::string home = db_->home();
  const std::string conf = home + sep + "services.conf";
  std::ofstream(home + sep + "empty.db").close();
  // 300 bytes are more than the 100-byte header of an SQLite file, so this file is long enough to
  // be one and is refused for its content.
  std::ofstream(home + sep + "text.db") << std::string(300, 'x');
  std::filesystem::create_directories(home + sep + "folder.db");
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((home + sep + "other.db").c_str(), &other), SQLITE_OK);
    // SQLite writes nothing to a new file until something is stored in it. Without this table
    // other.db would have no content and would not exercise the check for a missing catalogue.
    sqlite3_exec(other, "CREATE TABLE T (A)", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
  // The service is known but its file does not exist. The message must then name both the file and
  // the service; a path given directly, as in the /no/such/file.db row, yields the file alone.
  db_->addService("MISSING", "missing.db");
  const std::string verify = " failed verification check - ";
  // One logon attempt and its expected outcome. Code 0 marks a logon that must succeed.
  struct Case {
    std::string connect, password;
    int code;
    std::string message;  // empty: the code's standard text is not checked
  } cases[] = {
      {db_->connectText("SCOTT"), "wrong", 1017,
       "ORA-01017: invalid username/password; logon denied"},
      {db_->connectText("NOBODY"), "tiger", 1017, ""},
      {"SCOTT@NO_SUCH_SERVICE", "tiger", 12154,
       "ORA-12154: TNS:could not resolve service name: \"NO_SUCH_SERVICE\" is not in " + conf},
      {"SCOTT@NOPE:HR", "tiger", 12154,
       "ORA-12154: TNS:could not resolve service name: \"NOPE:HR\" or \"NOPE\" is not in " + conf},
      {"SCOTT@MISSING", "tiger", 1157,
       "ORA-01157: cannot identify/lock data file " + home + sep +
           "missing.db - no such file (service \"MISSING\" in " + conf + ")"},
      {"SCOTT@/no/such/file.db", "tiger", 1157,
       "ORA-01157: cannot identify/lock data file /no/such/file.db - no such file"},
      {"SCOTT@" + home + sep + "folder.db", "tiger", 1157,
       "ORA-01157: cannot identify/lock data file " + home + sep + "folder.db - it is a folder"},
      {"SCOTT@" + home + sep + "empty.db", "tiger", 1122,
       "ORA-01122: database file " + home + sep + "empty.db" + verify +
           "the file is empty (a database is made with ora7sql --create)"},
      {"SCOTT@" + home + sep + "text.db", "tiger", 1122,
       "ORA-01122: database file " + home + sep + "text.db" + verify +
           "the file is not a database"},
      {"SCOTT@" + home + sep + "other.db", "tiger", 1122,
       "ORA-01122: database file " + home + sep + "other.db" + verify +
           "not a database of this server (no catalogue)"},
      {"SCOTT@" + db_->path(), "tiger", 0, ""},               // a path is a service
      {"scott", "tiger", 0, ""},                              // the DEFAULT service, name folded
      {"SCOTT@" + db_->service(), "tiger", 0, ""},            // through services.conf
      {"SCOTT@" + db_->service() + ":NODB", "tiger", 0, ""},  // database part falls back
  };
  for (const Case& c : cases) {
    // Each attempt starts from a zeroed logon area, so the rc checked below cannot come from the
    // attempt before.
    Lda_Def lda{};
    ub1 hda[OCI7_HDA_SIZE];
    sword rc = orlon(&lda, hda, T(c.connect), -1, T(c.password), -1, 0);
    EXPECT_EQ(rc, c.code) << c.connect;
    EXPECT_EQ(lda.rc, c.code) << c.connect;
    if (rc == 0) {
      ologof(&lda);
      continue;
    }
    char buf[1024] = {0};
    // Asking through the area of the failed logon gives the detailed text. The same code asked
    // through a healthy session gives the bare standard text, as the test of the messages shows
    // for 12154.
    oerhms(&lda, static_cast<sb2>(rc), T(buf), sizeof buf);
    std::string m = buf;
    if (!m.empty() && m.back() == '\n')
      m.pop_back();
    if (!c.message.empty()) {
      EXPECT_EQ(m, c.message) << c.connect;
    }
  }
  // A home folder without services.conf, and the default service.
  std::string bare = home + sep + "bare";
  std::filesystem::create_directories(bare);
  // The environment belongs to the whole process, so the variable is set back further down. The
  // checks in between are EXPECTs, which do not leave the function, so a failed one cannot skip
  // that step.
  ociw32::testing::setEnvironment("OCIW32_HOME", bare);
  Lda_Def lda{};
  ub1 hda[OCI7_HDA_SIZE];
  EXPECT_EQ(orlon(&lda, hda, T("SCOTT"), -1, T("tiger"), -1, 0), 12154);
  char buf[1024] = {0};
  oerhms(&lda, 12154, T(buf), sizeof buf);
  // Cuts trailing newlines. If the text is empty, find_last_not_of answers npos, adding 1 wraps it
  // to 0, and substr gives an empty string instead of throwing.
  EXPECT_EQ(std::string(buf).substr(0, std::string(buf).find_last_not_of('\n') + 1),
            "ORA-12154: TNS:could not resolve service name: the default service \"DEFAULT\" (no "
            "service given), and there is no " +
                bare + sep + "services.conf");
  ociw32::testing::setEnvironment("OCIW32_HOME", home);
  // Creating a database where there is no folder for it.
  char message[1024] = {0};
  std::string nowhere = home + sep + "nofolder" + sep + "x.db";
  // There is no logon area here to ask for the message, so the function fills the caller's buffer
  // itself.
  EXPECT_EQ(ociw32_create_database(nowhere.c_str(), "a", "b", nullptr, message, sizeof message),
            1119);
  EXPECT_EQ(std::string(message), "ORA-01119: error in creating database file '" + nowhere +
                                      "': the folder " + home + sep + "nofolder does not exist");
}

#ifndef _WIN32
// A folder without write access: SQLite cannot keep its -wal and -shm files there.
TEST_F(OciTest, LogonToAFolderWithoutWriteAccess) {
  if (geteuid() == 0)
    GTEST_SKIP() << "write access is not refused to root";
  std::string folder = db_->home() + "/locked";
  std::filesystem::create_directories(folder);
  std::string path = folder + "/db.db";
  char message[512];
  ASSERT_EQ(ociw32_create_database(path.c_str(), "a", "b", nullptr, message, sizeof message), 0)
      << message;
  // Takes away the owner's write permission and leaves the others, so the file can still be
  // reached and the failure is about writing. The database has to be created before this.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  Lda_Def lda{};
  ub1 hda[OCI7_HDA_SIZE];
  sword rc = orlon(&lda, hda, T("SYSTEM@" + path), -1, T("b"), -1, 0);
  char buf[1024] = {0};
  oerhms(&lda, static_cast<sb2>(rc), T(buf), sizeof buf);
  // Write access comes back before any check of the result, so the folder can be removed again
  // however the test ends.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(rc, 1157);
  EXPECT_EQ(std::string(buf), "ORA-01157: cannot identify/lock data file " + path +
                                  " - the folder " + folder +
                                  " is not writable (the database keeps its -wal and -shm files "
                                  "beside it)\n");
  if (rc == 0)
    ologof(&lda);
}
#endif

// Statement texts that are not statements give an ORA error, never a crash; the cursor stays
// usable afterwards.
TEST_F(OciTest, MalformedStatementTextsGiveOracleErrors) {
  // About a million open parentheses (1,048,576), which would exhaust the stack of a parser that
  // recursed once for each without a limit.
  std::string huge(1 << 20, '(');
  // The explicit length 27 is 18 characters of statement, the NUL and 8 more characters. It keeps
  // the part after the NUL in the string, and the same length is passed to oparse below.
  std::string nul("select * from dual\0 garbage", 27);
  // A length of -1 means the text ends at its NUL; any other value is the number of bytes to read.
  // The row with length 6 therefore parses just "select" out of a valid statement.
  struct Case {
    std::string text;
    sb4 length;
  } cases[] = {{"", -1},
               {";", -1},
               {"select", -1},
               {"select 'abc from dual", -1},
               {huge, -1},
               {nul, 27},
               {"select * from dual", 6},
               {"BEGIN", -1},
               {"BEGIN x(; END;", -1},
               {"\x01\xff\xfe", -1}};
  for (const Case& c : cases) {
    sword rc = oparse(&conn_.cda, T(c.text), c.length, 0, 2);
    // The cut keeps the failure output short when the huge text is the one that failed.
    EXPECT_NE(rc, 0) << c.text.substr(0, 40);
    EXPECT_EQ(conn_.cda.rc, rc);
    // rfind with start position 0 can match only at the beginning, so this is a test for the
    // prefix.
    EXPECT_EQ(conn_.message(rc).rfind("ORA-", 0), 0u);
  }
  EXPECT_EQ(oparse(&conn_.cda, nullptr, -1, 0, 2), 1009);
  // The same cursor has been through all the failures above and must still parse and execute.
  EXPECT_EQ(conn_.exec("select * from dual"), 0);
}

// services.conf: comments, names without regard to case, relative paths, service:database
// entries, the default service from the environment.
TEST_F(OciTest, ServicesResolveThroughTheConfigurationFile) {
  {
    // Opened for appending, so the entries already in the file stay. The inner block closes the
    // stream, which flushes the lines to disk before the first logon reads them.
    std::ofstream conf(db_->home() + "/services.conf", std::ios::app);
    conf << "# a comment line\n"
         << "   relative   =   test.db   \n"
         << "other = /nowhere/missing.db\n"
         << "OTHER:MAIN = " << db_->path() << "\n";
  }
  // The codes tell how a name was resolved. OTHER:MAIN has an entry of its own and logs on;
  // OTHER:NONE has none, falls back to "other" and gets 1157 for its missing file; NONE matches
  // nothing and gets 12154.
  struct Case {
    std::string connect;
    int code;
  } cases[] = {{"SCOTT@RELATIVE", 0},   {"SCOTT@relative", 0},      {"SCOTT@other", 1157},
               {"SCOTT@OTHER:MAIN", 0}, {"SCOTT@OTHER:NONE", 1157}, {"SCOTT@NONE", 12154}};
  for (const Case& c : cases) {
    Lda_Def lda{};
    ub1 hda[OCI7_HDA_SIZE];
    EXPECT_EQ(orlon(&lda, hda, T(c.connect), -1, T("tiger"), -1, 0), c.code) << c.connect;
    if (lda.rc == 0)
      ologof(&lda);
  }
  ociw32::testing::setEnvironment("OCIW32_DEFAULT_SERVICE", "other");
  Lda_Def lda{};
  ub1 hda[OCI7_HDA_SIZE];
  // 1157 is the error of the missing file behind "other", so it proves that the variable chose the
  // service. The usual default would have logged on.
  EXPECT_EQ(orlon(&lda, hda, T("SCOTT"), -1, T("tiger"), -1, 0), 1157);
  ociw32::testing::setEnvironment("OCIW32_DEFAULT_SERVICE", "");
  EXPECT_EQ(orlon(&lda, hda, T("SCOTT"), -1, T("tiger"), -1, 0), 0);
  ologof(&lda);
}

// The fourth argument of oparse selects the mode: 1 defers the work, 0 does it at once. In
// deferred mode an error in the statement appears at a later call, so callers must check that one
// too.
TEST_F(OciTest, DeferredParseReportsErrorsWithDescribeOrExecute) {
  // Deferred: the parse and the define succeed, the error comes with the call that sends them.
  EXPECT_EQ(oparse(&conn_.cda, T("select nosuch from vals"), -1, 1, 2), 0);
  sword v;
  EXPECT_EQ(odefin(&conn_.cda, 1, reinterpret_cast<ub1*>(&v), 4, 3, -1, nullptr, nullptr, -1, -1,
                   nullptr, nullptr),
            0);
  EXPECT_EQ(oexec(&conn_.cda), 904);
  // The failed execute leaves the cursor without a parsed statement, so repeating it gives 1003,
  // not 904 again. A new oparse is needed first.
  EXPECT_EQ(oexec(&conn_.cda), 1003);
  EXPECT_EQ(oparse(&conn_.cda, T("select * from no_such_table"), -1, 1, 2), 0);
  EXPECT_EQ(oexec(&conn_.cda), 942);
  // Immediate: the parse itself fails.
  EXPECT_EQ(oparse(&conn_.cda, T("select * from no_such_table"), -1, 0, 2), 942);
  EXPECT_EQ(oparse(&conn_.cda, T("selec 1 from dual"), -1, 0, 2), 900);
}

// The condition 0 = 1 selects no rows, and no execute is made: the description comes from the
// parsed statement alone.
TEST_F(OciTest, DescribeReportsOracleTypesAndEndsWith1007) {
  ASSERT_EQ(oparse(&conn_.cda, T("select * from vals where 0 = 1"), -1, 0, 2), 0);
  struct Expect {
    const char* name;
    sb2 type;
    sb4 size;
    sb2 prec, scale;
  } expected[] = {{"ID", 2, 22, 9, 0},     {"NAME", 1, 10, 0, 0}, {"AMOUNT", 2, 22, 9, 2},
                  {"HIRED", 12, 7, 0, 0},  {"CODE", 96, 5, 0, 0}, {"BIG", 2, 22, 0, 0},
                  {"F", 2, 22, 126, -127}, {"R", 23, 4, 0, 0}};
  // Positions count from 1. After the eight columns pos is 9, one past the last, which is the
  // value the 1007 check below uses.
  sword pos = 1;
  for (const Expect& e : expected) {
    // cbufl works both ways: it goes in as the capacity of the name buffer and comes back as the
    // length of the name. The name is therefore built from that length and not from a terminator.
    sb4 dbsize = -1, cbufl = 35, dsize = -1;
    sb2 dbtype = -1, prec = -1, scale = -1, nullok = -1;
    sb1 name[35];
    ASSERT_EQ(
        odescr(&conn_.cda, pos++, &dbsize, &dbtype, name, &cbufl, &dsize, &prec, &scale, &nullok),
        0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), static_cast<size_t>(cbufl)), e.name);
    EXPECT_EQ(dbtype, e.type) << e.name;
    EXPECT_EQ(dbsize, e.size) << e.name;
    // Precision and scale are compared for NUMBER columns alone. FLOAT is one of them, told apart
    // by precision 126 and scale -127.
    if (e.type == 2) {
      EXPECT_EQ(prec, e.prec) << e.name;
      EXPECT_EQ(scale, e.scale) << e.name;
    }
    // No column of VALS is declared NOT NULL, so each must be reported as nullable.
    EXPECT_EQ(nullok, 1);
  }
  sb4 dbsize;
  sb2 dbtype;
  // Outputs the caller does not want may be passed as null pointers.
  EXPECT_EQ(odescr(&conn_.cda, pos, &dbsize, &dbtype, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr),
            1007);
  EXPECT_EQ(
      odescr(&conn_.cda, 0, &dbsize, &dbtype, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
      1007);
  // A name longer than the caller's buffer is cut to it.
  sb1 small[3];
  sb4 len = 3;
  ASSERT_EQ(
      odescr(&conn_.cda, 3, nullptr, nullptr, small, &len, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 3), "AMO");
  // Expressions: COUNT(*) is an unconstrained NUMBER named as written.
  ASSERT_EQ(oparse(&conn_.cda, T("select count(*) from vals"), -1, 0, 2), 0);
  sb1 name[35];
  sb4 cbufl = 35;
  sb2 prec = -1, scale = -1;
  ASSERT_EQ(odescr(&conn_.cda, 1, &dbsize, &dbtype, name, &cbufl, nullptr, &prec, &scale, nullptr),
            0);
  EXPECT_EQ(dbtype, 2);
  // The name comes back in upper case although the statement spells it in lower case.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name), static_cast<size_t>(cbufl)), "COUNT(*)");
}

// One value of the VALS table fetched through one external type.
struct Conversion {
  const char* select;
  sword ftype;
  sword bufl;
  // If this is not 0 the fetch itself fails, and the fields after it are not compared.
  int fetchCode;      // what ofetch answers
  // 0 means the value arrived whole, -1 that it is NULL, and a positive number is the full length
  // of a text that was cut.
  sb2 indicator;      // with an indicator
  // With an indicator defined, NULL (1405) and a cut text (1406) are reported here while ofetch
  // still answers 0.
  ub2 columnCode;     // the column return code
  std::string bytes;  // the bytes written (for text: up to the terminator)
};

// Takes the first n bytes of v as they lie in memory, with n at most 8. On a little-endian machine
// these are the low-order ones: 70000 is 0x11170, so four bytes are 70 11 01 00.
std::string bytesOf(int64_t v, size_t n) {
  std::string s(n, '\0');
  std::memcpy(s.data(), &v, n);
  return s;
}

std::string bytesOfDouble(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);
  return s;
}

std::string bytesOfFloat(float f) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &f, 4);
  return s;
}

TEST_F(OciTest, DefinedExternalTypesConvertValues) {
  // Integer rows probe the range of the slot: 70000 exceeds the 32767 of two signed bytes, and
  // 3000000000 exceeds the 2147483647 of four but fits type 68, which is unsigned and so refuses
  // -70000. A fraction is no error: 12.5 arrives as 12.
  const Conversion cases[] = {
      {"select id from vals where id = 1", 3, 4, 0, 0, 0, bytesOf(1, 4)},
      {"select id from vals where id = 1", 3, 1, 0, 0, 0, bytesOf(1, 1)},
      {"select big from vals where id = 1", 3, 2, 1455, 0, 0, ""},
      {"select big from vals where id = 1", 3, 4, 0, 0, 0, bytesOf(70000, 4)},
      {"select big from vals where id = 2", 3, 4, 1455, 0, 0, ""},
      {"select big from vals where id = 2", 68, 4, 0, 0, 0, bytesOf(3000000000LL, 4)},
      {"select -big from vals where id = 1", 68, 4, 1455, 0, 0, ""},
      {"select amount from vals where id = 1", 3, 4, 0, 0, 0, bytesOf(12, 4)},
      {"select amount from vals where id = 1", 4, 8, 0, 0, 0, bytesOfDouble(12.5)},
      {"select amount from vals where id = 1", 4, 4, 0, 0, 0, bytesOfFloat(12.5f)},
      {"select amount from vals where id = 1", 5, 20, 0, 0, 0, "12.5"},
      {"select amount from vals where id = 2", 5, 20, 0, 0, 0, "-.01"},
      {"select name from vals where id = 1", 5, 10, 0, 0, 0, "ONE"},
      {"select name from vals where id = 1", 5, 3, 0, 3, 1406, "ON"},
      {"select name from vals where id = 1", 1, 2, 0, 3, 1406, "ON"},
      {"select name from vals where id = 2", 5, 10, 0, -1, 1405, ""},
      {"select name from vals where id = 1", 96, 5, 0, 0, 0, "ONE  "},
      {"select name from vals where id = 1", 97, 6, 0, 0, 0, "ONE  "},
      {"select code from vals where id = 1", 5, 10, 0, 0, 0, "AB   "},
      {"select hired from vals where id = 1", 5, 23, 0, 0, 0, "19-JAN-98"},
      {"select hired from vals where id = 1", 3, 4, 932, 0, 0, ""},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(std::string(c.select) + " as type " + std::to_string(c.ftype) + "/" +
                 std::to_string(c.bufl));
    ASSERT_EQ(oparse(&conn_.cda, T(c.select), -1, 1, 2), 0);
    // Eight spare bytes follow the part the library is told about. Their 0xEE filling reveals a
    // write past the end.
    std::vector<ub1> buf(static_cast<size_t>(c.bufl) + 8, 0xEE);
    // No case expects 77, so an indicator or column code that the library left unwritten fails its
    // comparison.
    sb2 ind = 77;
    ub2 rlen = 77, rcode = 77;
    ASSERT_EQ(odefin(&conn_.cda, 1, buf.data(), c.bufl, c.ftype, -1, &ind, nullptr, -1, -1, &rlen,
                     &rcode),
              0);
    ASSERT_EQ(oexec(&conn_.cda), 0);
    EXPECT_EQ(ofetch(&conn_.cda), c.fetchCode);
    if (c.fetchCode != 0)
      continue;
    EXPECT_EQ(ind, c.indicator);
    EXPECT_EQ(rcode, c.columnCode);
    // Text is measured by rlen, which does not count the terminator. Types 5 and 97 need room for
    // one: "ONE" in 3 bytes of type 5 becomes "ON" plus a NUL, while type 1 fits "ON" into 2
    // bytes. Types 96 and 97 pad with blanks, to "ONE  " here.
    if (c.ftype == 5 || c.ftype == 1 || c.ftype == 96 || c.ftype == 97) {
      if (c.columnCode != 1405) {
        std::string got(reinterpret_cast<char*>(buf.data()), rlen);
        EXPECT_EQ(got, c.bytes);
      }
      if ((c.ftype == 5 || c.ftype == 97) && c.columnCode != 1405) {
        EXPECT_EQ(buf[rlen], 0);
      }
    } else {
      // Numbers are compared byte for byte over the expected width, so a value written in another
      // size or form fails.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), c.bytes.size()), c.bytes);
    }
    // Nothing is written past the buffer.
    EXPECT_EQ(buf[static_cast<size_t>(c.bufl)], 0xEE);
  }
}

// The same NULL and the same kind of cut leave ofetch at 0 when an indicator is defined. Without
// one the program could not notice them, so the fetch itself must report them.
TEST_F(OciTest, NullOrTruncationWithoutIndicatorFailsTheFetch) {
  char buf[4];
  ASSERT_EQ(oparse(&conn_.cda, T("select name from vals where id = 2"), -1, 0, 2), 0);
  ASSERT_EQ(odefin(&conn_.cda, 1, reinterpret_cast<ub1*>(buf), 4, 5, -1, nullptr, nullptr, -1, -1,
                   nullptr, nullptr),
            0);
  ASSERT_EQ(oexec(&conn_.cda), 0);
  EXPECT_EQ(ofetch(&conn_.cda), 1405);
  ASSERT_EQ(oparse(&conn_.cda, T("select name from vals where id = 1"), -1, 0, 2), 0);
  // "ONE" needs 4 bytes with its terminator; 2 bytes force the cut.
  ASSERT_EQ(odefin(&conn_.cda, 1, reinterpret_cast<ub1*>(buf), 2, 5, -1, nullptr, nullptr, -1, -1,
                   nullptr, nullptr),
            0);
  ASSERT_EQ(oexec(&conn_.cda), 0);
  EXPECT_EQ(ofetch(&conn_.cda), 1406);
}

TEST_F(OciTest, DatesAsTextFollowTheSessionDateFormat) {
  ASSERT_EQ(conn_.exec("ALTER SESSION SET NLS_DATE_FORMAT='YYYY/MM/DD HH24:MI:SS'"), 0);
  // The formatted date has 19 characters and a terminator, so it fits into the 23 bytes.
  char buf[23];
  sb2 ind;
  ASSERT_EQ(oparse(&conn_.cda, T("select hired from vals where id = 1"), -1, 1, 2), 0);
  ASSERT_EQ(odefin(&conn_.cda, 1, reinterpret_cast<ub1*>(buf), 23, 5, -1, &ind, nullptr, -1, -1,
                   nullptr, nullptr),
            0);
  ASSERT_EQ(oexfet(&conn_.cda, 1, 0, 0), 0);
  EXPECT_STREQ(buf, "1998/01/19 10:20:30");
  EXPECT_EQ(conn_.exec("ALTER SESSION SET NLS_DATE_FORMAT='NOT A FORMAT'"), 1821);
}

// Numeric formats take a quicker path than TO_CHAR; both must give the same text, at the ends
// of the date range too.
TEST_F(OciTest, DateTextMatchesToCharInEveryFormat) {
  ASSERT_EQ(conn_.exec("create table dates (d date)"), 0);
  // The dates cover years with leading zeros, both sides of the change from the Julian to the
  // Gregorian calendar in October 1582, a leap day and the last day of the range. The BC date
  // added below is the seventh row.
  for (const char* v : {"0005-03-04 05:06:07", "0998-12-31 23:59:59", "1582-10-15 00:00:00",
                        "1582-10-04 12:00:00", "2000-02-29 13:45:00", "9999-12-31 23:59:59"}) {
    std::string sql =
        std::string("insert into dates values (to_date('") + v + "', 'YYYY-MM-DD HH24:MI:SS'))";
    ASSERT_EQ(conn_.exec(sql), 0) << sql;
  }
  ASSERT_EQ(conn_.exec("insert into dates values (to_date('4712-01-01 BC', 'YYYY-MM-DD BC'))"), 0);
  for (const char* fmt :
       {"YYYY/MM/DD HH24:MI:SS", "DD-MM-YY", "MM.DD.YYYY HH24:MI", "DD-MON-YYYY", "YYYYMMDD"}) {
    SCOPED_TRACE(fmt);
    ASSERT_EQ(conn_.exec(std::string("ALTER SESSION SET NLS_DATE_FORMAT='") + fmt + "'"), 0);
    // The row width of 40 equals the length given to odefin, so element i of an array fetch lands
    // in row i of the array.
    char asText[8][40];
    char viaToChar[8][40];
    std::string sql = std::string("select d, to_char(d, '") + fmt + "') from dates";
    ASSERT_EQ(oparse(&conn_.cda, T(sql), -1, 1, 2), 0);
    ASSERT_EQ(odefin(&conn_.cda, 1, reinterpret_cast<ub1*>(asText), 40, 5, -1, nullptr, nullptr, -1,
                     -1, nullptr, nullptr),
              0);
    ASSERT_EQ(odefin(&conn_.cda, 2, reinterpret_cast<ub1*>(viaToChar), 40, 5, -1, nullptr, nullptr,
                     -1, -1, nullptr, nullptr),
              0);
    // Eight rows are asked for and seven exist. The 1403 reports the end, yet the seven rows are
    // delivered and counted in rpc.
    ASSERT_EQ(oexfet(&conn_.cda, 8, 0, 0), 1403);
    ASSERT_EQ(conn_.cda.rpc, 7u);
    // Both texts of a pair come from the same row, so the query needs no ORDER BY.
    for (int i = 0; i < 7; ++i)
      EXPECT_STREQ(asText[i], viaToChar[i]);
  }
  // The database is shared by the suite, so the table must not stay behind.
  ASSERT_EQ(conn_.exec("drop table dates"), 0);
}

// Array fetches of 150 rows over 151 and over exactly 150 rows.
TEST_F(OciTest, ArrayFetchCountsRowsAndEndsWith1403) {
  struct Case {
    const char* table;
    uint32_t rows;
  } cases[] = {{"N151", 151}, {"N150", 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    std::vector<sword> values(150, -1);
    std::vector<sb2> ind(150);
    std::vector<ub2> rcode(150);
    std::string sql = std::string("select n from ") + c.table + " order by n";
    ASSERT_EQ(oparse(&conn_.cda, T(sql), -1, 1, 2), 0);
    ASSERT_EQ(odefin(&conn_.cda, 1, reinterpret_cast<ub1*>(values.data()), 4, 3, -1, ind.data(),
                     nullptr, -1, -1, nullptr, rcode.data()),
              0);
    // Answers 0 for N150 as well, although these are all of its rows: a fetch that fills the array
    // does not report the end. The next one does.
    EXPECT_EQ(oexfet(&conn_.cda, 150, 0, 0), 0);
    EXPECT_EQ(conn_.cda.rpc, 150u);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[149], 150);
    // Marks the first slot so that the next fetch shows whether it wrote a row there.
    values[0] = -1;
    sword rc = ofen(&conn_.cda, 150);
    EXPECT_EQ(rc, 1403);
    // rpc is the total since the execute and not the size of the last batch. For N151 it reads 151
    // after a second fetch that delivered one row.
    EXPECT_EQ(conn_.cda.rpc, c.rows);
    if (c.rows == 151) {
      EXPECT_EQ(values[0], 151);
    } else {
      EXPECT_EQ(values[0], -1);  // nothing delivered
    }
    // After the end was reported, a further fetch is out of sequence (ORA-01002).
    EXPECT_EQ(ofen(&conn_.cda, 150), 1002);
    EXPECT_EQ(conn_.cda.rpc, c.rows);
  }
  // A query without rows: 1403 at once, nothing counted.
  sword v;
  ASSERT_EQ(oparse(&conn_.cda, T("select n from n150 where n > 1000"), -1, 1, 2), 0);
  ASSERT_EQ(odefin(&conn_.cda, 1, reinterpret_cast<ub1*>(&v), 4, 3, -1, nullptr, nullptr, -1, -1,
                   nullptr, nullptr),
            0);
  EXPECT_EQ(oexfet(&conn_.cda, 150, 0, 0), 1403);
  EXPECT_EQ(conn_.cda.rpc, 0u);
}

TEST_F(OciTest, ExactFetchAndCancel) {
  sword v[2];
  ASSERT_EQ(oparse(&conn_.cda, T("select n from n150 order by n"), -1, 1, 2), 0);
  ASSERT_EQ(odefin(&conn_.cda, 1, reinterpret_cast<ub1*>(v), 4, 3, -1, nullptr, nullptr, -1, -1,
                   nullptr, nullptr),
            0);
  // The last argument asks for an exact fetch: the query may not have more rows than requested.
  // 150 rows against a limit of 2 give 1422.
  EXPECT_EQ(oexfet(&conn_.cda, 2, 0, 1), 1422);
  // Cancelled: the statement stays parsed, its rows are gone until it runs again.
  ASSERT_EQ(oexfet(&conn_.cda, 2, 0, 0), 0);
  ASSERT_EQ(ocan(&conn_.cda), 0);
  EXPECT_EQ(ofen(&conn_.cda, 2), 1002);
  // Runs again without a new parse or define, since ocan kept both. The third argument cancels the
  // query once the rows are delivered, so the next ofen has nothing to continue.
  ASSERT_EQ(oexfet(&conn_.cda, 2, 1, 0), 0);  // fetch, then cancel
  EXPECT_EQ(ofen(&conn_.cda, 2), 1002);
  ASSERT_EQ(oexec(&conn_.cda), 0);
  ASSERT_EQ(ofetch(&conn_.cda), 0);
  // Executing again starts the query from its first row.
  EXPECT_EQ(v[0], 1);
  // Fetching a statement that is not a query.
  ASSERT_EQ(oparse(&conn_.cda, T("update vals set id = id where 0 = 1"), -1, 0, 2), 0);
  ASSERT_EQ(oexec(&conn_.cda), 0);
  EXPECT_EQ(ofetch(&conn_.cda), 1002);
}

// Follows the way a program reads a long value: the first 2000 bytes come through the define, and
// oflng fetches the rest by offset from the row that is still current.
TEST_F(OciTest, LongValuesArriveWholeThroughPieces) {
  for (int size : {0, 1999, 2000, 2001, 4500, 100000}) {
    SCOPED_TRACE(size);
    std::vector<ub1> slot(2000);
    sb2 ind = 0;
    ub2 rlen = 0, rcode = 0;
    std::string sql = "select txt from longs where id = " + std::to_string(size);
    ASSERT_EQ(oparse(&conn_.cda, T(sql), -1, 1, 2), 0);
    ASSERT_EQ(odefin(&conn_.cda, 1, slot.data(), 2000, 8, -1, &ind, nullptr, -1, -1, &rlen, &rcode),
              0);
    ASSERT_EQ(oexfet(&conn_.cda, 1, 0, 0), 0);
    if (size == 0) {
      EXPECT_EQ(ind, -1);  // an empty LONG is NULL
      continue;
    }
    std::string value(reinterpret_cast<char*>(slot.data()), rlen);
    EXPECT_EQ(rcode, size > 2000 ? 1406 : 0);
    // The indicator is 0 if the value fits and otherwise its full length, as for 2001 and 4500. A
    // length above 32767 does not fit an sb2, so 100000 is reported as -2.
    EXPECT_EQ(ind, size > 2000 ? (size > 32767 ? -2 : size) : 0);
    // A piece shorter than 2000 bytes ends the loop. For 4500 the offsets 2000 and 4000 give 2000
    // and 500 bytes. For 100000 the last full piece starts at 98000, and the call at offset 100000
    // must answer 0 bytes.
    for (sb4 offset = 2000; ind != 0; offset += 2000) {
      // The odd start value makes sure that oflng sets the length, also when there is nothing
      // left.
      ub4 got = 12345;
      ASSERT_EQ(oflng(&conn_.cda, 1, slot.data(), 2000, 8, &got, offset), 0);
      value.append(reinterpret_cast<char*>(slot.data()), got);
      if (got < 2000)
        break;
    }
    ASSERT_EQ(value.size(), static_cast<size_t>(size));
    // One flag for the whole value keeps a mismatch from printing up to 100000 failures.
    bool same = true;
    for (size_t i = 0; i < value.size(); ++i)
      same = same && value[i] == static_cast<char>('a' + i % 26);
    EXPECT_TRUE(same);
  }
  // oflng wants a LONG column of the current row.
  ub1 b[10];
  ub4 got;
  ASSERT_EQ(oparse(&conn_.cda, T("select id from longs"), -1, 0, 2), 0);
  ASSERT_EQ(oexec(&conn_.cda), 0);
  // The order of the three refusals: no row has been fetched yet (1002), ID is not a LONG (932),
  // and the select list has no second column (1007).
  EXPECT_EQ(oflng(&conn_.cda, 1, b, 10, 8, &got, 0), 1002);
  ASSERT_EQ(ofetch(&conn_.cda), 0);
  EXPECT_EQ(oflng(&conn_.cda, 1, b, 10, 8, &got, 0), 932);
  EXPECT_EQ(oflng(&conn_.cda, 2, b, 10, 8, &got, 0), 1007);
}

TEST_F(OciTest, MessagesForEveryCodeTheLibraryGives) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {{0, "ORA-00000: normal, successful completion"},
               {1001, "ORA-01001: invalid cursor"},
               {1019, "ORA-01019: unable to allocate memory in the user side"},
               {1403, "ORA-01403: no data found"},
               {1406, "ORA-01406: fetched column value was truncated"},
               {1017, "ORA-01017: invalid username/password; logon denied"},
               {3113, "ORA-03113: end-of-file on communication channel"},
               {12154, "ORA-12154: TNS:could not resolve service name"},
               {942, "ORA-00942: table or view does not exist"}};
  for (const Case& c : cases)
    EXPECT_EQ(conn_.message(c.code), c.text);
  // Every code the library itself can answer has its text.
  for (int code :
       {1,    54,   372,  600,  900,  904,  932,  942,  955,  1001, 1002, 1003, 1005,  1007,
        1008, 1009, 1010, 1012, 1013, 1017, 1019, 1027, 1031, 1036, 1119, 1400, 1403,  1405,
        1406, 1422, 1434, 1455, 1653, 1722, 1730, 1821, 1830, 1843, 1917, 1918, 1920,  1922,
        1935, 2224, 2225, 2248, 3113, 3114, 3115, 4043, 4063, 6502, 6508, 6550, 12154, 20000}) {
    // The check takes the words "not found;" in a text as the sign that the library has no message
    // for the code.
    EXPECT_EQ(conn_.message(code).find("not found;"), std::string::npos) << code;
  }
  // A code without a message, and a cut buffer.
  EXPECT_EQ(conn_.message(9999).rfind("ORA-09999: ", 0), 0u);
  // Ten bytes hold nine characters and the terminator. The answer is the number of characters
  // written, without the terminator.
  char small[10];
  EXPECT_EQ(oerhms(&conn_.lda, 1001, T(small), sizeof small), 9);
  EXPECT_STREQ(small, "ORA-01001");
  // Without a logon area the standard text still comes; a text that fits ends in a newline.
  char buf[100];
  // The 25 characters are the 24 of the text and its newline.
  EXPECT_EQ(oerhms(nullptr, 1403, T(buf), sizeof buf), 25);
  EXPECT_STREQ(buf, "ORA-01403: no data found\n");
}

TEST_F(OciTest, PlannedFaultsFailTheChosenCall) {
  sword v[4];
  ASSERT_EQ(oparse(&conn_.cda, T("select n from n150 order by n"), -1, 1, 2), 0);
  ASSERT_EQ(odefin(&conn_.cda, 1, reinterpret_cast<ub1*>(v), 4, 3, -1, nullptr, nullptr, -1, -1,
                   nullptr, nullptr),
            0);
  // Plans code 1013 for the second ofen call. The calls below are counted one by one, so adding or
  // removing an ofen moves the fault.
  ASSERT_EQ(ociw32_fault_fail_call("ofen", 2, 1013, 0), 0);
  ASSERT_EQ(oexfet(&conn_.cda, 4, 0, 0), 0);
  EXPECT_EQ(ofen(&conn_.cda, 4), 0);
  EXPECT_EQ(ofen(&conn_.cda, 4), 1013);
  EXPECT_EQ(conn_.cda.rc, 1013);
  EXPECT_EQ(ofen(&conn_.cda, 4), 0);  // transient: the next call works
  // The failed call used up no rows: oexfet brought 1 to 4, the first ofen 5 to 8, and the call
  // after the fault continues with 9.
  EXPECT_EQ(v[0], 9);
  // The call that was made to fail is counted too, while oexfet does not count as ofen.
  EXPECT_EQ(ociw32_fault_call_count("ofen"), 3u);
  EXPECT_EQ(ociw32_fault_fail_call("no_such_function", 1, 1013, 0), -1);

  // The session goes away: 3113 once, then 3114 on every call, the logon area included.
  ASSERT_EQ(ociw32_fault_drop_at_call("ofen", 1), 0);
  EXPECT_EQ(ofen(&conn_.cda, 4), 3113);
  EXPECT_EQ(ofen(&conn_.cda, 4), 3114);
  EXPECT_EQ(oparse(&conn_.cda, T("select * from dual"), -1, 0, 2), 3114);
  Cda_Def other{};
  EXPECT_EQ(oopen(&other, &conn_.lda, nullptr, -1, -1, nullptr, -1), 3114);
}

TEST_F(OciTest, DroppedSessionThroughTheLogonArea) {
  Conn other(db_->connectText("SCOTT"), "tiger");
  ASSERT_TRUE(other.ok);
  // Dropping through the logon area reports nothing by itself. The session's next call finds out
  // with 3113, and those after it get 3114.
  ASSERT_EQ(ociw32_fault_drop_session(&other.lda), 0);
  EXPECT_EQ(other.exec("select * from dual"), 3113);
  EXPECT_EQ(other.exec("select * from dual"), 3114);
  EXPECT_EQ(other.message(3114), "ORA-03114: not connected to ORACLE");
  // Other sessions are not touched.
  EXPECT_EQ(conn_.exec("select * from dual"), 0);
}

TEST_F(OciTest, TransactionsArePerSession) {
  Conn other(db_->connectText("SCOTT"), "tiger");
  ASSERT_TRUE(other.ok);
  ASSERT_EQ(conn_.exec("create table tx (n number(9))"), 0);
  ASSERT_EQ(conn_.exec("insert into tx values (1)"), 0);
  // Parses anew on each call, so every count reflects what that session can see at that moment.
  // The start value -1 cannot be mistaken for a real count.
  auto count = [](Conn& c) {
    sword n = -1;
    EXPECT_EQ(oparse(&c.cda, T("select count(*) from tx"), -1, 0, 2), 0);
    EXPECT_EQ(odefin(&c.cda, 1, reinterpret_cast<ub1*>(&n), 4, 3, -1, nullptr, nullptr, -1, -1,
                     nullptr, nullptr),
              0);
    EXPECT_EQ(oexfet(&c.cda, 1, 0, 0), 0);
    return n;
  };
  EXPECT_EQ(count(conn_), 1);
  // The other session can already see the table, because creating it commits, but not the row that
  // is still uncommitted.
  EXPECT_EQ(count(other), 0);
  ASSERT_EQ(conn_.exec("rollback"), 0);
  EXPECT_EQ(count(conn_), 0);
  ASSERT_EQ(conn_.exec("insert into tx values (2)"), 0);
  ASSERT_EQ(conn_.exec("commit"), 0);
  EXPECT_EQ(count(other), 1);
  // Logging off without a commit rolls back.
  ASSERT_EQ(other.exec("insert into tx values (3)"), 0);
  // Conn::close() logs off without committing and clears ok, so the destructor will not do it
  // again.
  other.close();
  EXPECT_EQ(count(conn_), 1);
  ASSERT_EQ(conn_.exec("drop table tx"), 0);
}

}  // namespace

namespace {

// NUMBER values of more than 15 digits reach the client exactly as text, and as the nearest
// double or the integer cut toward zero; an integer slot too small for one is ORA-01455.
TEST_F(OciTest, WideNumbersReachTheClientExactly) {
  Conn c(db_->connectText("SCOTT"), "tiger");
  ASSERT_TRUE(c.ok);
  const std::string select =
      "SELECT 1/3, 12345678901234567890123456789012345678, 1234567890123456789.75, "
      "-12345678901234567890.5 FROM dual";
  ASSERT_EQ(oparse(&c.cda, T(select), -1, 0, 2), 0);
  char third[64] = {}, wide[64] = {};
  // Despite its name this receives the fourth column; 1/3 is checked as text in the variable
  // third.
  double thirdReal = 0;
  int64_t cut = 0;
  sb2 ind[4] = {};
  ASSERT_EQ(odefin(&c.cda, 1, reinterpret_cast<ub1*>(third), sizeof third, 5, -1, &ind[0], nullptr,
                   -1, -1, nullptr, nullptr),
            0);
  ASSERT_EQ(odefin(&c.cda, 2, reinterpret_cast<ub1*>(wide), sizeof wide, 5, -1, &ind[1], nullptr,
                   -1, -1, nullptr, nullptr),
            0);
  ASSERT_EQ(odefin(&c.cda, 3, reinterpret_cast<ub1*>(&cut), sizeof cut, 3, -1, &ind[2], nullptr, -1,
                   -1, nullptr, nullptr),
            0);
  ASSERT_EQ(odefin(&c.cda, 4, reinterpret_cast<ub1*>(&thirdReal), sizeof thirdReal, 4, -1, &ind[3],
                   nullptr, -1, -1, nullptr, nullptr),
            0);
  ASSERT_EQ(oexfet(&c.cda, 1, 0, 0), 0) << c.message(c.cda.rc);
  EXPECT_STREQ(third, ".3333333333333333333333333333333333333333");
  EXPECT_STREQ(wide, "12345678901234567890123456789012345678");
  // At this size neighbouring doubles lie 256 apart, so a conversion by way of double could not
  // end in 789. The fraction .75 is dropped, not rounded up.
  EXPECT_EQ(cut, 1234567890123456789);
  // The literal is rounded to the nearest double by the compiler, and the library must arrive at
  // that same double.
  EXPECT_EQ(thirdReal, -12345678901234567890.5);

  // The 38-digit value does not fit a 64-bit integer.
  ASSERT_EQ(oparse(&c.cda, T(select), -1, 0, 2), 0);
  ASSERT_EQ(odefin(&c.cda, 2, reinterpret_cast<ub1*>(&cut), sizeof cut, 3, -1, &ind[1], nullptr, -1,
                   -1, nullptr, nullptr),
            0);
  EXPECT_EQ(oexfet(&c.cda, 1, 0, 0), 1455);
}

}  // namespace
