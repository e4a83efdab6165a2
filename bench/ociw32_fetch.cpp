// How much the stand-in adds to SQLite per fetched row.
//
// 1,000,000 rows of five columns (NUMBER(9), VARCHAR2(30), NUMBER(9,2), DATE, NUMBER(4)) are
// read (a) through oparse, odefin, oexfet and ofen with 150-row arrays, the way the driver
// reads them (integers, an 8-byte float, texts, the date as text in the session's format), and
// (b) by a plain sqlite3_step loop with sqlite3_column_* over the same SQLite table. The ratio
// (a)/(b) is printed at the end; the goal is at most 1.2.
//
//   build/native/bin/ociw32_fetch [--rows N] [google benchmark options]
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "oci7.h"
#include "test_database.h"

namespace {

// The run has three stages: main takes out its own row-count option, makeData fills one scratch
// database, and the two benchmarks then read that database in full on each iteration. gRows and
// gDb are shared by all of them, so the count must be final before makeData runs and the database
// must outlive both benchmarks. Logon and opening lie outside the timed loops, while preparing the
// SELECT lies inside them. RatioReporter collects the times under the benchmarks' names and
// divides them once both are in.
int64_t gRows = 1000000;
std::unique_ptr<ociw32::testing::TestDatabase> gDb;
constexpr int kArray = 150;
// The Julian day number of 1 January 2000, from which the HIRED dates are counted.
constexpr int64_t kJdn2000 = 2451545;

// The OCI calls take non-const text pointers. The cast does not make a literal writable, so a
// callee must only read through the result.
text* T(const char* s) {
  return reinterpret_cast<text*>(const_cast<char*>(s));
}

// The rows are written straight into SQLite in the stand-in's storage form (DATE as
// JDN * 86400 + seconds), which is much quicker than a million INSERT statements.
bool makeData() {
  gDb = std::make_unique<ociw32::testing::TestDatabase>();
  if (!gDb->error().empty()) {
    std::fprintf(stderr, "ociw32_fetch: %s\n", gDb->error().c_str());
    return false;
  }
  std::string e = gDb->runAsSystem(
      "CREATE USER BENCH IDENTIFIED BY bench;\n"
      "GRANT CONNECT, RESOURCE TO BENCH;");
  // The table is created only if the user was, and e carries the first failure of either step to
  // the single check below. Both must exist before the direct INSERT can name BENCH.ROWS5.
  if (e.empty()) {
    e = gDb->run("BENCH", "bench",
                 "CREATE TABLE ROWS5 (ID NUMBER(9), NAME VARCHAR2(30), AMOUNT NUMBER(9,2), "
                 "HIRED DATE, CODE NUMBER(4));");
  }
  if (!e.empty()) {
    std::fprintf(stderr, "ociw32_fetch: %s\n", e.c_str());
    return false;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(gDb->path().c_str(), &db) != SQLITE_OK)
    return false;
  // One transaction spans all the rows; without it SQLite would commit each INSERT by itself,
  // which would dominate the set-up time.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO \"BENCH.ROWS5\" VALUES (?1, ?2, ?3, ?4, ?5)", -1, &ins,
                     nullptr);
  char name[48];
  for (int64_t i = 1; i <= gRows; ++i) {
    std::snprintf(name, sizeof name, "Employee number %09lld", static_cast<long long>(i));
    // SQLITE_TRANSIENT makes SQLite copy the name, because the next row overwrites the same
    // buffer. The text is 25 characters for numbers of up to nine digits, which fits the 30 of the
    // column.
    sqlite3_bind_int64(ins, 1, i);
    sqlite3_bind_text(ins, 2, name, -1, SQLITE_TRANSIENT);
    // Every fourth amount is bound as an integer and the rest as floats, so both kinds occur: row
    // 4 gives 4, row 5 gives 5.25.
    if (i % 4 == 0) {
      sqlite3_bind_int64(ins, 3, i % 100000);
    } else {
      sqlite3_bind_double(ins, 3, static_cast<double>(i % 100000) + 0.25);
    }
    // Row 1 becomes (2451545 + 1) * 86400 + 37, which is 37 seconds past midnight on 2 January
    // 2000. The seconds part stays below 86400, so it cannot spill into the next day, and the days
    // repeat after 9000 rows.
    sqlite3_bind_int64(ins, 4, (kJdn2000 + i % 9000) * 86400 + (i * 37) % 86400);
    sqlite3_bind_int64(ins, 5, i % 10000);
    if (sqlite3_step(ins) != SQLITE_DONE)
      return false;
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return true;
}

// Reads the table through one cursor, which first sets the session's date format and is then
// parsed anew for each iteration. The format yields 19 characters, so a date fits its 23-byte slot
// with the terminator.
void BM_OciArrayFetch(benchmark::State& state) {
  Lda_Def lda{};
  Cda_Def cda{};
  ub1 hda[OCI7_HDA_SIZE];
  std::string connect = gDb->connectText("BENCH");
  if (orlon(&lda, hda, T(connect.c_str()), -1, T("bench"), -1, 0) != 0 ||
      oopen(&cda, &lda, nullptr, -1, -1, nullptr, -1) != 0) {
    state.SkipWithError("logon failed");
    return;
  }
  oparse(&cda, T("ALTER SESSION SET NLS_DATE_FORMAT='YYYY/MM/DD HH24:MI:SS'"), -1, 1, 2);
  oexec(&cda);
  static sb4 id[kArray];
  static char name[kArray][31];
  static double amount[kArray];
  static char hired[kArray][23];
  static sb4 code[kArray];
  // Null indicators and return codes, with one line per column and one entry per row of the array.
  static sb2 ind[5][kArray];
  static ub2 rc[5][kArray];
  int64_t total = 0;
  for (auto _ : state) {
    oparse(&cda, T("SELECT ID, NAME, AMOUNT, HIRED, CODE FROM ROWS5"), -1, 1, 2);
    // Types 3, 4 and 5 are OCI's integer, float and null-terminated string. The length of a string
    // includes its terminator, hence 31 for 30 characters. The columns are defined again after
    // every parse, since a new statement does not keep the old definitions.
    odefin(&cda, 1, reinterpret_cast<ub1*>(id), 4, 3, -1, ind[0], nullptr, -1, -1, nullptr, rc[0]);
    odefin(&cda, 2, reinterpret_cast<ub1*>(name), 31, 5, -1, ind[1], nullptr, -1, -1, nullptr,
           rc[1]);
    odefin(&cda, 3, reinterpret_cast<ub1*>(amount), 8, 4, -1, ind[2], nullptr, -1, -1, nullptr,
           rc[2]);
    odefin(&cda, 4, reinterpret_cast<ub1*>(hired), 23, 5, -1, ind[3], nullptr, -1, -1, nullptr,
           rc[3]);
    odefin(&cda, 5, reinterpret_cast<ub1*>(code), 4, 3, -1, ind[4], nullptr, -1, -1, nullptr,
           rc[4]);
    // oexfet executes and fetches the first array, and ofen fetches the following ones. 1403 means
    // the rows ran out and can come with a last, partly filled array: 1,000,000 rows are 6666 full
    // arrays and 100 rows more. It is therefore the normal end, and any other nonzero code is a
    // failure.
    sword r = oexfet(&cda, kArray, 0, 0);
    while (r == 0)
      r = ofen(&cda, kArray);
    if (r != 1403) {
      state.SkipWithError("fetch failed");
      break;
    }
    // rpc counts the rows since the execute, not those of the last array, so one reading after the
    // end gives the total.
    total = cda.rpc;
    benchmark::DoNotOptimize(id[0]);
    benchmark::DoNotOptimize(hired[0][0]);
  }
  if (total != gRows)
    state.SkipWithError("wrong row count");
  state.counters["rows"] = static_cast<double>(total);
  oclose(&cda);
  ologof(&lda);
}

// Copies each row into arrays of the same 150 slots as the OCI path, so that both pay for storing
// the values. The date stays a number here.
void BM_PlainSqliteStep(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(gDb->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  static sb4 id[kArray];
  static char name[kArray][31];
  static double amount[kArray];
  static int64_t hired[kArray];
  static sb4 code[kArray];
  int64_t total = 0;
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID, NAME, AMOUNT, HIRED, CODE FROM \"BENCH.ROWS5\"", -1, &st,
                       nullptr);
    total = 0;
    int row = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      id[row] = static_cast<sb4>(sqlite3_column_int64(st, 0));
      // The text is asked for before its byte count, so that the count belongs to the text form.
      // Clamping to 30 leaves room for the terminator in the 31-byte slot.
      const unsigned char* t = sqlite3_column_text(st, 1);
      size_t n = static_cast<size_t>(sqlite3_column_bytes(st, 1));
      if (n > 30)
        n = 30;
      std::memcpy(name[row], t, n);
      name[row][n] = 0;
      amount[row] = sqlite3_column_double(st, 2);
      hired[row] = sqlite3_column_int64(st, 3);
      code[row] = static_cast<sb4>(sqlite3_column_int64(st, 4));
      // The slots are reused in a circle, as an array fetch reuses its buffers.
      if (++row == kArray)
        row = 0;
      ++total;
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(id[0]);
    benchmark::DoNotOptimize(name[0][0]);
    benchmark::DoNotOptimize(amount[0]);
    benchmark::DoNotOptimize(hired[0]);
    benchmark::DoNotOptimize(code[0]);
  }
  state.counters["rows"] = static_cast<double>(total);
  sqlite3_close(db);
}

// Prints the usual table, then the ratio of the two read paths.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Aggregates are passed over, and with repetitions the last one replaces the earlier times.
      if (r.run_type == Run::RT_Iteration)
        times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double oci = 0, plain = 0;
    for (auto& [name, t] : times_) {
      // The names are matched by their beginning because the library appends suffixes such as
      // /real_time. A benchmark that was filtered out leaves its time at 0, and then no ratio is
      // printed.
      if (name.find("BM_OciArrayFetch") == 0)
        oci = t;
      if (name.find("BM_PlainSqliteStep") == 0)
        plain = t;
    }
    if (oci > 0 && plain > 0) {
      std::printf("\nociw32 fetch / plain sqlite3_step: %.2f (goal: at most 1.20) over %lld rows\n",
                  oci / plain, static_cast<long long>(gRows));
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

BENCHMARK(BM_OciArrayFetch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSqliteStep)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // The option and its value are kept from Google Benchmark, which gets the remaining arguments.
    // A final --rows without a value is passed on to it.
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
