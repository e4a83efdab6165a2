// See bench_support.h.
#include "bench_support.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "ociw32_admin.h"
#include "script_runner.h"

namespace xo::bench {
namespace fs = std::filesystem;

namespace {

// Builds the benchmark databases on disk and reads them back through the driver's exported
// functions. A request for a dataset goes through dataset(), which returns a file already stamped
// complete or takes the file lock and runs one of the make functions. Those create the user and
// schema through script sessions; the ones that need rows then write them through SQLite, one
// transaction per table. HostRead keeps the state of one read and expects start, then next until
// it is false, with addRecord after a successful next, then finish. The remaining functions give
// memory figures, summary lines and option parsing.
constexpr const char* SystemPassword = "bench-system";
// 1 January 2000 as a day number. makeRows adds i % 9000 to it, so its dates stay within 9,000
// consecutive days.
constexpr int64_t Jdn2000 = 2451545;
// Set before a make function runs and never cleared, so a failed making counts too.
bool gMade = false;

void setEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  // The 1 lets the new value replace an inherited one; with 0 a WINDIR already in the environment
  // would win.
  setenv(name, value.c_str(), 1);
#endif
}

// Returns false so that a caller can report and leave in one statement, and so that `commit() ||
// fail(...)` is true exactly when the commit worked.
bool fail(const std::string& what) {
  std::fprintf(stderr, "bench data: %s\n", what.c_str());
  return false;
}

// A new database at `path` with user BENCH and the given DDL run as BENCH.
bool createDatabase(const std::string& path, const std::string& ddl) {
  // The error_code overloads keep a filesystem failure from throwing; ec is not read, and the
  // steps below go on regardless.
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  fs::remove(path, ec);
  // A leftover log belongs to the file just removed, and SQLite must not find it beside a new
  // database of the same name.
  fs::remove(path + "-wal", ec);
  fs::remove(path + "-shm", ec);
  char message[512] = "";
  if (ociw32_create_database(path.c_str(), "bench-sys", SystemPassword, "7.3.4.0.0", message,
                             sizeof message) != 0)
    return fail(message);
  // The database's hash work for new users: BENCH's logon derives its key with 1,000
  // iterations instead of a new database's 120,000 (about 50 ms), so that the figures are
  // the read's; README says what a logon costs at the default.
  if (ociw32_set_hash_iterations(path.c_str(), BenchHashIterations, message, sizeof message) != 0)
    return fail(message);
  std::string error;
  {
    // The braces end the SYSTEM session before BENCH logs on below.
    ociw32::ScriptSession system;
    if (system.logon(std::string("SYSTEM@") + path, SystemPassword, error) != 0)
      return fail(error);
    auto outcome =
        system.run(std::string("CREATE USER ") + BenchUser + " IDENTIFIED BY " + BenchPassword);
    if (outcome.code != 0)
      return fail(outcome.message);
    // CONNECT is for BENCH's own logon, RESOURCE for creating its tables.
    outcome = system.run(std::string("GRANT CONNECT, RESOURCE TO ") + BenchUser);
    if (outcome.code != 0)
      return fail(outcome.message);
  }
  ociw32::ScriptSession bench;
  if (bench.logon(std::string(BenchUser) + "@" + path, BenchPassword, error) != 0)
    return fail(error);
  // The statements run in script order, which matters where one names an object made by another,
  // and the first failure ends the build.
  for (const ociw32::ScriptStatement& statement : ociw32::splitScript(ddl)) {
    if (statement.kind != ociw32::ScriptStatement::Kind::Sql)
      continue;
    auto outcome = bench.run(statement.text);
    if (outcome.code != 0)
      return fail(statement.text + ": " + outcome.message);
  }
  return true;
}

// Rows go straight into SQLite in the stand-in's storage form (numbers as numbers, DATE as
// JDN * 86400 + seconds, LONG as text): a million INSERT statements through the SQL front
// end would take minutes.
class DirectWriter {
 public:
  // A failed open is not reported here. The caller learns of it from prepare(), which returns
  // false when there is no handle.
  explicit DirectWriter(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
      return;
    // One transaction spans all the inserts; without it SQLite would commit after each row.
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
  }
  // The statement goes first because sqlite3_close refuses to close a connection that still has an
  // unfinalized one. Closing without commit() rolls the rows back.
  ~DirectWriter() {
    if (statement_ != nullptr)
      sqlite3_finalize(statement_);
    if (db_ != nullptr)
      sqlite3_close(db_);
  }
  // Call it once per writer: a second call would overwrite statement_ without finalizing the first
  // statement.
  bool prepare(const char* sql) {
    return db_ != nullptr && sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr) == SQLITE_OK;
  }
  sqlite3_stmt* statement() { return statement_; }
  sqlite3* db() { return db_; }
  // Runs the insert with the current bindings and makes the statement ready for the next row. A
  // reset keeps the bindings, so a parameter that is not bound again repeats the previous row's
  // value.
  bool step() {
    bool ok = sqlite3_step(statement_) == SQLITE_DONE;
    sqlite3_reset(statement_);
    return ok;
  }
  // The checkpoint copies the write-ahead log into the database file and cuts the log to zero
  // length, so that later readers find the rows in the main file.
  bool commit() {
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) ==
               SQLITE_OK;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

// The lock of one dataset's making, held from construction to destruction (a file lock,
// so that it ends with its process however that ends).
class MakingLock {
 public:
  // Locks a file named after the dataset with .lock added, not the database itself, which the
  // maker removes and creates again while it holds the lock.
  explicit MakingLock(const std::string& path) {
#ifndef _WIN32
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    // O_CLOEXEC keeps a program started from this process from inheriting the descriptor, and with
    // it the lock.
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // LOCK_EX without LOCK_NB blocks here until the present holder lets go.
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
#else
    (void)path;
#endif
  }
  ~MakingLock() {
#ifndef _WIN32
    // Closing the descriptor releases the lock. The lock file stays, ready for the next process.
    if (fd_ >= 0)
      ::close(fd_);
#endif
  }
  // A copy would close the same descriptor a second time and could end the lock while the original
  // still relies on it.
  MakingLock(const MakingLock&) = delete;
  MakingLock& operator=(const MakingLock&) = delete;

