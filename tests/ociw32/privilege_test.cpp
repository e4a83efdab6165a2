// Users and rights: what a session may see and read.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "oci_helpers.h"

using namespace ociw32_test;
using ociw32::testing::TestDatabase;

namespace {

// Checks what each user can read, change and find in the dictionary, using one database that the
// whole suite shares. The setup creates the users, then the objects and grants of SALES, then the
// public synonyms, and each test logs on as one user or another to try its SQL. SCOTT holds grants
// on some objects, while NOBODY has just what PUBLIC gets. One test counts the objects of SALES
// exactly, so a test that adds objects there has to drop them again.
class PrivilegeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TestDatabase();
    ASSERT_EQ(db_->error(), "");
    // The password of SALES is in double quotes because an unquoted one cannot contain a hyphen.
    // NOBODY gets the right to log on and nothing else, so whatever it can read comes through
    // PUBLIC.
    ASSERT_EQ(db_->runAsSystem(R"(
CREATE USER SCOTT IDENTIFIED BY tiger;
GRANT CONNECT, RESOURCE TO SCOTT;
CREATE USER SALES IDENTIFIED BY "s3cret-sales";
GRANT CONNECT, RESOURCE TO SALES;
CREATE USER NOBODY IDENTIFIED BY nopw;
GRANT CREATE SESSION TO NOBODY;
)"),
              "");
    // SECRET itself is granted to nobody. It can be approached through the view SECRET_SUM, which
    // is granted to SCOTT, and through the synonym SEC, which is not.
    ASSERT_EQ(db_->run("SALES", "s3cret-sales", R"(
CREATE TABLE SHARED (ID NUMBER(9), NAME VARCHAR2(20));
CREATE TABLE SECRET (ID NUMBER(9), PAY NUMBER(9,2));
CREATE TABLE OPEN_TO_ALL (ID NUMBER(9));
INSERT INTO SHARED VALUES (1, 'shared row');
INSERT INTO SECRET VALUES (1, 1000);
INSERT INTO OPEN_TO_ALL VALUES (7);
COMMIT;
CREATE VIEW SECRET_SUM AS SELECT COUNT(*) N FROM SECRET;
CREATE SYNONYM SEC FOR SECRET;
GRANT SELECT ON SHARED TO SCOTT;
GRANT SELECT ON SECRET_SUM TO SCOTT;
GRANT SELECT ON OPEN_TO_ALL TO PUBLIC;
)"),
              "");
    // One public synonym leads to a table SCOTT may not read and the other to one he may, which
    // shows that a synonym gives a name but no right.
    ASSERT_EQ(db_->runAsSystem("CREATE PUBLIC SYNONYM SECRET_PUB FOR SALES.SECRET;\n"
                               "CREATE PUBLIC SYNONYM SHARED FOR SALES.SHARED;"),
              "");
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  // Keeps the first nine characters, the length of "ORA-00942", so the message text does not
  // matter. Success leaves the error empty, and the result is then "". The rows are discarded.
  std::string queryError(const std::string& user, const std::string& pw, const std::string& sql) {
    std::string error;
    db_->query(user, pw, sql, &error);
    return error.substr(0, 9);
  }
  static TestDatabase* db_;
};

TestDatabase* PrivilegeTest::db_ = nullptr;

