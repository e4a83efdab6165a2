// The read path: what a report pays per row, against the limit and against the usual
// alternative. The same rows of ROWS5 (ID NUMBER(9), NAME VARCHAR2(30), AMOUNT NUMBER(9,2),
// HIRED DATE, CODE NUMBER(4)) are read
//   Driver   through the loaded driver module with the engine's calls (logon, open, describe,
//            build and run the query, one SQLReadNextRecurringRecord per record);
//   Sqlite   by a plain sqlite3_step loop with sqlite3_column_* over the database file (the
//            limit: nothing can read these rows faster);
//   Odbc     through unixODBC and the SQLite ODBC driver with bound columns and 150-row
//            array fetches.
// Every reader folds the values it read into a RowsChecksum; a read whose row count or
// checksum differs from the plain loop's reports no figure. Two datasets (bench_support.h):
// realistic rows (the default) and the sequential ones every cache likes.
// Goals on the realistic rows: the whole read with its logon at most 1.35 times Sqlite, the
// rows alone (the read of N rows less the read of --minus M rows, start-up taken out) at
// most 1.25 times, and Odbc at least 4 times slower than Driver.
//
//   read_path_bench [--data realistic|sequential] [--rows N] [--minus M] [benchmark options]
//   read_path_bench --once driver|sqlite|odbc|csv [--data D] [--rows N]
// The second form reads the rows once and prints the time, the checksum and how far the peak
// resident set rose above the process's start: the memory figure, which must not grow with
// the rows.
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
#include "host_values.h"
#include "median_reporter.h"
#include "odbc_rows.h"

namespace {

using namespace xo::bench;

int64_t gRows = 1000000;
int64_t gMinus = 0;  // the smaller read the rows alone are measured against; 0 none
Dataset gData = Dataset::Realistic;
std::string gDatabase, gSmallDatabase;
uint64_t gReference = 0, gSmallReference = 0;  // the plain loop's checksums
std::unique_ptr<xo::host::DriverModule> gDriver;
std::string gOdbcDriver;  // the SQLite ODBC driver library, "" when missing

constexpr int ArraySize = 150;

// ---- the three readers; each answers the rows read, or -1 with a reason -------------------

int64_t readThroughDriver(const std::string& database, uint64_t& checksum, std::string& error) {
  HostRead read(gDriver->exports(), database, "ROWS5");
  error = read.start();
  if (!error.empty())
    return -1;
  int64_t rows = 0;
  RowsChecksum sum;
  while (read.next()) {
    read.addRecord(sum);
    ++rows;
  }
  checksum = sum.value();
  return rows;
}

int64_t readThroughSqlite(const std::string& database, uint64_t& checksum, std::string& error) {
  // One thread reads, so the connection goes without SQLite's mutexes (as the stand-in's do):
  // the limit is what SQLite itself costs.
  sqlite3* db = openPlainly(database, error);
  if (db == nullptr)
    return -1;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT ID, NAME, AMOUNT, HIRED, CODE FROM \"BENCH.ROWS5\"", -1, &st,
                         nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return -1;
  }
  // Each value in its stored form (an integer, a double, a text or NULL), folded as the
  // host's record holds it: numbers in hundredths, dates as day numbers, texts bounded.
  int64_t rows = 0;
  RowsChecksum sum;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    for (int c = 0; c < 5; ++c) {
      switch (sqlite3_column_type(st, c)) {
        case SQLITE_NULL:
          sum.null();
          break;
        case SQLITE_INTEGER: {
          const int64_t v = sqlite3_column_int64(st, c);
          if (c == 2)
            sum.hundredths(static_cast<double>(v) * 100.0);
          else if (c == 3)
            sum.storedDate(v);
          else
            sum.integer(v);
          break;
        }
        case SQLITE_FLOAT:
          sum.hundredths(sqlite3_column_double(st, c) * 100.0);
          break;
        default: {
          const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
          std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(st, c));
          sum.text(t, n > 30 ? 30 : n);
          break;
        }
      }
    }
    ++rows;
  }
  // A step that fails is no end of the rows.
  if (rc != SQLITE_DONE)
    error = sqlite3_errmsg(db);
  sqlite3_finalize(st);
  sqlite3_close(db);
  checksum = sum.value();
  return rc == SQLITE_DONE ? rows : -1;
}