 private:
  int fd_ = -1;
};

// A dataset is complete once its stamp file exists; an interrupted build is made again.
// The making runs under the dataset's lock and looks at the stamp again once it holds it: a
// process that starts while another makes the dataset waits and then uses that one, instead
// of removing the file under its maker and its readers.
std::string dataset(const std::string& name, bool (*make)(const std::string&, int64_t, int64_t),
                    int64_t a, int64_t b) {
  // The name rows5-1000 gives rows5-1000.db, with rows5-1000.db.complete as its stamp.
  std::string path = (fs::path(dataFolder()) / (name + ".db")).string();
  std::string stamp = path + ".complete";
  // Both files are needed: a stamp whose database was deleted leads to a new build. Testing before
  // the lock lets a finished dataset be used without waiting.
  if (fs::exists(stamp) && fs::exists(path))
    return path;
  MakingLock lock(path);
  if (fs::exists(stamp) && fs::exists(path))
    return path;
  std::fprintf(stderr, "bench data: making %s\n", path.c_str());
  gMade = true;
  // No stamp is written after a failure, so the next request starts over with a new file.
  if (!make(path, a, b))
    return "";
  // The stamp comes last, once the maker has committed and closed its connections. The temporary
  // stream closes at the end of this statement, while the lock is still held.
  std::ofstream(stamp) << "complete\n";
  return path;
}

// Each value is computed from the row number i alone. The unnamed parameter is there to fit the
// function type that dataset() takes.
bool makeRows(const std::string& path, int64_t rows, int64_t) {
  if (!createDatabase(path,
                      "CREATE TABLE ROWS5 (ID NUMBER(9), NAME VARCHAR2(30), AMOUNT NUMBER(9,2), "
                      "HIRED DATE, CODE NUMBER(4));"))
    return false;
  DirectWriter w(path);
  if (!w.prepare("INSERT INTO \"BENCH.ROWS5\" VALUES (?1, ?2, ?3, ?4, ?5)"))
    return fail("cannot write " + path);
  char name[48];
  for (int64_t i = 1; i <= rows; ++i) {
    // 16 characters of text and 9 digits make 25, within the column's 30.
    std::snprintf(name, sizeof name, "Employee number %09lld", static_cast<long long>(i));
    sqlite3_stmt* s = w.statement();
    sqlite3_bind_int64(s, 1, i);
    // SQLITE_TRANSIENT makes SQLite copy the text, as the buffer is overwritten for the next row.
    sqlite3_bind_text(s, 2, name, -1, SQLITE_TRANSIENT);
    // Mixes the two storage forms of a number: row 4 stores the integer 4, row 5 the double 5.25.
    // A quarter is exact in binary, so no rounding enters.
    if (i % 4 == 0)
      sqlite3_bind_int64(s, 3, i % 100000);
    else
      sqlite3_bind_double(s, 3, static_cast<double>(i % 100000) + 0.25);
    // Row 1 falls on 2 January 2000, 37 seconds after midnight. Row 3000 has 111000 % 86400 =
    // 24600 seconds, which is 06:50:00.
    sqlite3_bind_int64(s, 4, (Jdn2000 + i % 9000) * 86400 + (i * 37) % 86400);
    sqlite3_bind_int64(s, 5, i % 10000);
    if (!w.step())
      return fail(sqlite3_errmsg(w.db()));
  }
  return w.commit() || fail(sqlite3_errmsg(w.db()));
}

// splitmix64: the realistic rows are a function of their number only.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // Unsigned arithmetic wraps by definition, so a seed gives the same sequence on every platform.
  uint64_t next() {
    // The step is odd, so the state passes through all 2^64 values before it repeats.
    uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n).
  uint64_t below(uint64_t n) {
    // Treats next() as a fraction of 2^64 and scales it by n: a draw of 2^63 with n = 100 gives
    // 50. The result is below n, and 0 when n is 0.
    return static_cast<uint64_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
  }
  // Takes one draw whatever the answer. Adding, removing or reordering calls in a make function
  // therefore changes every value drawn after that point.
  bool chance(unsigned percent) { return below(100) < percent; }

