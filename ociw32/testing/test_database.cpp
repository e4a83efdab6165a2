// A temporary database for tests; see test_database.h.
#include "test_database.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "ociw32_admin.h"
#include "script_runner.h"

namespace ociw32::testing {

// Builds a throwaway database in a fresh temporary folder, runs scripts and queries on it, and
// deletes the folder at the end. The constructor sets the process environment, writes the service
// entries and creates the database file; failures there are kept in error_, not thrown, so a test
// checks error() first. run() is the path that script text takes: it logs on, splits the script
// and stops at the first failure, and runFile, runAsSystem and the schema loaders all end in it.
// The loaders pass its text on, where an empty string means success.
void setEnvironment(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

// Works in a fixed order: folder, environment, service entries, database. home_ must be set before
// addService, which builds the path of services.conf from it.
TestDatabase::TestDatabase(TestDatabaseOptions options) : options_(std::move(options)) {
  namespace fs = std::filesystem;
  // Some platforms' random_device repeats itself from process to process; the clock and a
  // counter keep the folder names apart anyway.
  std::random_device rd;
  static unsigned counter = 0;
  std::error_code ec;
  for (int attempt = 0; attempt < 20 && home_.empty(); ++attempt) {
    auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path p =
        fs::temp_directory_path(ec) / ("ociw32-test-" + std::to_string(ticks) + "-" +
                                       std::to_string(++counter) + "-" + std::to_string(rd()));
    // create_directory returns false without an error when the folder already exists, so only a
    // folder made by this object is accepted; otherwise the next attempt tries a new name.
    if (fs::create_directory(p, ec))
      home_ = p.string();
  }
  if (home_.empty()) {
    error_ = "cannot make a temporary folder";
    return;
  }
  path_ = (fs::path(home_) / "test.db").string();
  setEnvironment("OCIW32_HOME", home_);
  setEnvironment("OCIW32_HASH_ITERATIONS", "1000");
  addService(options_.service, path_);
  if (options_.makeDefault)
    addService("DEFAULT", path_);
  char message[512];
  if (ociw32_create_database(path_.c_str(), options_.sysPassword.c_str(),
                             options_.systemPassword.c_str(), options_.serverVersion.c_str(),
                             message, sizeof message) != 0) {
    error_ = message;
  }
}

TestDatabase::~TestDatabase() {
  // An empty home_ means the constructor made no folder, so there is nothing to remove.
  if (home_.empty())
    return;
  std::error_code ec;
  // The error_code overload reports a failed removal through ec instead of throwing out of the
  // destructor.
  std::filesystem::remove_all(home_, ec);
}

void TestDatabase::addService(const std::string& name, const std::string& path) {
  // Append mode creates the file on first use and keeps earlier entries, so the default entry and
  // those added by tests follow the first one.
  std::ofstream out(std::filesystem::path(home_) / "services.conf", std::ios::app);
  out << name << " = " << path << "\n";
}

std::string TestDatabase::connectText(const std::string& user) const {
  // The file itself, so that several test databases can live in one process.
  return user + "@" + path_;
}

std::string TestDatabase::run(const std::string& user, const std::string& password,
                              const std::string& script) {
  // Each call logs on with its own session, so session state does not carry over from one run() to
  // the next.
  ScriptSession session;
  std::string message;
  if (session.logon(connectText(user), password, message) != 0)
    return "logon: " + message;
  for (const ScriptStatement& st : splitScript(script)) {
    if (st.kind == ScriptStatement::Kind::Prompt)
      continue;
    // Shell commands are refused with their line number rather than skipped, so a script that
    // depends on one fails visibly; prompts are passed over.
    if (st.kind == ScriptStatement::Kind::Command) {
      return "line " + std::to_string(st.line) + ": not run here: " + st.text;
    }
    StatementOutcome o = session.run(st.text);
    if (o.code != 0)
      return "line " + std::to_string(st.line) + ": " + o.message;
  }
  return "";
}

std::string TestDatabase::runAsSystem(const std::string& script) {
  return run("SYSTEM", options_.systemPassword, script);
}

// No rows can mean an empty result or a failure; only *error tells them apart, and it is cleared
// on success so that an old message does not linger.
std::vector<std::vector<std::optional<std::string>>> TestDatabase::query(
    const std::string& user, const std::string& password, const std::string& sql,
    std::string* error) {
  ScriptSession session;
  std::string message;
  if (session.logon(connectText(user), password, message) != 0) {
    if (error != nullptr)
      *error = message;
    return {};
  }
  StatementOutcome o = session.run(sql);
  if (o.code != 0) {
    if (error != nullptr)
      *error = o.message;
    return {};
  }
  if (error != nullptr)
    error->clear();
  return o.result.rows;
}

std::string TestDatabase::runFile(const std::string& user, const std::string& password,
                                  const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return "cannot open " + path;
  std::stringstream ss;
  ss << in.rdbuf();
  return run(user, password, ss.str());
}

namespace {

std::string readFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  // Records whether the file opened, since an empty file and a missing one both give an empty
  // string.
  ok = static_cast<bool>(in);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void replaceAll(std::string& s, const std::string& what, const std::string& with) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // replaced again. The pattern must not be empty, or the search would keep matching.
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) {
    s.replace(at, what.size(), with);
  }
}

// examples/demo of the source tree the tests run from; false with the reason in `dir` when
// XO_SOURCE_DIR does not say where that is.
bool defaultDemoDir(std::string& dir) {
  const char* src = std::getenv("XO_SOURCE_DIR");
  if (src == nullptr) {
    dir = "XO_SOURCE_DIR is not set";
    return false;
  }
  dir = std::string(src) + "/examples/demo";
  return true;
}

// The LONG rows of NOTES, as build_demo.sh writes them: the alphabet repeated, in literals of
// at most 10,000 characters joined with ||.
std::string notesScript() {
  std::string out = "INSERT INTO NOTES VALUES (1, 'empty', NULL);\n";
  int id = 2;
  for (int n : {1999, 2000, 2001, 4500, 100000}) {
    out += "INSERT INTO NOTES VALUES (" + std::to_string(id++) + ", '" + std::to_string(n) +
           " bytes', ";
    // Each pass writes one literal: 4500 fits in a single one, while 100000 takes ten of 10000
    // joined with ||.
    for (int done = 0; done < n;) {
      int len = n - done < 10000 ? n - done : 10000;
      if (done > 0)
        out += " ||\n  ";
      out += "'";
      // Counting from done carries the alphabet across literals: the second one starts at 10000 %
      // 26 = 16, the letter q.
      for (int i = 0; i < len; ++i)
        out += static_cast<char>('a' + (done + i) % 26);
      out += "'";
      done += len;
    }
    out += ");\n";
  }
  return out + "COMMIT;\n";
}

}  // namespace

