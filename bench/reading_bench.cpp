// What reading records through the driver costs per row.
//
// 1,000,000 rows of five columns (NUMBER(9), VARCHAR2(30), NUMBER(9,2), DATE, NUMBER(4)) are
// read (a) through the loaded driver module as the report engine reads them: the table
// described, the query built and run with SQLBuildAndExecSQLQueryVer20, and every record read
// with SQLReadNextRecurringRecord into the host's buffer; and (b) by a plain sqlite3_step
// loop over the same SQLite table. The ratio (a)/(b) is printed at the end; the goal is at
// most 1.3. The peak resident size is printed too: reading allocates nothing per row, so it
// is the same for --rows 100000 and --rows 1000000 apart from the database's own pages.
//
//   build/native/bin/reading_bench [--rows N] [google benchmark options]
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interface/driver_api.h"
#include "loader/driver_module.h"
#include "test_database.h"

namespace {

// Times reading the same generated SQLite table in two ways and prints how many times longer the
// driver takes. main takes --rows out of the arguments, and makeData then creates the database in
// gDb and fills it with gRows rows. BM_DriverRead and BM_PlainSqliteStep both read that file, so
// the data must exist before the benchmarks run. RatioReporter collects their times as they are
// reported and prints the ratio once all runs are over.
int64_t gRows = 1000000;
std::unique_ptr<ociw32::testing::TestDatabase> gDb;
// The Julian day number of 1 January 2000, the first day of the range the HIRED values are spread
// over.
constexpr int64_t kJdn2000 = 2451545;

// The rows go straight into SQLite in the stand-in's storage form (DATE as JDN * 86400 +
// seconds), which is much quicker than a million INSERT statements.
bool makeData() {
  gDb = std::make_unique<ociw32::testing::TestDatabase>();
  if (!gDb->error().empty())
    return false;
  std::string e = gDb->runAsSystem("CREATE USER BENCH IDENTIFIED BY bench;");
  if (e.empty()) {
    // The table is created only if the user was, and e keeps the first failure for the one message
    // below.
    e = gDb->run("BENCH", "bench",
                 "CREATE TABLE ROWS5 (ID NUMBER(9), NAME VARCHAR2(30), AMOUNT NUMBER(9,2), "
                 "HIRED DATE, CODE NUMBER(4));");
  }
  if (!e.empty()) {
    std::fprintf(stderr, "reading_bench: %s\n", e.c_str());
    return false;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(gDb->path().c_str(), &db) != SQLITE_OK)
    return false;
  // One transaction holds all the rows; without it SQLite would commit after each insert.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  // The quotes make BENCH.ROWS5 a single table name containing a dot; unquoted, SQLite would look
  // for ROWS5 in a schema called BENCH.
  sqlite3_prepare_v2(db, "INSERT INTO \"BENCH.ROWS5\" VALUES (?1, ?2, ?3, ?4, ?5)", -1, &ins,
                     nullptr);
  char name[48];
  for (int64_t i = 1; i <= gRows; ++i) {
    // Nine letters and blanks plus nine digits give 18 characters, well inside VARCHAR2(30); the
    // remainder keeps the number to nine digits.
    std::snprintf(name, sizeof name, "Employee %09lld", static_cast<long long>(i % 1000000000));
    sqlite3_bind_int64(ins, 1, i);
    // SQLITE_TRANSIENT makes SQLite take its own copy, as name is overwritten for the next row.
    sqlite3_bind_text(ins, 2, name, -1, SQLITE_TRANSIENT);
    // The amounts run from 0.25 to 99999.25, within NUMBER(9,2), and the quarter is exact in
    // binary.
    sqlite3_bind_double(ins, 3, static_cast<double>(i % 100000) + 0.25);
    // Row 1 gets day 2451546 and 37 seconds after midnight. The days repeat every 9000 rows and
    // the seconds stay below 86400, so the time part cannot spill into the next day.
    sqlite3_bind_int64(ins, 4, (kJdn2000 + i % 9000) * 86400 + (i * 37) % 86400);
    sqlite3_bind_int64(ins, 5, i % 10000);
    if (sqlite3_step(ins) != SQLITE_DONE)
      return false;
    // The statement must be reset before new values can be bound to it for the next row.
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return true;
}

// XO_BUILD_DIR in the environment takes precedence over the build directory compiled in.
std::string modulePath() {
  const char* build = std::getenv("XO_BUILD_DIR");
  std::filesystem::path root = build != nullptr ? build : XO_DEFAULT_BUILD_DIR;
#ifdef _WIN32
  return (root / "bin" / "xodrv32.dll").string();
#else
  return (root / "lib" / "xodrv32.so").string();
#endif
}

// Loading, logon and describe come before the timed loop, so an iteration covers only building and
// running the query, reading the rows and ending the read. The library may call this function
// several times with different iteration counts, and each call does its own setup and release.
void BM_DriverRead(benchmark::State& state) {
  std::string error;
  auto driver = xo::host::DriverModule::open(modulePath(), error);
  if (!driver || !driver->complete()) {
    state.SkipWithError(("driver: " + error).c_str());
    return;
  }
  const xo::host::DriverExports& api = driver->exports();
  api.SQLInitPhysicalDatabase(nullptr);
  LogonInfo logon{};
  std::strcpy(logon.serverName, gDb->service().c_str());
  std::strcpy(logon.userId, "BENCH");
  char password[] = "bench";
  char errorText[MessageBufferSize] = "";
  OraSession* session = nullptr;
  if (api.SQLLogOnSQLServerVer16(&logon, &session, password, 1, errorText) != ResultOk) {
    state.SkipWithError(errorText);
    return;
  }
  OpenRequest request{};
  int16_t recognised = 0;
  DataFileHandle* handle = nullptr;
  DataFileInfo* info = nullptr;
  api.SQLOpenDataFileIfRecognizedVer19(session, &request, "BENCH.ROWS5", Table, nullptr,
                                       &recognised, &handle, nullptr);
  api.SQLFetchDataFileInfo(handle, nullptr, &info, errorText);
  uint16_t offset = 0;
  // Lays the fields end to end in the record: each starts where the one before it ended, and the
  // final offset is the record's size.
  for (uint16_t i = 0; info != nullptr && i < info->fieldCount; ++i) {
    info->fields[i].inRecord = 1;
    info->fields[i].recordOffset = offset;
    info->fields[i].inExtra = 0;
    offset = static_cast<uint16_t>(offset + info->fields[i].fieldLength);
  }
  // Five is also the size of flags below, so another field count must not reach the read loop.
  if (info == nullptr || info->fieldCount != 5) {
    state.SkipWithError("describe failed");
    return;
  }
  info->recordFieldCount = 5;
  info->extraFieldCount = 0;
  std::vector<uint8_t> record(offset);
  int16_t flags[5];
  int64_t total = 0;
  for (auto _ : state) {
    SQLQuery query{};
    if (api.SQLBuildAndExecSQLQueryVer20(session, &request, &handle, &info, nullptr, nullptr,
                                         nullptr, nullptr, 1, nullptr, 0, nullptr, 0, 1, 0,
                                         nullptr, &query, errorText) != ResultOk) {
      state.SkipWithError(errorText);
      break;
    }
    total = 0;
    // Starts at 1 and is set by the driver on each read; any other value ends the loop, and that
    // last call is not counted as a row.
    int16_t delivered = 1;
    int32_t recurring = 0;
    for (;;) {
      api.SQLReadNextRecurringRecord(session, handle, record.data(), flags, nullptr, nullptr,
                                     &delivered, &recurring, errorText);
      if (delivered != 1)
        break;
      ++total;
    }
    benchmark::DoNotOptimize(record.data());
    // Ends this read but keeps the handle open, as the next iteration runs its query on the same
    // one.
    api.SQLTermDataFileForReading(handle, nullptr);
  }
  // total is reset in each iteration, so this checks the last one.
  if (total != gRows)
    state.SkipWithError("wrong row count");
  state.counters["rows"] = static_cast<double>(total);
  // Released in the reverse order of setup: description, handle, session, then the database layer.
  api.SQLFreeDataFileInfo(&info, nullptr);
  api.SQLCloseDataFile(nullptr, &handle, nullptr);
  api.SQLLogOffSQLServer(session, nullptr);
  api.SQLTermPhysicalDatabase(nullptr);
}

void BM_PlainSqliteStep(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(gDb->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  static int32_t id;
  static char name[31];
  static double amount;
  static int64_t hired;
  static int32_t code;
  int64_t total = 0;
  for (auto _ : state) {
    // Prepared inside the loop, so this side also pays for its query in each iteration, as the
    // driver does.
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID, NAME, AMOUNT, HIRED, CODE FROM \"BENCH.ROWS5\"", -1, &st,
                       nullptr);
    total = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      id = static_cast<int32_t>(sqlite3_column_int64(st, 0));
      // The text is fetched before its byte count, the order SQLite recommends, since fetching may
      // convert the value and change its length.
      const unsigned char* t = sqlite3_column_text(st, 1);
      size_t n = static_cast<size_t>(sqlite3_column_bytes(st, 1));
      // At most 30 bytes are copied, which leaves the last of the 31 for the terminator.
      if (n > 30)
        n = 30;
      std::memcpy(name, t, n);
      name[n] = 0;
      amount = sqlite3_column_double(st, 2) * 100;
      hired = sqlite3_column_int64(st, 3);
      code = static_cast<int32_t>(sqlite3_column_int64(st, 4));
      // Without these the compiler could drop the conversions, since nothing else uses the values.
      benchmark::DoNotOptimize(id);
      benchmark::DoNotOptimize(name[0]);
      benchmark::DoNotOptimize(amount);
      benchmark::DoNotOptimize(hired);
      benchmark::DoNotOptimize(code);
      ++total;
    }
    sqlite3_finalize(st);
  }
  state.counters["rows"] = static_cast<double>(total);
  sqlite3_close(db);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Aggregates such as means are passed over. With repetitions each one overwrites the time
      // before it, so the last counts.
      if (r.run_type == Run::RT_Iteration)
        times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double driver = 0, plain = 0;
    for (auto& [name, t] : times_) {
      // Matches on the start of the name, because UseRealTime adds a suffix to it.
      if (name.find("BM_DriverRead") == 0)
        driver = t;
      if (name.find("BM_PlainSqliteStep") == 0)
        plain = t;
    }
    // A benchmark that was filtered out leaves its time at 0, and no ratio is printed. Times of
    // 390 ms and 300 ms would print 1.30.
    if (driver > 0 && plain > 0) {
      std::printf("\ndriver read / plain sqlite3_step: %.2f (goal: at most 1.30) over %lld rows\n",
                  driver / plain, static_cast<long long>(gRows));
    }
#ifndef _WIN32
    // The peak is that of the whole process, so it includes filling the table.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident size: %ld kB\n", usage.ru_maxrss);
#endif
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

BENCHMARK(BM_DriverRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSqliteStep)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // --rows and its number are kept from the benchmark library, which gets the remaining
    // arguments. A --rows with nothing after it is passed on.
    if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
      gRows = std::atoll(argv[++i]);
      continue;
    }
    args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (!makeData())
    return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  gDb.reset();
  return 0;
}