 private:
  uint64_t state_;
};

constexpr int64_t Jdn1900 = 2415021;  // 1 January 1900
// An exclusive bound: below(73414) added to Jdn1900 ends at 31 December 2100.
constexpr int64_t Jdn2101 = 2488435;  // 1 January 2101

bool makeRealisticRows(const std::string& path, int64_t rows, int64_t) {
  if (!createDatabase(path,
                      "CREATE TABLE ROWS5 (ID NUMBER(9), NAME VARCHAR2(30), AMOUNT NUMBER, "
                      "HIRED DATE, CODE NUMBER(4));"))
    return false;
  DirectWriter w(path);
  if (!w.prepare("INSERT INTO \"BENCH.ROWS5\" VALUES (?1, ?2, ?3, ?4, ?5)"))
    return fail("cannot write " + path);
  // The row count is part of the seed, so a smaller dataset is not the beginning of a larger one,
  // while the same count repeats the same rows.
  Random random(0x5eed0000u + static_cast<uint64_t>(rows));
  // The IDs in random order: a shuffle of 1 to rows.
  std::vector<int32_t> ids(static_cast<std::size_t>(rows));
  for (std::size_t i = 0; i < ids.size(); ++i)
    ids[i] = static_cast<int32_t>(i + 1);
  // Fisher-Yates from the end: slot i - 1 swaps with one of the slots 0 to i - 1, itself included,
  // which makes every order equally likely.
  for (std::size_t i = ids.size(); i > 1; --i)
    std::swap(ids[i - 1], ids[random.below(i)]);
  // Repeated characters are drawn more often: a lower-case vowel twice as often as a consonant, a
  // blank four times as often.
  static const char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyzaeiou    0123456789-.,";
  // Powers of ten by exponent. The index reaches 15 for the digits and 6 for the scale.
  static const int64_t powers[] = {1,
                                   10,
                                   100,
                                   1000,
                                   10000,
                                   100000,
                                   1000000,
                                   10000000,
                                   100000000,
                                   1000000000,
                                   10000000000,
                                   100000000000,
                                   1000000000000,
                                   10000000000000,
                                   100000000000000,
                                   1000000000000000};
  // Holds at most 30 characters and no terminator; the length is passed to SQLite explicitly.
  char name[32];
  char number[40];
  for (int64_t i = 0; i < rows; ++i) {
    sqlite3_stmt* s = w.statement();
    // Bindings outlive the previous step, so all five are cleared first. A column skipped below is
    // then NULL instead of the last row's value.
    for (int c = 1; c <= 5; ++c)
      sqlite3_bind_null(s, c);
    // The ID at a skipped position is not used elsewhere, so about a tenth of the numbers 1 to
    // rows are absent.
    if (!random.chance(10))
      sqlite3_bind_int64(s, 1, ids[static_cast<std::size_t>(i)]);
    if (!random.chance(10)) {
      // 0 to 30 characters; an empty text is a NULL, as Oracle stores it.
      std::size_t n = random.below(31);
      // sizeof counts the literal's terminating zero, and the - 1 keeps it out of the names.
      for (std::size_t k = 0; k < n; ++k)
        name[k] = letters[random.below(sizeof letters - 1)];
      if (n > 0 && random.chance(15)) {
        // Overwrites the last 1 to 4 characters, but no more than the name has: with n = 2 it is
        // one or two, which can leave a name of blanks alone.
        std::size_t blanks = 1 + random.below(n < 4 ? n : 4);
        for (std::size_t k = n - blanks; k < n; ++k)
          name[k] = ' ';
      }
      if (n > 0)
        sqlite3_bind_text(s, 2, name, static_cast<int>(n), SQLITE_TRANSIENT);
    }
    if (!random.chance(10)) {
      // Integers, two decimals or up to 15 significant digits at a scale of 0 to 6, a third
      // negative; each kept the way the server stores a NUMBER (an integer or the double
      // of its decimal text, which 15 digits survive exactly).
      bool negative = random.chance(33);
      // 0 is an integer, 1 has two decimals, 2 has a scale of 0 to 6. The first two kinds get 1 to
      // 11 digits, the last 1 to 15.
      uint64_t kind = random.below(3);
      int digits = 1 + static_cast<int>(random.below(kind == 2 ? 15 : 11));
      // Three digits give 0 to 999, so the count is an upper limit and leading zeros simply
      // vanish.
      int64_t mantissa = static_cast<int64_t>(random.below(static_cast<uint64_t>(powers[digits])));
      int scale = kind == 0 ? 0 : kind == 1 ? 2 : static_cast<int>(random.below(7));
      if (scale == 0) {
        sqlite3_bind_int64(s, 3, negative ? -mantissa : mantissa);
      } else {
        // Mantissa 12345 at scale 2 prints as 123.45, and 5 at scale 3 as 0.005, where the padding
        // supplies the zeros. The sign is printed apart, since a whole part of 0 could not carry
        // it.
        std::snprintf(number, sizeof number, "%s%lld.%0*lld", negative ? "-" : "",
                      static_cast<long long>(mantissa / powers[scale]), scale,
                      static_cast<long long>(mantissa % powers[scale]));
        double value = std::strtod(number, nullptr);
        // A fraction of zeros is stored as an integer: mantissa 1200 at scale 2 reads back as 12.
        if (value == static_cast<double>(static_cast<int64_t>(value)))
          sqlite3_bind_int64(s, 3, static_cast<int64_t>(value));
        else
          sqlite3_bind_double(s, 3, value);
      }
    }
    if (!random.chance(10)) {
      int64_t day = Jdn1900 + static_cast<int64_t>(random.below(Jdn2101 - Jdn1900));
      int64_t seconds = random.chance(25) ? static_cast<int64_t>(random.below(86400)) : 0;
      sqlite3_bind_int64(s, 4, day * 86400 + seconds);
    }
    if (!random.chance(10))
      sqlite3_bind_int64(s, 5, static_cast<int64_t>(random.below(10000)));
    if (!w.step())
      return fail(sqlite3_errmsg(w.db()));
  }
  return w.commit() || fail(sqlite3_errmsg(w.db()));
}