std::string TestDatabase::loadScottTables(const std::string& user, const std::string& password) {
  std::string demoDir;
  if (!defaultDemoDir(demoDir))
    return demoDir;
  return runFile(user, password, demoDir + "/02_scott.sql");
}

std::string TestDatabase::loadDemoSchema(const DemoPasswords& pw, std::string demoDir) {
  // demoDir is taken by value because defaultDemoDir fills it with either the folder or the reason
  // for failing, which is then returned as the error.
  if (demoDir.empty() && !defaultDemoDir(demoDir))
    return demoDir;
  bool ok = false;
  std::string users = readFile(demoDir + "/01_users.sql", ok);
  if (!ok)
    return "cannot read " + demoDir + "/01_users.sql";
  // The passwords are put in before the script runs, and the logons below use the same values.
  replaceAll(users, "&SCOTT_PASSWORD", pw.scott);
  replaceAll(users, "&SALES_PASSWORD", pw.sales);
  replaceAll(users, "&GUEST_PASSWORD", pw.guest);
  // The order matters: the users must exist before SCOTT and SALES can log on, and the tables
  // before the NOTES rows go in. After the first error the remaining steps are skipped and that
  // error is returned.
  std::string e = runAsSystem(users);
  if (e.empty())
    e = runFile("SCOTT", pw.scott, demoDir + "/02_scott.sql");
  if (e.empty())
    e = runFile("SCOTT", pw.scott, demoDir + "/02_scott_objects.sql");
  if (e.empty())
    e = run("SCOTT", pw.scott, notesScript());
  if (e.empty())
    e = runFile("SCOTT", pw.scott, demoDir + "/03_scott_code.sql");
  if (e.empty())
    e = runFile("SALES", pw.sales, demoDir + "/04_sales.sql");
  if (e.empty())
    e = runFile("SYSTEM", options_.systemPassword, demoDir + "/05_public.sql");
  return e;
}

}  // namespace ociw32::testing
