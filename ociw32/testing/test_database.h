// Test support: a database of the ociw32 stand-in made from SQL text, in a temporary home
// folder of its own.
//
//   ociw32::testing::TestDatabase db;                       // SYS, SYSTEM; service "TESTDB"
//   ASSERT_EQ(db.runAsSystem("CREATE USER SCOTT IDENTIFIED BY tiger;\n"
//                            "GRANT CONNECT, RESOURCE TO SCOTT;"), "");
//   ASSERT_EQ(db.run("SCOTT", "tiger", "CREATE TABLE T (N NUMBER(9));"), "");
//   auto rows = db.query("SCOTT", "tiger", "SELECT N FROM T");
//
// The constructor points OCIW32_HOME at the folder (services.conf names the database as
// service()) and lowers the password hash work for the test process; the destructor removes
// the folder. Scripts are split and run as ora7sql runs them. No GoogleTest dependency, so
// any test folder can use it.
#ifndef OCIW32_TESTING_TEST_DATABASE_H
#define OCIW32_TESTING_TEST_DATABASE_H

#include <optional>
#include <string>
#include <vector>

namespace ociw32::testing {

struct TestDatabaseOptions {
  std::string service = "TESTDB";
  std::string serverVersion = "7.3.4.0.0";
  std::string sysPassword = "sys-test";
  std::string systemPassword = "system-test";
  bool makeDefault = true;  // also the DEFAULT service
};

class TestDatabase {
 public:
  explicit TestDatabase(TestDatabaseOptions options = {});
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // Empty when the database was made; otherwise why not.
  const std::string& error() const { return error_; }
  const std::string& home() const { return home_; }
  const std::string& path() const { return path_; }
  const std::string& service() const { return options_.service; }
  // "USER@/path/to/test.db", the connect text of a user on this database (the service() name
  // works too while this is the newest TestDatabase: it owns OCIW32_HOME).
  std::string connectText(const std::string& user) const;
  const std::string& sysPassword() const { return options_.sysPassword; }
  const std::string& systemPassword() const { return options_.systemPassword; }

  // Runs a script as a user: "" when every statement succeeded, else "line N: ORA-...".
  std::string run(const std::string& user, const std::string& password, const std::string& script);
  // As SYSTEM.
  std::string runAsSystem(const std::string& script);

  // The rows of one query as text (NULL as std::nullopt); an error gives no rows and sets
  // *error when given.
  std::vector<std::vector<std::optional<std::string>>> query(const std::string& user,
                                                             const std::string& password,
                                                             const std::string& sql,
                                                             std::string* error = nullptr);

  // Runs a script file as a user, as run() does.
  std::string runFile(const std::string& user, const std::string& password,
                      const std::string& path);

  // Loads SCOTT's classic tables (DEPT, EMP, BONUS, SALGRADE with their keys, four
  // departments, fourteen employees and five salary grades) into a user's schema from the
  // demo's examples/demo/02_scott.sql, and commits; "" or the first error, as run() answers.
  std::string loadScottTables(const std::string& user, const std::string& password);

  // Loads the demo schema of examples/demo (users SCOTT, SALES, GUEST with these passwords,
  // their tables, views, synonyms, packages and the LONG values), in-process, so it works
  // wherever the tests run. `demoDir` defaults to $XO_SOURCE_DIR/examples/demo.
  struct DemoPasswords {
    std::string scott = "scott-test";
    std::string sales = "sales-test";
    std::string guest = "guest-test";
  };
  std::string loadDemoSchema(const DemoPasswords& passwords, std::string demoDir = "");

  // Adds "NAME = path" to services.conf (for tests of several databases).
  void addService(const std::string& name, const std::string& path);

 private:
  TestDatabaseOptions options_;
  std::string home_;
  std::string path_;
  std::string error_;
};

// Sets an environment variable for the process (setenv / _putenv_s).
void setEnvironment(const std::string& name, const std::string& value);

}  // namespace ociw32::testing

#endif