bool makeLookup(const std::string& path, int64_t rows, int64_t keys) {
  if (!createDatabase(path,
                      "CREATE TABLE ORDERS (ID NUMBER(9), CUSTNO NUMBER(9), AMOUNT NUMBER(9,2));\n"
                      "CREATE TABLE CUSTOMERS (CUSTNO NUMBER(9) PRIMARY KEY, NAME VARCHAR2(30));"))
    return false;
  // One generator serves the shuffle and then the order rows. The customers draw nothing from it.
  Random random(0x100c0000u + static_cast<uint64_t>(rows));
  {
    // This block closes the customers' writer before the one for the orders opens, so the two are
    // never connected together.
    DirectWriter w(path);
    if (!w.prepare("INSERT INTO \"BENCH.CUSTOMERS\" VALUES (?1, ?2)"))
      return fail("cannot write " + path);
    char name[32];
    for (int64_t k = 1; k <= keys; ++k) {
      // Spreads the names so that they do not follow the key: key 12 gives 95028, key 13 gives
      // 2944. Keys less than 100,003 apart get different names.
      std::snprintf(name, sizeof name, "Customer %lld", static_cast<long long>(k * 7919 % 100003));
      sqlite3_bind_int64(w.statement(), 1, k);
      sqlite3_bind_text(w.statement(), 2, name, -1, SQLITE_TRANSIENT);
      if (!w.step())
        return fail(sqlite3_errmsg(w.db()));
    }
    if (!w.commit())
      return fail(sqlite3_errmsg(w.db()));
  }
  DirectWriter w(path);
  if (!w.prepare("INSERT INTO \"BENCH.ORDERS\" VALUES (?1, ?2, ?3)"))
    return fail("cannot write " + path);
  std::vector<int32_t> ids(static_cast<std::size_t>(rows));
  for (std::size_t i = 0; i < ids.size(); ++i)
    ids[i] = static_cast<int32_t>(i + 1);
  for (std::size_t i = ids.size(); i > 1; --i)
    std::swap(ids[i - 1], ids[random.below(i)]);
  for (int64_t i = 0; i < rows; ++i) {
    sqlite3_stmt* s = w.statement();
    sqlite3_bind_int64(s, 1, ids[static_cast<std::size_t>(i)]);
    // With at least one customer, a CUSTNO that is not NULL lies in 1 to keys, so its lookup finds
    // a record.
    if (random.chance(1))
      sqlite3_bind_null(s, 2);
    else
      sqlite3_bind_int64(s, 2, 1 + static_cast<int64_t>(random.below(static_cast<uint64_t>(keys))));
    // Draws whole cents, 0 to 999999, for amounts from 0.00 to 9999.99.
    sqlite3_bind_double(s, 3, static_cast<double>(random.below(1000000)) / 100.0);
    if (!w.step())
      return fail(sqlite3_errmsg(w.db()));
  }
  return w.commit() || fail(sqlite3_errmsg(w.db()));
}

