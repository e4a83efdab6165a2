// The memo path: 2,000 rows with a 64 KiB LONG each, read through the driver (the value goes
// to the column's memo store while the row is read, and comes back with
// SQLFetchPersistentMemoField), beside reading the same values with SQLite and writing them to
// a file. Goal: the driver at least 0.5 times the speed of the plain path.
//
//   memo_bench [--rows N] [--size BYTES] [google benchmark options]
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "median_reporter.h"

namespace {

using namespace xo::bench;

int gRows = 2000;
int gSize = 64 * 1024;
std::string gDatabase;
std::unique_ptr<xo::host::DriverModule> gDriver;

// Reads every row and every memo value; answers the bytes the host received, -1 on failure.
int64_t readThroughDriver(std::string& error) {
  const auto& api = gDriver->exports();
  HostRead read(api, gDatabase, "NOTES");
  error = read.start();
  if (!error.empty())
    return -1;
  const DataFileInfo* info = read.info();
  uint16_t memoOffset = 0;
  bool found = false;
  for (uint16_t i = 0; i < info->fieldCount; ++i) {
    if (info->fields[i].fieldType == MemoField) {
      memoOffset = info->fields[i].recordOffset;
      found = true;
    }
  }
  if (!found) {
    error = "BODY is not described as a memo field";
    return -1;
  }
  int64_t bytes = 0;
  while (read.next()) {
    MemoReference reference;
    std::memcpy(&reference, read.record().data() + memoOffset, sizeof reference);
    char* text = nullptr;
    if (api.SQLFetchPersistentMemoField(read.handle(), &reference, &text, nullptr) != ResultOk ||
        text == nullptr) {
      error = "SQLFetchPersistentMemoField failed";
      return -1;
    }
    bytes += static_cast<int64_t>(reference.length);
    benchmark::DoNotOptimize(text[reference.length / 2]);
    api.SQLFreePersistentMemoField(nullptr, &text, nullptr);
  }
  return bytes;
}

int64_t readThroughSqlite(std::string& error) {
  std::string path = (std::filesystem::path(dataFolder()) / "memo-peer.out").string();
  sqlite3* db = openPlainly(gDatabase, error);
  if (db == nullptr)
    return -1;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT ID, BODY FROM \"BENCH.NOTES\"", -1, &st, nullptr) !=
      SQLITE_OK) {
    error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return -1;
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    error = "cannot write " + path;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return -1;
  }
  int64_t bytes = 0;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const void* value = sqlite3_column_blob(st, 1);
    std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(st, 1));
    bytes += static_cast<int64_t>(std::fwrite(value, 1, n, out));
  }
  std::fclose(out);
  std::remove(path.c_str());
  // A step that fails is no end of the rows.
  if (rc != SQLITE_DONE)
    error = sqlite3_errmsg(db);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rc == SQLITE_DONE ? bytes : -1;
}

void run(benchmark::State& state, int64_t (*reader)(std::string&)) {
  int64_t bytes = 0;
  for (auto _ : state) {
    std::string error;
    bytes = reader(error);
    if (bytes < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  if (bytes != static_cast<int64_t>(gRows) * gSize)
    state.SkipWithError("wrong number of bytes");
  state.SetBytesProcessed(state.iterations() * bytes);
}

void DriverMemo(benchmark::State& state) {
  run(state, readThroughDriver);
}
void SqliteToFile(benchmark::State& state) {
  run(state, readThroughSqlite);
}

void ratios(MedianReporter& r) {
  double driver = r.median("DriverMemo"), plain = r.median("SqliteToFile");
  if (driver > 0 && plain > 0) {
    double speed = plain / driver;
    std::printf("memo path, driver speed / sqlite-to-file speed: %.2f (goal: at least 0.50)\n",
                speed);
    summary("memo " + grouped(gRows) + " x " + std::to_string(gSize / 1024) +
                " KiB: driver speed / sqlite-to-file speed",
            speed, ">= 0.50", speed >= 0.5 ? "yes" : "no", "build/native/bin/memo_bench");
  }
}

}  // namespace

BENCHMARK(DriverMemo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SqliteToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  gRows = static_cast<int>(takeIntOption(args, "--rows", gRows));
  gSize = static_cast<int>(takeIntOption(args, "--size", gSize));
  gDatabase = memoDatabase(gRows, gSize);
  if (gDatabase.empty())
    return 1;
  std::string error;
  gDriver = openDriver(error);
  if (gDriver == nullptr) {
    std::fprintf(stderr, "memo_bench: %s\n", error.c_str());
    return 1;
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  MedianReporter reporter(ratios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  gDriver.reset();
  return 0;
}