// The plain loop of the runner's CSV output: the same rows read by sqlite3_step, each value
// turned into what the host's record holds (hundredths, day numbers, texts without their
// trailing blanks) and written with the runner's own number and date writers and CSV rules,
// to stdout in chunks of 64 KiB: byte for byte what `qlnhost run --format csv` writes.
int64_t writeCsvPlainly(const std::string& database, uint64_t& checksum, std::string& error) {
  sqlite3* db = openPlainly(database, error);
  if (db == nullptr)
    return -1;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT ID, NAME, AMOUNT, HIRED, CODE FROM \"BENCH.ROWS5\"", -1, &st,
                         nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return -1;
  }
  // NUMBER(9,2) keeps two decimals, an unconstrained NUMBER its shortest form.
  const uint16_t decimals = gData == Dataset::Realistic ? 127 : 2;
  std::string out;
  out.reserve(1 << 17);
  out += "ID,NAME,AMOUNT,HIRED,CODE\r\n";
  char scratch[xo::runner::ValueTextSize];
  int64_t rows = 0;
  RowsChecksum sum;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    for (int c = 0; c < 5; ++c) {
      if (c > 0)
        out += ',';
      const int type = sqlite3_column_type(st, c);
      if (type == SQLITE_NULL) {
        sum.null();
        continue;
      }
      char* end = scratch;
      if (c == 1) {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(st, c));
        while (n > 0 && t[n - 1] == ' ')
          --n;
        sum.text(t, n);
        std::string_view text(t, n);
        if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
          out += text;
        } else {
          out += '"';
          for (char ch : text) {
            if (ch == '"')
              out += '"';
            out += ch;
          }
          out += '"';
        }
        continue;
      }
      if (c == 2) {
        const double h = (type == SQLITE_INTEGER ? static_cast<double>(sqlite3_column_int64(st, c))
                                                 : sqlite3_column_double(st, c)) *
                         100.0;
        sum.hundredths(h);
        end = xo::runner::writeHundredths(scratch, h, decimals);
      } else if (c == 3) {
        const int64_t v = sqlite3_column_int64(st, c);
        sum.storedDate(v);
        end = xo::runner::writeDate(scratch, static_cast<int32_t>(v / 86400 - 1));
      } else {
        const int64_t v = sqlite3_column_int64(st, c);
        sum.integer(v);
        end = xo::runner::writeInteger(scratch, v);
      }
      out.append(scratch, static_cast<std::size_t>(end - scratch));
    }
    out += "\r\n";
    ++rows;
    if (out.size() >= (1 << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  // A step that fails is no end of the rows (the CSV written so far is then cut short).
  if (rc != SQLITE_DONE)
    error = sqlite3_errmsg(db);
  sqlite3_finalize(st);
  sqlite3_close(db);
  checksum = sum.value();
  return rc == SQLITE_DONE ? rows : -1;
}

int64_t readThroughOdbc(const std::string& database, uint64_t& checksum, std::string& error) {
  return readRowsThroughOdbc(gOdbcDriver, database, error, checksum);
}

using Reader = int64_t (*)(const std::string&, uint64_t&, std::string&);

// ---- Google Benchmark -----------------------------------------------------------------------

void run(benchmark::State& state, Reader reader, bool small) {
  if (reader == readThroughOdbc && gOdbcDriver.empty()) {
    state.SkipWithError("the SQLite ODBC driver is not installed");
    return;
  }
  const std::string& database = small ? gSmallDatabase : gDatabase;
  const int64_t want = small ? gMinus : gRows;
  const uint64_t reference = small ? gSmallReference : gReference;
  int64_t rows = 0;
  uint64_t checksum = 0;
  for (auto _ : state) {
    std::string error;
    rows = reader(database, checksum, error);
    if (rows < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (rows != want || checksum != reference) {
      state.SkipWithError("the rows or their checksum differ from the plain loop's");
      return;
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(state.iterations() * rows);
}

// The usual table, then the ratios from the median time of each benchmark.
void ratios(MedianReporter& r) {
  double driver = r.median("Driver"), sqlite = r.median("Sqlite"), odbc = r.median("Odbc");
  const std::string data = datasetName(gData);
  std::string again = "build/native/bin/read_path_bench --data " + data + " --rows " +
                      std::to_string(gRows) +
                      (gMinus > 0 ? " --minus " + std::to_string(gMinus) : std::string());
  const bool realistic = gData == Dataset::Realistic;
  const char* wholeTarget = realistic ? "<= 1.35" : "-";
  if (driver > 0 && sqlite > 0) {
    double ratio = driver / sqlite;
    std::printf("read path (%s), driver / plain sqlite3_step: %.2f\n", data.c_str(), ratio);
    summary("read " + grouped(gRows) + " " + data + " rows: driver / sqlite3_step (in-process)",
            ratio, wholeTarget, realistic ? (ratio <= 1.35 ? "yes" : "no") : "-", again);
  }
  double driverSmall = r.median("DriverSmall"), sqliteSmall = r.median("SqliteSmall");
  if (gMinus > 0 && driver > 0 && sqlite > 0 && driverSmall > 0 && sqliteSmall > 0 &&
      sqlite > sqliteSmall) {
    double ratio = (driver - driverSmall) / (sqlite - sqliteSmall);
    std::printf("read path (%s), the rows alone (%s less %s), driver / plain: %.2f\n", data.c_str(),
                grouped(gRows).c_str(), grouped(gMinus).c_str(), ratio);
    summary("read " + grouped(gRows) + " less " + grouped(gMinus) + " " + data +
                " rows: driver / sqlite3_step (in-process)",
            ratio, realistic ? "<= 1.25" : "-", realistic ? (ratio <= 1.25 ? "yes" : "no") : "-",
            again);
  }
  if (driver > 0 && odbc > 0) {
    double ratio = odbc / driver;
    std::printf("read path (%s), ODBC / driver: %.2f (goal: at least 4.00)\n", data.c_str(), ratio);
    summary("read " + grouped(gRows) + " " + data + " rows: ODBC / driver (in-process)", ratio,
            ">= 4.00", ratio >= 4.0 ? "yes" : "no", again);
  } else if (gOdbcDriver.empty()) {
    summaryNote(
        "read path: no ODBC peer (libsqliteodbc is not installed); ODBC / driver not "
        "measured");
  }
  if (driver > 0)
    summary("read path (" + data + "): driver, ms per 1,000,000 rows",
            driver * 1e6 / static_cast<double>(gRows), "-", "-", again);
}

int once(const std::string& mode, int64_t startKiB) {
  Reader reader = mode == "driver"   ? readThroughDriver
                  : mode == "sqlite" ? readThroughSqlite
                  : mode == "odbc"   ? readThroughOdbc
                  : mode == "csv"    ? writeCsvPlainly
                                     : nullptr;
  if (reader == nullptr) {
    std::fprintf(stderr, "read_path_bench: --once driver|sqlite|odbc|csv\n");
    return 2;
  }
  if (mode == "odbc" && gOdbcDriver.empty()) {
    std::printf("odbc: the SQLite ODBC driver is not installed\n");
    return 3;
  }
  auto begin = std::chrono::steady_clock::now();
  std::string error;
  uint64_t checksum = 0;
  int64_t rows = reader(gDatabase, checksum, error);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (rows < 0) {
    std::fprintf(stderr, "read_path_bench: %s\n", error.c_str());
    return 1;
  }
  int64_t peak = peakResidentKiB();
  // The CSV goes to stdout, the figures then to stderr.
  std::fprintf(mode == "csv" ? stderr : stdout,
               "%s data=%s rows=%lld checksum=%016llx seconds=%.3f start_kib=%lld peak_kib=%lld "
               "rise_kib=%lld\n",
               mode.c_str(), datasetName(gData), static_cast<long long>(rows),
               static_cast<unsigned long long>(checksum), seconds, static_cast<long long>(startKiB),
               static_cast<long long>(peak), static_cast<long long>(peak - startKiB));
  return rows == gRows ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t startKiB = residentKiB();
  std::vector<char*> args(argv, argv + argc);
  gRows = takeIntOption(args, "--rows", gRows);
  gMinus = takeIntOption(args, "--minus", 0);
  std::string mode = takeTextOption(args, "--once", "");
  std::string data = takeTextOption(args, "--data", "realistic");
  if (!datasetNamed(data, gData)) {
    std::fprintf(stderr, "read_path_bench: --data realistic|sequential\n");
    return 2;
  }
  gDatabase = rowsDatabase(gRows, gData);
  if (gDatabase.empty()) {
    std::fprintf(stderr, "read_path_bench: the %s dataset of %lld rows cannot be made\n",
                 data.c_str(), static_cast<long long>(gRows));
    return 1;
  }
  if (gMinus > 0 && mode.empty()) {
    gSmallDatabase = rowsDatabase(gMinus, gData);
    if (gSmallDatabase.empty()) {
      std::fprintf(stderr, "read_path_bench: no %lld-row dataset; the rows alone not measured\n",
                   static_cast<long long>(gMinus));
      gMinus = 0;
    }
  }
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
  // The plain loop's checksums, which every timed read must match.
  {
    std::string error;
    if (readThroughSqlite(gDatabase, gReference, error) != gRows) {
      std::fprintf(stderr, "read_path_bench: the plain loop does not read the dataset: %s\n",
                   error.c_str());
      return 1;
    }
    if (gMinus > 0 && readThroughSqlite(gSmallDatabase, gSmallReference, error) != gMinus)
      gMinus = 0;
  }
  const auto add = [](const char* name, Reader reader, bool small) {
    benchmark::RegisterBenchmark(
        name, [reader, small](benchmark::State& state) { run(state, reader, small); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  };
  add("Driver", readThroughDriver, false);
  add("Sqlite", readThroughSqlite, false);
  add("Odbc", readThroughOdbc, false);
  if (gMinus > 0) {
    add("DriverSmall", readThroughDriver, true);
    add("SqliteSmall", readThroughSqlite, true);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  MedianReporter reporter(ratios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  gDriver.reset();
  return 0;
}