bool makeMemos(const std::string& path, int64_t rows, int64_t size) {
  if (!createDatabase(path, "CREATE TABLE NOTES (ID NUMBER(9), BODY LONG);"))
    return false;
  DirectWriter w(path);
  if (!w.prepare("INSERT INTO \"BENCH.NOTES\" VALUES (?1, ?2)"))
    return fail("cannot write " + path);
  for (int64_t i = 1; i <= rows; ++i) {
    // The text comes from the public memoValue, so a reader can compute what to expect from the ID
    // alone.
    std::string value = memoValue(static_cast<int>(i), static_cast<int>(size));
    sqlite3_bind_int64(w.statement(), 1, i);
    sqlite3_bind_text(w.statement(), 2, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
    if (!w.step())
      return fail(sqlite3_errmsg(w.db()));
  }
  return w.commit() || fail(sqlite3_errmsg(w.db()));
}

bool makeCatalogue(const std::string& path, int64_t objects, int64_t) {
  // Synonyms are what a large schema has most of, and they cost the database no table each.
  std::string ddl =
      "CREATE TABLE ROWS5 (ID NUMBER(9), NAME VARCHAR2(30), AMOUNT NUMBER(9,2), "
      "HIRED DATE, CODE NUMBER(4));\n";
  char line[80];
  // Starts at 1 because the table is an object too: 50,000 objects are ROWS5 and S000001 to
  // S049999.
  for (int64_t i = 1; i < objects; ++i) {
    std::snprintf(line, sizeof line, "CREATE SYNONYM S%06lld FOR ROWS5;\n",
                  static_cast<long long>(i));
    ddl += line;
  }
  return createDatabase(path, ddl);
}

}  // namespace

