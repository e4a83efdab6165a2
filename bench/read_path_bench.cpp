// The read path: what a report pays per row, against the limit and against the usual
// alternative. The same rows of ROWS5 (ID NUMBER(9), NAME VARCHAR2(30), AMOUNT NUMBER(9,2),
// HIRED DATE, CODE NUMBER(4)) are read
//   Driver   through the loaded driver module with the engine's calls (logon, open, describe,
//            build and run the query, one SQLReadNextRecurringRecord per record);
//   Sqlite   by a plain sqlite3_step loop with sqlite3_column_* over the database file (the
//            limit: nothing can read these rows faster);
//   Odbc     through unixODBC and the SQLite ODBC driver with bound columns and 150-row
//            array fetches.
// Goals: Driver at most 1.3 times Sqlite, and at least 4 times faster than Odbc.
//
//   read_path_bench [--rows N] [google benchmark options]
//   read_path_bench --once driver|sqlite|odbc [--rows N]
// The second form reads the rows once and prints the time and how far the peak resident set
// rose above the process's start: the memory figure, which must not grow with the rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "median_reporter.h"
#include "odbc_rows.h"

namespace {

using namespace xo::bench;

int64_t gRows = 1000000;
std::string gDatabase;
std::unique_ptr<xo::host::DriverModule> gDriver;
std::string gOdbcDriver;  // the SQLite ODBC driver library, "" when missing

constexpr int ArraySize = 150;

// ---- the three readers; each answers the rows read, or -1 with a reason -------------------

int64_t readThroughDriver(std::string& error) {
  HostRead read(gDriver->exports(), gDatabase, "ROWS5");
  error = read.start();
  if (!error.empty())
    return -1;
  int64_t rows = 0;
  while (read.next())
    ++rows;
  benchmark::DoNotOptimize(read.record().data());
  return rows;
}

int64_t readThroughSqlite(std::string& error) {
  sqlite3* db = nullptr;
  // One thread reads, so the connection goes without SQLite's mutexes (as the stand-in's do):
  // the limit is what SQLite itself costs.
  if (sqlite3_open_v2(gDatabase.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    error = "cannot open the database";
    sqlite3_close(db);
    return -1;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT ID, NAME, AMOUNT, HIRED, CODE FROM \"BENCH.ROWS5\"", -1, &st,
                         nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return -1;
  }
  // The values land in a record as the driver's do: integers, a bounded text, a double, the
  // stored date number.
  struct Record {
    int32_t id;
    char name[31];
    double amount;
    int64_t hired;
    int32_t code;
  } record{};
  int64_t rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    record.id = static_cast<int32_t>(sqlite3_column_int64(st, 0));
    const unsigned char* t = sqlite3_column_text(st, 1);
    std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(st, 1));
    if (n > 30)
      n = 30;
    if (t != nullptr)
      std::memcpy(record.name, t, n);
    record.name[n] = 0;
    record.amount = sqlite3_column_double(st, 2);
    record.hired = sqlite3_column_int64(st, 3);
    record.code = static_cast<int32_t>(sqlite3_column_int64(st, 4));
    benchmark::DoNotOptimize(record);
    ++rows;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

int64_t readThroughOdbc(std::string& error) {
  return readRowsThroughOdbc(gOdbcDriver, gDatabase, error);
}

// ---- Google Benchmark -----------------------------------------------------------------------

void run(benchmark::State& state, int64_t (*reader)(std::string&)) {
  int64_t rows = 0;
  for (auto _ : state) {
    std::string error;
    rows = reader(error);
    if (rows < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  if (rows != gRows)
    state.SkipWithError("wrong number of rows");
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(state.iterations() * rows);
}

void Driver(benchmark::State& state) {
  run(state, readThroughDriver);
}
void Sqlite(benchmark::State& state) {
  run(state, readThroughSqlite);
}
void Odbc(benchmark::State& state) {
  if (gOdbcDriver.empty()) {
    state.SkipWithError("the SQLite ODBC driver is not installed");
    return;
  }
  run(state, readThroughOdbc);
}

// The usual table, then the ratios from the median time of each benchmark.
void ratios(MedianReporter& r) {
  double driver = r.median("Driver"), sqlite = r.median("Sqlite"), odbc = r.median("Odbc");
  std::string again = "build/native/bin/read_path_bench --rows " + std::to_string(gRows);
  if (driver > 0 && sqlite > 0) {
    double ratio = driver / sqlite;
    std::printf("read path, driver / plain sqlite3_step: %.2f (goal: at most 1.30)\n", ratio);
    summary("read " + grouped(gRows) + " rows: driver / sqlite3_step (in-process)", ratio,
            "<= 1.30", ratio <= 1.3 ? "yes" : "no", again);
  }
  if (driver > 0 && odbc > 0) {
    double ratio = odbc / driver;
    std::printf("read path, ODBC / driver: %.2f (goal: at least 4.00)\n", ratio);
    summary("read " + grouped(gRows) + " rows: ODBC / driver (in-process)", ratio, ">= 4.00",
            ratio >= 4.0 ? "yes" : "no", again);
  } else if (gOdbcDriver.empty()) {
    summaryNote(
        "read path: no ODBC peer (libsqliteodbc is not installed); ODBC / driver not "
        "measured");
  }
  if (driver > 0)
    summary("read path: driver, ms per 1,000,000 rows", driver * 1e6 / static_cast<double>(gRows),
            "-", "-", again);
}

int once(const std::string& mode, int64_t startKiB) {
  int64_t (*reader)(std::string&) = mode == "driver"   ? readThroughDriver
                                    : mode == "sqlite" ? readThroughSqlite
                                    : mode == "odbc"   ? readThroughOdbc
                                                       : nullptr;
  if (reader == nullptr) {
    std::fprintf(stderr, "read_path_bench: --once driver|sqlite|odbc\n");
    return 2;
  }
  if (mode == "odbc" && gOdbcDriver.empty()) {
    std::printf("odbc: the SQLite ODBC driver is not installed\n");
    return 3;
  }
  auto begin = std::chrono::steady_clock::now();
  std::string error;
  int64_t rows = reader(error);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (rows < 0) {
    std::fprintf(stderr, "read_path_bench: %s\n", error.c_str());
    return 1;
  }
  int64_t peak = peakResidentKiB();
  std::printf("%s rows=%lld seconds=%.3f start_kib=%lld peak_kib=%lld rise_kib=%lld\n",
              mode.c_str(), static_cast<long long>(rows), seconds, static_cast<long long>(startKiB),
              static_cast<long long>(peak), static_cast<long long>(peak - startKiB));
  return rows == gRows ? 0 : 1;
}

}  // namespace

BENCHMARK(Driver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Sqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Odbc)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  int64_t startKiB = residentKiB();
  std::vector<char*> args(argv, argv + argc);
  gRows = takeIntOption(args, "--rows", gRows);
  std::string mode = takeTextOption(args, "--once", "");
  gDatabase = rowsDatabase(gRows);
  if (gDatabase.empty())
    return 1;
  gOdbcDriver = findSqliteOdbcDriver();
  std::string error;
  gDriver = openDriver(error);
  if (gDriver == nullptr) {
    std::fprintf(stderr, "read_path_bench: %s\n", error.c_str());
    return 1;
  }
  if (!mode.empty()) {
    if (madeDataset()) {
      std::fprintf(stderr,
                   "read_path_bench: the dataset was made in this run; run again for "
                   "the memory figure\n");
      return 4;
    }
    int result = once(mode, startKiB);
    gDriver.reset();
    return result;
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  MedianReporter reporter(ratios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  gDriver.reset();
  return 0;
}
