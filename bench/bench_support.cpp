// See bench_support.h.
#include "bench_support.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ociw32_admin.h"
#include "script_runner.h"

namespace xo::bench {
namespace fs = std::filesystem;

namespace {

constexpr const char* SystemPassword = "bench-system";
constexpr int64_t Jdn2000 = 2451545;
bool gMade = false;

void setEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

bool fail(const std::string& what) {
  std::fprintf(stderr, "bench data: %s\n", what.c_str());
  return false;
}

// A new database at `path` with user BENCH and the given DDL run as BENCH.
bool createDatabase(const std::string& path, const std::string& ddl) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  fs::remove(path, ec);
  fs::remove(path + "-wal", ec);
  fs::remove(path + "-shm", ec);
  // The hash work is stored with each password, so a low figure here makes every later
  // logon quick without touching how logons are checked.
  setEnv("OCIW32_HASH_ITERATIONS", "1000");
  char message[512] = "";
  if (ociw32_create_database(path.c_str(), "bench-sys", SystemPassword, "7.3.4.0.0", message,
                             sizeof message) != 0)
    return fail(message);
  std::string error;
  {
    ociw32::ScriptSession system;
    if (system.logon(std::string("SYSTEM@") + path, SystemPassword, error) != 0)
      return fail(error);
    auto outcome =
        system.run(std::string("CREATE USER ") + BenchUser + " IDENTIFIED BY " + BenchPassword);
    if (outcome.code != 0)
      return fail(outcome.message);
    outcome = system.run(std::string("GRANT CONNECT, RESOURCE TO ") + BenchUser);
    if (outcome.code != 0)
      return fail(outcome.message);
  }
  ociw32::ScriptSession bench;
  if (bench.logon(std::string(BenchUser) + "@" + path, BenchPassword, error) != 0)
    return fail(error);
  for (const ociw32::ScriptStatement& statement : ociw32::splitScript(ddl)) {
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
  explicit DirectWriter(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
      return;
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
  }
  ~DirectWriter() {
    if (statement_ != nullptr)
      sqlite3_finalize(statement_);
    if (db_ != nullptr)
      sqlite3_close(db_);
  }
  bool prepare(const char* sql) {
    return db_ != nullptr && sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr) == SQLITE_OK;
  }
  sqlite3_stmt* statement() { return statement_; }
  sqlite3* db() { return db_; }
  bool step() {
    bool ok = sqlite3_step(statement_) == SQLITE_DONE;
    sqlite3_reset(statement_);
    return ok;
  }
  bool commit() {
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) ==
               SQLITE_OK;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

// A dataset is complete once its stamp file exists; an interrupted build is made again.
std::string dataset(const std::string& name, bool (*make)(const std::string&, int64_t, int64_t),
                    int64_t a, int64_t b) {
  std::string path = (fs::path(dataFolder()) / (name + ".db")).string();
  std::string stamp = path + ".complete";
  if (fs::exists(stamp) && fs::exists(path))
    return path;
  std::fprintf(stderr, "bench data: making %s\n", path.c_str());
  gMade = true;
  if (!make(path, a, b))
    return "";
  std::ofstream(stamp) << "complete\n";
  return path;
}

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
    std::snprintf(name, sizeof name, "Employee number %09lld", static_cast<long long>(i));
    sqlite3_stmt* s = w.statement();
    sqlite3_bind_int64(s, 1, i);
    sqlite3_bind_text(s, 2, name, -1, SQLITE_TRANSIENT);
    if (i % 4 == 0)
      sqlite3_bind_int64(s, 3, i % 100000);
    else
      sqlite3_bind_double(s, 3, static_cast<double>(i % 100000) + 0.25);
    sqlite3_bind_int64(s, 4, (Jdn2000 + i % 9000) * 86400 + (i * 37) % 86400);
    sqlite3_bind_int64(s, 5, i % 10000);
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

std::string buildFolder() {
  const char* build = std::getenv("XO_BUILD_DIR");
  return build != nullptr ? build : XO_DEFAULT_BUILD_DIR;
}

std::string dataFolder() {
  const char* data = std::getenv("XO_BENCH_DATA");
  return data != nullptr ? data : (fs::path(buildFolder()) / "bench-data").string();
}

std::string rowsDatabase(int64_t rows) {
  return dataset("rows5-" + std::to_string(rows), makeRows, rows, 0);
}

std::string memoDatabase(int rows, int size) {
  return dataset("notes-" + std::to_string(rows) + "x" + std::to_string(size), makeMemos, rows,
                 size);
}

std::string catalogueDatabase(int objects) {
  return dataset("catalogue-" + std::to_string(objects), makeCatalogue, objects, 0);
}

std::string memoValue(int id, int size) {
  std::string value(static_cast<std::size_t>(size), ' ');
  uint32_t x = static_cast<uint32_t>(id) * 2654435761u + 1u;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i % 64 == 63) {
      value[i] = '\n';
      continue;
    }
    x = x * 1103515245u + 12345u;
    value[i] = static_cast<char>('a' + (x >> 16) % 26);
  }
  return value;
}

std::unique_ptr<host::DriverModule> openDriver(std::string& error) {
  fs::path windows = fs::path(dataFolder()) / "windows";
  std::error_code ec;
  fs::create_directories(windows, ec);
  setEnv("WINDIR", windows.string());
  setEnv("TMP", windows.string());
  setEnv("TEMP", windows.string());
#ifdef _WIN32
  fs::path module = fs::path(buildFolder()) / "bin" / "xodrv32.dll";
#else
  fs::path module = fs::path(buildFolder()) / "lib" / "xodrv32.dll";  // opens xodrv32.so
#endif
  auto driver = host::DriverModule::open(module.string(), error);
  if (driver != nullptr && !driver->complete()) {
    error = "the driver module lacks " + driver->missingExports().front();
    driver.reset();
  }
  return driver;
}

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

HostRead::HostRead(const host::DriverExports& api, std::string database, std::string table)
    : api_(api), database_(std::move(database)), table_(std::move(table)) {}

HostRead::~HostRead() {
  finish();
}

std::string HostRead::start() {
  if (api_.SQLInitPhysicalDatabase(nullptr) != ResultOk)
    return "SQLInitPhysicalDatabase failed";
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
  reading_ = true;
  return "";
}

bool HostRead::next() {
  int16_t delivered = 0;
  int32_t recurring = 0;
  char errorText[MessageBufferSize];
  api_.SQLReadNextRecurringRecord(session_, handle_, record_.data(), flags_.data(), nullptr,
                                  nullptr, &delivered, &recurring, errorText);
  return delivered == 1;
}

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
  std::ofstream out(file, std::ios::app);
  char number[32];
  std::snprintf(number, sizeof number, "%.2f", value);
  out << figure << "|" << number << "|" << target << "|" << met << "|" << reproduce << "\n";
}

void summaryNote(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  const char* file = std::getenv("XO_BENCH_SUMMARY");
  if (file == nullptr)
    return;
  std::ofstream(file, std::ios::app) << "note|" << text << "\n";
}

std::string grouped(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0)
      out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

int64_t takeIntOption(std::vector<char*>& args, const char* name, int64_t fallback) {
  std::string text = takeTextOption(args, name, "");
  return text.empty() ? fallback : std::atoll(text.c_str());
}

std::string takeTextOption(std::vector<char*>& args, const char* name,
                           const std::string& fallback) {
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    if (std::strcmp(args[i], name) == 0) {
      std::string value = args[i + 1];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                 args.begin() + static_cast<std::ptrdiff_t>(i + 2));
      return value;
    }
  }
  return fallback;
}

}  // namespace xo::bench