bool madeDataset() {
  return gMade;
}

sqlite3* openPlainly(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    error = "cannot open " + path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "no memory");
    // SQLite usually hands out a connection even when the open fails. It carries the message read
    // above and still has to be closed; closing a null one does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, PlainBusyTimeoutMs);
  return db;
}

// The environment wins over the compiled-in folder. A variable set to an empty text counts as set.
std::string buildFolder() {
  const char* build = std::getenv("XO_BUILD_DIR");
  return build != nullptr ? build : XO_DEFAULT_BUILD_DIR;
}

std::string dataFolder() {
  const char* data = std::getenv("XO_BENCH_DATA");
  return data != nullptr ? data : (fs::path(buildFolder()) / "bench-data").string();
}

// Leaves `dataset` untouched when the name is unknown.
bool datasetNamed(const std::string& name, Dataset& dataset) {
  if (name == "sequential")
    dataset = Dataset::Sequential;
  else if (name == "realistic")
    dataset = Dataset::Realistic;
  else
    return false;
  return true;
}

const char* datasetName(Dataset dataset) {
  return dataset == Dataset::Realistic ? "realistic" : "sequential";
}

// The file name carries the row count but not the rules that make the rows. After a change to a
// make function a kept file is still used, until it or its stamp is deleted or the name here
// changes.
std::string rowsDatabase(int64_t rows, Dataset kind) {
  if (kind == Dataset::Realistic)
    return dataset("real5-" + std::to_string(rows), makeRealisticRows, rows, 0);
  return dataset("rows5-" + std::to_string(rows), makeRows, rows, 0);
}

std::string lookupDatabase(int64_t rows, int64_t keys) {
  return dataset("lookup-" + std::to_string(rows) + "x" + std::to_string(keys), makeLookup, rows,
                 keys);
}

std::string memoDatabase(int rows, int size) {
  return dataset("notes-" + std::to_string(rows) + "x" + std::to_string(size), makeMemos, rows,
                 size);
}

std::string catalogueDatabase(int objects) {
  return dataset("catalogue-" + std::to_string(objects), makeCatalogue, objects, 0);
}

// Repeatable from the ID alone: a linear congruential generator seeded by it supplies the letters,
// in 32-bit arithmetic that wraps.
std::string memoValue(int id, int size) {
  std::string value(static_cast<std::size_t>(size), ' ');
  uint32_t x = static_cast<uint32_t>(id) * 2654435761u + 1u;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Ends each run of 63 letters with a newline, at indexes 63, 127 and so on.
    if (i % 64 == 63) {
      value[i] = '\n';
      continue;
    }
    x = x * 1103515245u + 12345u;
    // Uses the upper half of x, because the low bits of such a generator repeat after a short
    // period.
    value[i] = static_cast<char>('a' + (x >> 16) % 26);
  }
  return value;
}

std::unique_ptr<host::DriverModule> openDriver(std::string& error) {
  fs::path windows = fs::path(dataFolder()) / "windows";
  std::error_code ec;
  fs::create_directories(windows, ec);
  // These are set before the module is opened, so that loading it already sees them.
  setEnv("WINDIR", windows.string());
  setEnv("TMP", windows.string());
  setEnv("TEMP", windows.string());
#ifdef _WIN32
  fs::path module = fs::path(buildFolder()) / "bin" / "xodrv32.dll";
#else
  fs::path module = fs::path(buildFolder()) / "lib" / "xodrv32.dll";  // opens xodrv32.so
#endif
  auto driver = host::DriverModule::open(module.string(), error);
  // A module that loads but lacks an export is dropped, so the caller gets null and an error
  // naming the first missing one.
  if (driver != nullptr && !driver->complete()) {
    error = "the driver module lacks " + driver->missingExports().front();
    driver.reset();
  }
  return driver;
}

