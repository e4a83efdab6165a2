// The stand-in under concurrent load: four writer processes (INSERT, UPDATE, DELETE, COMMIT,
// ROLLBACK over the OCI functions) and four reader processes (qlnhost through the loaded
// driver module: the table list, a description, reports read to the end, a report with
// lookups) on one database, a fixed number of operations each; and a fifth writer killed with
// SIGKILL in the middle of a transaction.
//
// The ledger's rows come in pairs, one transaction's two rows with amounts x and -x, and each
// row carries a checksum of its id and amount. A reader that sees a half-written transaction
// finds a pair that does not add up to zero; one that sees a torn row finds a wrong checksum.
// Afterwards the table holds exactly the rows of every committed transaction, none of a
// rolled-back one nor of the killed writer's open one, each once; no call waited past the busy
// timeout, and a wait that ended at the timeout answered ORA-00054.
//
// Native only: the processes are made with fork, and the kill is SIGKILL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "script_runner.h"
#include "test_database.h"
#include "test_env.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWriters = 4;
constexpr int kReaders = 4;
constexpr int kTransactions = 60;  // per writer
constexpr int kReads = 16;         // qlnhost runs per reader
constexpr double kBusyTimeoutSeconds = 10;
constexpr auto kDeadline = std::chrono::seconds(50);

const char* const kPassword = "load-pw";

int64_t checksum(int64_t id, int64_t amount) {
  return (id * 7919 + (amount + 1000000) * 31) % 1000003;
}

// One pair: the transaction that wrote it and its amount.
struct Pair {
  int64_t txn;
  int64_t amount;
};
// The committed pairs of one writer, by their first id (the second is first + 1).
using Model = std::map<int64_t, Pair>;

void saveModel(const fs::path& file, const Model& model) {
  fs::path partial = file.string() + ".part";
  {
    std::ofstream out(partial, std::ios::trunc);
    for (const auto& [id, pair] : model)
      out << id << ' ' << pair.txn << ' ' << pair.amount << '\n';
  }
  fs::rename(partial, file);  // the file always holds a whole model
}

Model loadModel(const fs::path& file) {
  Model model;
  std::ifstream in(file);
  int64_t id, txn, amount;
  while (in >> id >> txn >> amount)
    model[id] = {txn, amount};
  return model;
}

// A child's failure: its message in its file, and exit code 1.
[[noreturn]] void childFails(const fs::path& file, const std::string& message) {
  std::ofstream(file, std::ios::app) << message << '\n';
  _exit(1);
}