// A missing right is reported as ORA-00942, the error for a table that does not exist, so the
// answer does not reveal that the object is there.
TEST_F(PrivilegeTest, SelectNeedsOwnershipOrAGrant) {
  struct Case {
    const char* user;
    const char* password;
    const char* sql;
    const char* error;  // "" for success
  } cases[] = {
      {"SCOTT", "tiger", "select name from sales.shared", ""},
      {"SCOTT", "tiger", "select name from shared", ""},  // public synonym
      {"SCOTT", "tiger", "select * from sales.secret", "ORA-00942"},
      {"SCOTT", "tiger", "select * from secret_pub", "ORA-00942"},  // synonym, no grant
      {"SCOTT", "tiger", "select * from sales.sec", "ORA-00942"},
      {"SCOTT", "tiger", "select n from sales.secret_sum", ""},  // the view's owner reads
      {"SCOTT", "tiger", "select id from sales.open_to_all", ""},
      {"NOBODY", "nopw", "select * from sales.shared", "ORA-00942"},
      {"NOBODY", "nopw", "select id from sales.open_to_all", ""},
      {"NOBODY", "nopw", "select * from dual", ""},
      {"SYSTEM", "system-test", "select pay from sales.secret", ""},
      {"SALES", "s3cret-sales", "select pay from sec", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(queryError(c.user, c.password, c.sql), c.error) << c.user << ": " << c.sql;
  }
  auto rows = db_->query("SCOTT", "tiger", "select n from sales.secret_sum");
  ASSERT_EQ(rows.size(), 1u);
  // SECRET holds one row, so the view counts 1 although SCOTT cannot read the table beneath it.
  EXPECT_EQ(rows[0][0], "1");
}

// The error depends on what the user may see. SCOTT can read SHARED, so a refused write there is
// ORA-01031, insufficient privileges; SECRET is hidden from him, so an update gives ORA-00942.
TEST_F(PrivilegeTest, WritesNeedTheirOwnGrants) {
  std::string err = db_->run("SCOTT", "tiger", "insert into sales.shared values (2, 'x');");
  EXPECT_NE(err.find("ORA-01031"), std::string::npos) << err;
  err = db_->run("SCOTT", "tiger", "delete from sales.shared;");
  EXPECT_NE(err.find("ORA-01031"), std::string::npos) << err;
  err = db_->run("SCOTT", "tiger", "update sales.secret set pay = 0;");
  EXPECT_NE(err.find("ORA-00942"), std::string::npos) << err;
  // Administration is for the DBA accounts and the objects' owners.
  err = db_->run("SCOTT", "tiger", "create user eve identified by x;");
  EXPECT_NE(err.find("ORA-01031"), std::string::npos) << err;
  // Holding SELECT on a table is not enough to pass it on to another user.
  err = db_->run("SCOTT", "tiger", "grant select on sales.shared to nobody;");
  EXPECT_NE(err.find("ORA-01031"), std::string::npos) << err;
  // SCOTT may create tables through RESOURCE, but not in another user's schema.
  err = db_->run("SCOTT", "tiger", "create table sales.mine (n number);");
  EXPECT_NE(err.find("ORA-01031"), std::string::npos) << err;
  err = db_->run("SCOTT", "tiger", "create public synonym x for sales.shared;");
  EXPECT_NE(err.find("ORA-01031"), std::string::npos) << err;
  // The rights of the view's creator are checked when it is created, so a view cannot be used to
  // reach a table its owner may not read.
  err = db_->run("SCOTT", "tiger", "create view peek as select * from sales.secret;");
  EXPECT_NE(err.find("ORA-00942"), std::string::npos) << err;
}

TEST_F(PrivilegeTest, DictionaryShowsOnlyWhatTheUserMaySee) {
  // Collects entries such as "SHARED/TABLE" in a set, so the order of the rows does not matter.
  auto names = [&](const char* user, const char* pw) {
    std::set<std::string> out;
    for (auto& r : db_->query(user, pw,
                              "select owner, object_name, object_type from all_objects "
                              "where owner = 'SALES'")) {
      out.insert(*r[1] + "/" + *r[2]);
    }
    return out;
  };
  EXPECT_EQ(names("SCOTT", "tiger"),
            (std::set<std::string>{"SHARED/TABLE", "SECRET_SUM/VIEW", "OPEN_TO_ALL/TABLE"}));
  EXPECT_EQ(names("NOBODY", "nopw"), (std::set<std::string>{"OPEN_TO_ALL/TABLE"}));
  // The owner sees three tables, the view and the private synonym SEC. The public synonyms belong
  // to PUBLIC and are not counted.
  EXPECT_EQ(names("SALES", "s3cret-sales").size(), 5u);
  auto cols = db_->query("NOBODY", "nopw",
                         "select column_name from sys.all_tab_columns where owner = 'SALES'");
  // The single row is the ID column of OPEN_TO_ALL; the columns of the other tables stay hidden
  // like the tables themselves.
  EXPECT_EQ(cols.size(), 1u);
  auto users =
      db_->query("NOBODY", "nopw", "select username from all_users where username = 'SALES'");
  // User names are listed even to a user with no rights on that user's objects, apart from those
  // granted to PUBLIC.
  EXPECT_EQ(users.size(), 1u);
}

TEST_F(PrivilegeTest, DictionaryViewsDescribeObjects) {
  ASSERT_EQ(db_->run("SALES", "s3cret-sales",
                     "CREATE TABLE TYPES (A NUMBER, B NUMBER(9), C NUMBER(7,2), D FLOAT, "
                     "E VARCHAR2(20) NOT NULL, F DATE, G CHAR(3), H LONG, I RAW(8));"),
            "");
  auto rows = db_->query("SALES", "s3cret-sales",
                         "select column_name, data_type, data_length, data_precision, "
                         "data_scale, nullable, column_id from sys.all_tab_columns "
                         "where owner = 'SALES' and table_name = 'TYPES' order by column_id");
  std::vector<std::string> got;
  for (auto& r : rows) {
    std::string line;
    // NULL is written as "-" and a space follows every value, which is why the expected lines end
    // in a space.
    for (auto& v : r)
      line += (v ? *v : "-") + " ";
    got.push_back(line);
  }
  // NUMBER(7,2) gives precision 7 and scale 2, and NUMBER(9) gives scale 0, while a plain NUMBER
  // has NULL for both. FLOAT reports its default binary precision, 126. Column E alone is declared
  // NOT NULL and shows N.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "A NUMBER 22 - - Y 1 ", "B NUMBER 22 9 0 Y 2 ", "C NUMBER 22 7 2 Y 3 ",
                     "D FLOAT 22 126 - Y 4 ", "E VARCHAR2 20 - - N 5 ", "F DATE 7 - - Y 6 ",
                     "G CHAR 3 - - Y 7 ", "H LONG 0 - - Y 8 ", "I RAW 8 - - Y 9 "}));
  auto syn = db_->query("SCOTT", "tiger",
                        "select owner, synonym_name, table_owner, table_name from all_synonyms "
                        "where synonym_name in ('SHARED', 'DUAL') order by synonym_name");
  ASSERT_EQ(syn.size(), 2u);
  // The ordering by name puts DUAL before SHARED, so the rows can be checked by position.
  EXPECT_EQ(*syn[0][0] + " " + *syn[0][2] + "." + *syn[0][3], "PUBLIC SYS.DUAL");
  EXPECT_EQ(*syn[1][0] + " " + *syn[1][2] + "." + *syn[1][3], "PUBLIC SALES.SHARED");
  // The dictionary answers under both names; SYSTEM has a table of its own.
  EXPECT_EQ(queryError("NOBODY", "nopw", "select count(*) from sys.all_objects"), "");
  EXPECT_EQ(queryError("NOBODY", "nopw", "select count(*) from all_objects"), "");
  EXPECT_EQ(queryError("NOBODY", "nopw", "select topic from system.help"), "");
  EXPECT_EQ(
      db_->query("NOBODY", "nopw", "select object_name from all_objects where owner = 'SYSTEM'")
          .size(),
      1u);
  // A view outlives its table as an invalid object.
  ASSERT_EQ(db_->run("SALES", "s3cret-sales",
                     "CREATE VIEW TYPES_V AS SELECT A, B FROM TYPES;\n"
                     "DROP TABLE TYPES;"),
            "");
  // ORA-04063 rather than ORA-00942 shows that the view still exists and is merely invalid.
  EXPECT_EQ(queryError("SALES", "s3cret-sales", "select * from types_v"), "ORA-04063");
  // Dropping the view returns SALES to its five objects, so the exact count in the other
  // dictionary test holds in whatever order the tests run.
  ASSERT_EQ(db_->run("SALES", "s3cret-sales", "DROP VIEW TYPES_V;"), "");
}