// Both callers run SQLInitPhysicalDatabase first. The session returned belongs to the caller, who
// ends it with SQLLogOffSQLServer.
OraSession* logOn(const host::DriverExports& api, const std::string& database, std::string& error) {
  LogonInfo logon{};
  std::snprintf(logon.serverName, sizeof logon.serverName, "%s", database.c_str());
  std::snprintf(logon.userId, sizeof logon.userId, "%s", BenchUser);
  char password[64];
  std::snprintf(password, sizeof password, "%s", BenchPassword);
  char errorText[MessageBufferSize] = "";
  OraSession* session = nullptr;
  if (api.SQLLogOnSQLServerVer16(&logon, &session, password, 1, errorText) != ResultOk) {
    error = std::string("logon: ") + errorText;
    return nullptr;
  }
  return session;
}

// Keeps a reference to the exports, so the table of functions must outlive this object.
HostRead::HostRead(const host::DriverExports& api, std::string database, std::string table)
    : api_(api), database_(std::move(database)), table_(std::move(table)) {}

// Lets start() return early at any stage: whatever it had acquired is released here.
HostRead::~HostRead() {
  finish();
}

std::string HostRead::start() {
  if (api_.SQLInitPhysicalDatabase(nullptr) != ResultOk)
    return "SQLInitPhysicalDatabase failed";
  // Recorded at once, so that finish() balances the call even when the logon below fails.
  initialised_ = true;
  std::string error;
  session_ = logOn(api_, database_, error);
  if (session_ == nullptr)
    return error;
  QueryOptions options{};
  OpenRequest request{};
  request.queryOptions = &options;
  int16_t recognised = 0;
  std::string name = std::string(BenchUser) + "." + table_;
  if (api_.SQLOpenDataFileIfRecognizedVer19(session_, &request, name.c_str(), Table, nullptr,
                                            &recognised, &handle_, nullptr) != ResultOk ||
      handle_ == nullptr)
    return "cannot open " + name;
  char errorText[MessageBufferSize] = "";
  if (api_.SQLFetchDataFileInfo(handle_, nullptr, &info_, errorText) != ResultOk)
    return std::string("describe: ") + errorText;
  // Every column, laid out one after another as the engine lays out a record.
  uint16_t offset = 0;
  // Packs the fields without gaps: lengths 4, 31 and 8 get offsets 0, 4 and 35. The final offset
  // is the size of the whole record.
  for (uint16_t i = 0; i < info_->fieldCount; ++i) {
    FieldInfo& f = info_->fields[i];
    f.inRecord = 1;
    f.recordOffset = offset;
    offset = static_cast<uint16_t>(offset + f.fieldLength);
  }
  info_->recordFieldCount = info_->fieldCount;
  record_.assign(offset, 0);
  flags_.assign(info_->fieldCount, 0);
  SQLQuery query{};
  DataFileHandle* tables[] = {handle_};
  DataFileInfo* infos[] = {info_};
  if (api_.SQLBuildAndExecSQLQueryVer20(session_, &request, tables, infos, nullptr, nullptr,
                                        nullptr, nullptr, 1, nullptr, 0, nullptr, 0, 1, 0, nullptr,
                                        &query, errorText) != ResultOk)
    return std::string("query: ") + errorText;
  // Set once the query has run, so finish() does not end a read that never began.
  reading_ = true;
  return "";
}

bool HostRead::next() {
  // The driver sets the flags of absent values only; the engine clears them per record.
  std::fill(flags_.begin(), flags_.end(), 0);
  int16_t delivered = 0;
  int32_t recurring = 0;
  char errorText[MessageBufferSize];
  api_.SQLReadNextRecurringRecord(session_, handle_, record_.data(), flags_.data(), nullptr,
                                  nullptr, &delivered, &recurring, errorText);
  // delivered starts at 0 for each call, so a call that leaves it alone ends the caller's loop.
  return delivered == 1;
}