// A writer: kTransactions transactions of one to three operations on its own pairs, three in
// four committed. Each call is timed. After each commit the writer's model is saved, so that
// the parent knows what is committed even of a writer it kills. With `stopOpen` the writer
// leaves its last transaction open, says so on `ready` and waits to be killed.
void runWriter(int writer, const std::string& connect, const fs::path& folder, int transactions,
               int ready) {
  const fs::path failures = folder / ("writer" + std::to_string(writer) + ".err");
  const fs::path modelFile = folder / ("writer" + std::to_string(writer) + ".model");
  ociw32::ScriptSession session;
  std::string message;
  if (session.logon(connect, kPassword, message) != 0)
    childFails(failures, "logon: " + message);
  std::mt19937 random(static_cast<unsigned>(writer) * 7u + 1u);
  Model model, pending;
  int64_t nextId = writer * 1000000 + 1;
  auto run = [&](const std::string& sql) {
    const auto start = std::chrono::steady_clock::now();
    ociw32::StatementOutcome o = session.run(sql);
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (waited > kBusyTimeoutSeconds + 3)
      childFails(failures,
                 "waited " + std::to_string(waited) + " s for: " + sql + " (" + o.message + ")");
    if (o.code != 0 && o.code != 54)
      childFails(failures, sql + ": " + o.message);
    return o.code;
  };
  for (int t = 1; t <= transactions; ++t) {
    const int64_t txn = writer * 10000 + t;
    pending = model;
    bool busy = false;
    const int operations = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < operations && !busy; ++k) {
      const int64_t amount = 1 + static_cast<int64_t>(random() % 5000);
      const unsigned kind = pending.empty() ? 0 : random() % 3;
      std::vector<std::string> statements;
      if (kind == 0) {  // a new pair
        const int64_t id = nextId;
        nextId += 2;
        for (int64_t i : {id, id + 1}) {
          const int64_t a = i == id ? amount : -amount;
          statements.push_back("INSERT INTO LEDGER (ID, TXN, WRITER, AMOUNT, CHECKSUM) VALUES (" +
                               std::to_string(i) + ", " + std::to_string(txn) + ", " +
                               std::to_string(writer) + ", " + std::to_string(a) + ", " +
                               std::to_string(checksum(i, a)) + ")");
        }
        pending[id] = {txn, amount};
      } else {
        auto it = pending.begin();
        std::advance(it, static_cast<long>(random() % pending.size()));
        const int64_t id = it->first;
        if (kind == 1) {  // the pair's amounts changed
          for (int64_t i : {id, id + 1}) {
            const int64_t a = i == id ? amount : -amount;
            statements.push_back("UPDATE LEDGER SET AMOUNT = " + std::to_string(a) +
                                 ", CHECKSUM = " + std::to_string(checksum(i, a)) + ", TXN = " +
                                 std::to_string(txn) + " WHERE ID = " + std::to_string(i));
          }
          it->second = {txn, amount};
        } else {  // the pair deleted, one row at a time
          for (int64_t i : {id, id + 1})
            statements.push_back("DELETE FROM LEDGER WHERE ID = " + std::to_string(i));
          pending.erase(it);
        }
      }
      for (const std::string& sql : statements) {
        if (run(sql) == 54) {
          busy = true;
          break;
        }
      }
    }
    if (ready >= 0 && t == transactions) {
      // Open on purpose: the parent kills the writer now.
      if (write(ready, "x", 1) != 1)
        childFails(failures, "cannot tell the parent");
      pause();
    }
    // The writer to be killed commits all but its open one, so that it has committed rows.
    if (busy || (ready < 0 && random() % 4 == 0)) {
      if (run("ROLLBACK") != 0)
        childFails(failures, "ROLLBACK was busy");
      continue;
    }
    if (run("COMMIT") != 0)
      childFails(failures, "COMMIT was busy");
    model = pending;
    saveModel(modelFile, model);
  }
  _exit(0);
}

// Runs qlnhost with stdout and stderr into files; answers its exit code.
int qlnhost(const fs::path& folder, const std::vector<std::string>& args, std::string& out,
            std::string& err) {
  const fs::path outFile = folder / "out", errFile = folder / "err";
  pid_t pid = fork();
  if (pid == 0) {
    FILE* o = std::freopen(outFile.c_str(), "w", stdout);
    FILE* e = std::freopen(errFile.c_str(), "w", stderr);
    if (o == nullptr || e == nullptr)
      _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  out = xo::test::readFile(outFile);
  err = xo::test::readFile(errFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> splitCsvLine(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, ','))
    cells.push_back(cell);
  return cells;
}

// The invariants of one report's output: each row's checksum, each transaction's pair adding
// up to zero; with `names` each row's writer named by the lookup. Answers "" or what is wrong.
std::string checkSnapshot(const std::string& csv, bool names) {
  std::stringstream in(csv);
  std::string line;
  if (!std::getline(in, line))
    return "no heading";
  std::map<int64_t, std::pair<int, int64_t>> transactions;  // txn -> rows, sum
  int rows = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::vector<std::string> c = splitCsvLine(line);
    if (c.size() < (names ? 6u : 5u))
      return "a short row: " + line;
    const int64_t id = std::atoll(c[0].c_str()), txn = std::atoll(c[1].c_str());
    const int64_t amount = std::atoll(c[3].c_str()), sum = std::atoll(c[4].c_str());
    if (sum != checksum(id, amount))
      return "a torn row: " + line;
    if (names && c[5] != "W" + c[2])
      return "the lookup gave another writer: " + line;
    auto& t = transactions[txn];
    ++t.first;
    t.second += amount;
    ++rows;
  }
  for (const auto& [txn, t] : transactions) {
    // A transaction's pairs: an even count of rows whose amounts add up to zero.
    if (t.first % 2 != 0 || t.second != 0)
      return "transaction " + std::to_string(txn) + " seen in part (" + std::to_string(t.first) +
             " rows, sum " + std::to_string(t.second) + ")";
  }
  return rows > 0 ? "" : "no rows";
}

