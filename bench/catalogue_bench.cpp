// The catalogue: the table list of 50,000 objects (capacity 50,000) through the driver, beside
// a plain query of the same rows: the listing statement the driver sends, run with the OCI
// functions directly and fetched 150 rows at a time. Goal: at most 2 times the plain query.
//
//   catalogue_bench [--objects N] [google benchmark options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "median_reporter.h"
#include "oci7.h"

namespace {

using namespace xo::bench;

// Times one catalogue listing in two ways, through the driver's table-name call and through direct
// OCI calls, and reports the ratio of their medians. main sets the object count, gets the dataset
// and opens the driver before any benchmark runs, because both benchmark functions take these from
// the globals. Each compares the number of entries it received with gObjects, so that an
// incomplete list is reported as an error. The ratios function is handed to the reporter and
// writes the result to the console and the summary.
int gObjects = 50000;
std::string gDatabase;
std::unique_ptr<xo::host::DriverModule> gDriver;

// Tables, views and synonyms of BENCH, no system tables: the listing statement of these
// options (the owner pattern keeps the dictionary's own views and public synonyms out, so
// that the list is exactly the dataset's objects).
constexpr const char* ListingStatement =
    "SELECT object_name, owner, object_type FROM sys.all_objects WHERE  owner LIKE 'BENCH' "
    "AND  object_type IN "
    "('TABLE','VIEW','SYNONYM') AND (owner NOT LIKE 'SYS%%' AND object_type = 'TABLE' OR "
    "object_type <> 'TABLE') ";

void TableList(benchmark::State& state) {
  const auto& api = gDriver->exports();
  // Initialising and logging on come before the timed loop and are not part of the figure.
  if (api.SQLInitPhysicalDatabase(nullptr) != ResultOk) {
    state.SkipWithError("SQLInitPhysicalDatabase failed");
    return;
  }
  std::string error;
  OraSession* session = logOn(api, gDatabase, error);
  if (session == nullptr) {
    state.SkipWithError(error.c_str());
    // Balances the initialisation above, as the normal end of the function does.
    api.SQLTermPhysicalDatabase(nullptr);
    return;
  }
  // One slot per expected object, allocated once and reused by each iteration.
  std::vector<char*> names(static_cast<std::size_t>(gObjects), nullptr);
  std::vector<int16_t> kinds(static_cast<std::size_t>(gObjects), 0);
  uint32_t count = 0;
  for (auto _ : state) {
    FetchOptions options{};
    options.tables = options.views = options.synonyms = 1;
    std::snprintf(options.creatorPattern, sizeof options.creatorPattern, "%s", BenchUser);
    char errorText[MessageBufferSize] = "";
    // The capacity is passed in 16 bits, which 50,000 fits; 65,535 is the largest count it can
    // express.
    int32_t result = api.SQLFetchTableNameListVer19(session, nullptr, names.data(), kinds.data(),
                                                    static_cast<uint16_t>(gObjects), &count,
                                                    &options, errorText);
    if (result != ResultOk) {
      state.SkipWithError(errorText);
      break;
    }
    benchmark::DoNotOptimize(names[count / 2]);
    // Runs inside the timed loop, so the figure includes releasing the names as well as fetching
    // them.
    api.SQLFreeTableNameList(names.data(), static_cast<int32_t>(count), nullptr);
  }
  if (count != static_cast<uint32_t>(gObjects))
    state.SkipWithError("wrong number of names");
  state.counters["names"] = count;
  api.SQLLogOffSQLServer(session, nullptr);
  api.SQLTermPhysicalDatabase(nullptr);
}

// The OCI calls take non-const text, so this changes the pointer's type and copies nothing. Use it
// for arguments that are input only.
text* T(const char* s) {
  return reinterpret_cast<text*>(const_cast<char*>(s));
}

void PlainQuery(benchmark::State& state) {
  Lda_Def lda{};
  Cda_Def cda{};
  ub1 hda[OCI7_HDA_SIZE] = {};
  std::string connect = std::string(BenchUser) + "@" + gDatabase;
  // A length of -1 tells OCI that the text ends with a zero.
  if (orlon(&lda, hda, T(connect.c_str()), -1, T(BenchPassword), -1, 0) != 0 ||
      oopen(&cda, &lda, nullptr, -1, -1, nullptr, -1) != 0) {
    state.SkipWithError("logon failed");
    return;
  }
  constexpr int Array = 150;
  // Static, so that nearly 29 KB of column buffers stay off the stack.
  static char columns[3][Array][64];
  static sb2 indicators[3][Array];
  static ub2 codes[3][Array];
  int64_t rows = 0;
  for (auto _ : state) {
    // Parse, define and execute are repeated per iteration, so the whole cost of the statement is
    // timed. The 1 defers the parse to the execute, where a bad statement then shows in the
    // result.
    oparse(&cda, T(ListingStatement), -1, 1, 2);
    for (int c = 0; c < 3; ++c) {
      odefin(&cda, c + 1, reinterpret_cast<ub1*>(columns[c]), 64, 5, -1, indicators[c], nullptr, -1,
             -1, nullptr, codes[c]);
    }
    // Executes and fetches the first batch in one call. For 50,000 rows there are 333 full batches
    // and a last one of 50.
    sword r = oexfet(&cda, Array, 0, 0);
    while (r == 0)
      r = ofen(&cda, Array);
    // 1403 is Oracle's "no data found", the normal end of a fetch, which can arrive along with the
    // last partial batch.
    if (r != 1403) {
      state.SkipWithError("fetch failed");
      break;
    }
    // rpc counts the rows fetched since the execute, not those of the last batch alone.
    rows = cda.rpc;
    benchmark::DoNotOptimize(columns[0][0][0]);
  }
  if (rows != gObjects)
    state.SkipWithError("wrong number of rows");
  state.counters["rows"] = static_cast<double>(rows);
  oclose(&cda);
  ologof(&lda);
}

void ratios(MedianReporter& r) {
  double list = r.median("TableList"), plain = r.median("PlainQuery");
  // Both medians must be positive, which also keeps the division defined. Medians of 120 and 80
  // give 1.50, within the goal.
  if (list > 0 && plain > 0) {
    double ratio = list / plain;
    std::printf("catalogue, table list / plain query: %.2f (goal: at most 2.00)\n", ratio);
    summary("table list of " + grouped(gObjects) + " objects / plain query", ratio, "<= 2.00",
            ratio <= 2.0 ? "yes" : "no", "build/native/bin/catalogue_bench");
  }
}

}  // namespace

// Real time counts waiting as well as processor time.
BENCHMARK(TableList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  // Our own option is taken out first, so that Google Benchmark does not see it.
  gObjects = static_cast<int>(takeIntOption(args, "--objects", gObjects));
  gDatabase = catalogueDatabase(gObjects);
  if (gDatabase.empty())
    return 1;
  std::string error;
  gDriver = openDriver(error);
  if (gDriver == nullptr) {
    std::fprintf(stderr, "catalogue_bench: %s\n", error.c_str());
    return 1;
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  MedianReporter reporter(ratios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Unloads the driver here, after the last benchmark, instead of during the destruction of
  // globals.
  gDriver.reset();
  return 0;
}