void HostRead::addRecord(RowsChecksum& sum) const {
  for (uint16_t i = 0; i < info_->fieldCount; ++i) {
    const FieldInfo& f = info_->fields[i];
    if (flags_[i] != 0) {
      sum.null();
      continue;
    }
    // Packed offsets need not be aligned, which is why the cases below copy with memcpy instead of
    // casting the pointer.
    const uint8_t* at = record_.data() + f.recordOffset;
    switch (f.fieldType) {
      case Int16Field: {
        int16_t v;
        std::memcpy(&v, at, sizeof v);
        sum.integer(v);
        break;
      }
      case Int32Field: {
        int32_t v;
        std::memcpy(&v, at, sizeof v);
        sum.integer(v);
        break;
      }
      case NumberField: {
        double v;
        std::memcpy(&v, at, sizeof v);
        sum.hundredths(v);
        break;
      }
      case DateField:
      case DateTimeField: {
        int32_t v;
        std::memcpy(&v, at, sizeof v);
        sum.day(v);
        break;
      }
      default: {
        const char* t = reinterpret_cast<const char*>(at);
        // A text that fills its field without a terminator ends at the field's length.
        sum.text(t, strnlen(t, f.fieldLength));
        break;
      }
    }
  }
}

// Releases in the reverse order of start(). reading_, session_ and initialised_ are reset, so the
// destructor does not repeat those steps after an explicit call.
void HostRead::finish() {
  if (reading_)
    api_.SQLTermDataFileForReading(handle_, nullptr);
  reading_ = false;
  if (info_ != nullptr)
    api_.SQLFreeDataFileInfo(&info_, nullptr);
  if (handle_ != nullptr)
    api_.SQLCloseDataFile(nullptr, &handle_, nullptr);
  if (session_ != nullptr)
    api_.SQLLogOffSQLServer(session_, nullptr);
  session_ = nullptr;
  if (initialised_)
    api_.SQLTermPhysicalDatabase(nullptr);
  initialised_ = false;
}

namespace {
// Finds the line that begins with the key, colon included. For "VmRSS:  1234 kB" atoll skips the
// blanks and stops at the unit, giving 1234. Without such a line the answer is 0.
int64_t statusKiB(const char* key) {
#ifdef _WIN32
  (void)key;
  return 0;
#else
  std::ifstream in("/proc/self/status");
  std::string line;
  std::size_t n = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, n, key) == 0)
      return std::atoll(line.c_str() + n);
  }
  return 0;
#endif
}
}  // namespace

int64_t residentKiB() {
  return statusKiB("VmRSS:");
}
int64_t peakResidentKiB() {
  return statusKiB("VmHWM:");
}

void summary(const std::string& figure, double value, const std::string& target,
             const std::string& met, const std::string& reproduce) {
  const char* file = std::getenv("XO_BENCH_SUMMARY");
  if (file == nullptr)
    return;
  // Opened for appending, so that several benchmark programs can add to one file.
  std::ofstream out(file, std::ios::app);
  char number[32];
  std::snprintf(number, sizeof number, "%.2f", value);
  // Fields are parted by a bar and not escaped, so the texts passed in must not contain one.
  out << figure << "|" << number << "|" << target << "|" << met << "|" << reproduce << "\n";
}

void summaryNote(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  const char* file = std::getenv("XO_BENCH_SUMMARY");
  if (file == nullptr)
    return;
  // The first field "note" tells these lines from the figures.
  std::ofstream(file, std::ios::app) << "note|" << text << "\n";
}

std::string grouped(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  // Puts a comma where the digits left are a multiple of three: 1234567 has 6 left at i = 1 and 3
  // left at i = 4, giving 1,234,567.
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0)
      out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// An absent option gives the fallback, while a value that does not start with a number gives 0
// from atoll.
int64_t takeIntOption(std::vector<char*>& args, const char* name, int64_t fallback) {
  std::string text = takeTextOption(args, name, "");
  return text.empty() ? fallback : std::atoll(text.c_str());
}

std::string takeTextOption(std::vector<char*>& args, const char* name,
                           const std::string& fallback) {
  // Starts after the program's name and needs a following argument, so an option that comes last
  // without a value stays in the list.
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    if (std::strcmp(args[i], name) == 0) {
      std::string value = args[i + 1];
      // Removes the option and its value together; a second occurrence stays.
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                 args.begin() + static_cast<std::ptrdiff_t>(i + 2));
      return value;
    }
  }
  return fallback;
}

}  // namespace xo::bench