void runReader(int reader, const fs::path& folder, const std::string& qln,
               const std::string& service) {
  const fs::path failures = folder / ("reader" + std::to_string(reader) + ".err");
  const fs::path own = folder / ("reader" + std::to_string(reader));
  fs::create_directories(own);
  setenv("XO_LOAD_PASSWORD", kPassword, 1);
  setenv("WINDIR", own.c_str(), 1);
  const std::vector<std::string> logon = {
      "--service", service, "--user", "LOAD", "--password-env", "XO_LOAD_PASSWORD", "--silent"};
  for (int i = 0; i < kReads; ++i) {
    std::vector<std::string> args = {qln, "--format", "csv"};
    const int kind = (i + reader) % 4;
    if (kind == 0)
      args.insert(args.end(), {"tables", "--owner", "LOAD"});
    else if (kind == 1)
      args.insert(args.end(), {"describe", "LOAD.LEDGER"});
    else
      args.insert(args.end(),
                  {"run", (folder / (kind == 2 ? "ledger.json" : "lookup.json")).string()});
    args.insert(args.end(), logon.begin(), logon.end());
    std::string out, err;
    const int code = qlnhost(own, args, out, err);
    if (code != 0)
      childFails(failures, args[3] + ": exit " + std::to_string(code) + ": " + err);
    if (kind == 0 && out.find("LEDGER") == std::string::npos)
      childFails(failures, "the table list lacks LEDGER: " + out);
    if (kind == 1 && out.find("CHECKSUM") == std::string::npos)
      childFails(failures, "the description lacks CHECKSUM: " + out);
    if (kind >= 2) {
      std::string wrong = checkSnapshot(out, kind == 3);
      if (!wrong.empty())
        childFails(failures, "report " + std::to_string(kind) + ": " + wrong);
    }
  }
  _exit(0);
}