TEST_F(PrivilegeTest, PasswordsAreCheckedAndNeverStoredInClear) {
  Lda_Def lda{};
  ub1 hda[OCI7_HDA_SIZE];
  // The password is one character short, so a match on the beginning alone would be caught here.
  EXPECT_EQ(orlon(&lda, hda, T(db_->connectText("SALES")), -1, T("s3cret-sale"), -1, 0), 1017);
  // Oracle 7 passwords do not depend on case.
  ASSERT_EQ(orlon(&lda, hda, T(db_->connectText("SALES")), -1, T("S3CRET-SALES"), -1, 0), 0);
  ologof(&lda);
  // An empty password has an error of its own, 1005, distinct from the 1017 for a wrong one.
  EXPECT_EQ(orlon(&lda, hda, T(db_->connectText("SALES")), -1, T(""), -1, 0), 1005);
  ASSERT_EQ(orlon(&lda, hda, T(db_->connectText("SALES")), -1, T("s3cret-sales"), -1, 0), 0);
  ologof(&lda);
  // Searches the raw bytes of the database file. The upper-case spelling is searched too, since
  // passwords match regardless of case and a folded copy would be just as readable.
  std::ifstream in(db_->path(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string file = ss.str();
  EXPECT_EQ(file.find("s3cret-sales"), std::string::npos);
  EXPECT_EQ(file.find("S3CRET-SALES"), std::string::npos);
  EXPECT_EQ(file.find("system-test"), std::string::npos);
}

// Works on a user of its own, LEAVER, so that dropping it does not disturb the users other tests
// share.
TEST_F(PrivilegeTest, DropUserTakesTheUsersObjectsOnlyWithCascade) {
  ASSERT_EQ(db_->runAsSystem(
                "CREATE USER LEAVER IDENTIFIED BY gone;\nGRANT CONNECT, RESOURCE TO LEAVER;"),
            "");
  ASSERT_EQ(db_->run("LEAVER", "gone",
                     "CREATE TABLE KEPT (ID NUMBER(9));\n"
                     "INSERT INTO KEPT VALUES (1);\nCOMMIT;\n"
                     "CREATE VIEW KEPT_V AS SELECT ID FROM KEPT;"),
            "");
  std::string error = db_->runAsSystem("DROP USER LEAVER;");
  EXPECT_NE(error.find("ORA-01922"), std::string::npos) << error;
  // The refused DROP must change nothing: the user can still log on and the row is still there.
  EXPECT_EQ(db_->query("LEAVER", "gone", "SELECT ID FROM KEPT").size(), 1u);

  ASSERT_EQ(db_->runAsSystem("DROP USER LEAVER CASCADE;"), "");
  Lda_Def lda{};
  ub1 hda[OCI7_HDA_SIZE];
  // A dropped user gets the same error as a wrong password.
  EXPECT_EQ(orlon(&lda, hda, T(db_->connectText("LEAVER")), -1, T("gone"), -1, 0), 1017);
  // Asked as SYSTEM, which can see other users' objects, so a zero means the objects are gone and
  // not just hidden.
  auto left = db_->query("SYSTEM", db_->systemPassword(),
                         "SELECT COUNT(*) FROM ALL_OBJECTS WHERE OWNER = 'LEAVER'");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0][0], "0");
  // The names are free again for a new user of the same name.
  ASSERT_EQ(db_->runAsSystem(
                "CREATE USER LEAVER IDENTIFIED BY back;\nGRANT CONNECT, RESOURCE TO LEAVER;"),
            "");
  // Creating KEPT again would fail if the old table had survived under the same owner.
  EXPECT_EQ(db_->run("LEAVER", "back", "CREATE TABLE KEPT (ID NUMBER(9));"), "");
  EXPECT_EQ(db_->runAsSystem("DROP USER LEAVER CASCADE;"), "");
}

}  // namespace