TEST(ConcurrentLoad, WritersReadersAndAKilledWriterOnOneDatabase) {
  const char* build = std::getenv("XO_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  const std::string qln = (fs::path(build) / "bin" / "qlnhost").string();
  if (!fs::exists(qln))
    GTEST_SKIP() << "qlnhost is not built: " << qln;

  ociw32::testing::TestDatabase database;
  ASSERT_EQ(database.error(), "");
  ASSERT_EQ(database.runAsSystem("CREATE USER LOAD IDENTIFIED BY \"load-pw\";\n"
                                 "GRANT CONNECT, RESOURCE TO LOAD;"),
            "");
  ASSERT_EQ(
      database.run("LOAD", kPassword,
                   "CREATE TABLE LEDGER (ID NUMBER(9) NOT NULL PRIMARY KEY, TXN NUMBER(9) NOT "
                   "NULL, WRITER NUMBER(2) NOT NULL, AMOUNT NUMBER(9) NOT NULL, CHECKSUM "
                   "NUMBER(9) NOT NULL);\n"
                   "CREATE TABLE WRITERS (WRITER NUMBER(2) NOT NULL, NAME VARCHAR2(10));\n"
                   "INSERT INTO WRITERS VALUES (0, 'W0');\nINSERT INTO WRITERS VALUES (1, "
                   "'W1');\nINSERT INTO WRITERS VALUES (2, 'W2');\nINSERT INTO WRITERS "
                   "VALUES (3, 'W3');\nINSERT INTO WRITERS VALUES (4, 'W4');\n"
                   "INSERT INTO WRITERS VALUES (5, 'W5');\n"
                   "INSERT INTO LEDGER VALUES (1, 0, 0, 5, " +
                       std::to_string(checksum(1, 5)) +
                       ");\n"
                       "INSERT INTO LEDGER VALUES (2, 0, 0, -5, " +
                       std::to_string(checksum(2, -5)) + ");\nCOMMIT;\n"),
      "");
  xo::test::TempDir folder;
  const std::string fields = R"("fields": ["ID", "TXN", "WRITER", "AMOUNT", "CHECKSUM"])";
  folder.write("ledger.json",
               R"({"tables": [{"name": "LOAD.LEDGER", )" + fields + R"(}], "sort": ["ID"]})");
  folder.write("lookup.json", R"({"tables": [{"name": "LOAD.LEDGER", )" + fields +
                                  R"(}], "sort": ["ID"], "lookup": {"table": {"name": )"
                                  R"("LOAD.WRITERS", "fields": ["NAME"]}, "key": "WRITER", )"
                                  R"("master": "LEDGER.WRITER"}})");
  const std::string connect = database.connectText("LOAD");

  std::vector<pid_t> children;
  // The writer to be killed starts first: its open transaction is there while the others run.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const int killed = kWriters + 1;
  pid_t victim = fork();
  if (victim == 0) {
    close(ready[0]);
    runWriter(killed, connect, folder.path(), 4, ready[1]);
  }
  close(ready[1]);
  for (int w = 1; w <= kWriters; ++w) {
    pid_t pid = fork();
    if (pid == 0)
      runWriter(w, connect, folder.path(), kTransactions, -1);
    children.push_back(pid);
  }
  for (int r = 1; r <= kReaders; ++r) {
    pid_t pid = fork();
    if (pid == 0)
      runReader(r, folder.path(), qln, database.service());
    children.push_back(pid);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1)
      << "the writer to be killed did not get its transaction open";
  close(ready[0]);
  kill(victim, SIGKILL);
  int status = 0;
  waitpid(victim, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  // Every child within the time limit, each with exit code 0.
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  std::vector<bool> done(children.size(), false);
  size_t left = children.size();
  while (left > 0 && std::chrono::steady_clock::now() < deadline) {
    for (size_t i = 0; i < children.size(); ++i) {
      if (done[i] || waitpid(children[i], &status, WNOHANG) != children[i])
        continue;
      done[i] = true;
      --left;
      const bool writer = i < static_cast<size_t>(kWriters);
      const int number = writer ? static_cast<int>(i) + 1 : static_cast<int>(i) - kWriters + 1;
      const fs::path err =
          folder.path() / ((writer ? "writer" : "reader") + std::to_string(number) + ".err");
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << (writer ? "writer " : "reader ") << number << ": "
          << (fs::exists(err) ? xo::test::readFile(err) : "no message");
    }
    usleep(20000);
  }
  for (size_t i = 0; i < children.size(); ++i) {
    if (!done[i]) {
      ADD_FAILURE() << "process " << i << " still running after the time limit";
      kill(children[i], SIGKILL);
      waitpid(children[i], &status, 0);
    }
  }

  // The database opens cleanly after the kill, and holds exactly the committed rows.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(database.path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);

  std::map<int64_t, std::pair<int64_t, int64_t>> expected = {{1, {0, 5}}, {2, {0, -5}}};
  for (int w = 1; w <= killed; ++w) {
    for (const auto& [id, pair] :
         loadModel(folder.path() / ("writer" + std::to_string(w) + ".model"))) {
      expected[id] = {pair.txn, pair.amount};
      expected[id + 1] = {pair.txn, -pair.amount};
    }
  }
  std::string error;
  auto rows = database.query("LOAD", kPassword,
                             "SELECT ID, TXN, AMOUNT, CHECKSUM FROM LEDGER ORDER BY ID", &error);
  ASSERT_EQ(error, "");
  std::map<int64_t, std::pair<int64_t, int64_t>> found;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 4u);
    const int64_t id = std::atoll(row[0]->c_str());
    EXPECT_TRUE(
        found.emplace(id, std::make_pair(std::atoll(row[1]->c_str()), std::atoll(row[2]->c_str())))
            .second)
        << "row " << id << " twice";
    EXPECT_EQ(std::atoll(row[3]->c_str()), checksum(id, std::atoll(row[2]->c_str()))) << id;
  }
  for (const auto& [id, value] : expected) {
    auto it = found.find(id);
    if (it == found.end())
      ADD_FAILURE() << "committed row " << id << " (transaction " << value.first << ") is missing";
    else
      EXPECT_EQ(it->second, value) << "row " << id;
  }
  for (const auto& [id, value] : found) {
    EXPECT_TRUE(expected.count(id))
        << "row " << id << " of transaction " << value.first << " was never committed";
  }
  // The killed writer committed three transactions; its fourth, open at the kill, is gone.
  EXPECT_FALSE(loadModel(folder.path() / ("writer" + std::to_string(killed) + ".model")).empty());
}

}  // namespace
