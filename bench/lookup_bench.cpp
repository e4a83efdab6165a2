// Lookups by key, the plain side: the master rows of ORDERS read by a plain sqlite3_step loop,
// and for each key one lookup statement prepared, stepped and finalized, as a program without
// a statement cache does (scripts/bench_lookup.sh sets the report runner's lookup beside it).
//
//   lookup_bench --rows N --keys K            makes the dataset (lookupDatabase)
//   lookup_bench --rows N --keys K --once masters|lookups
// The second form reads the masters alone or with their lookups and prints the rows, the
// lookups, a checksum, the time and how far the peak resident set rose above the start.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"

using namespace xo::bench;

namespace {

int run(const std::string& database, bool lookups, int64_t startKiB) {
  std::string error;
  sqlite3* db = openPlainly(database, error);
  if (db == nullptr) {
    std::fprintf(stderr, "lookup_bench: %s\n", error.c_str());
    return 1;
  }
  auto begin = std::chrono::steady_clock::now();
  sqlite3_stmt* masters = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT ID, CUSTNO, AMOUNT FROM \"BENCH.ORDERS\"", -1, &masters,
                         nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "lookup_bench: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return 1;
  }
  int64_t rows = 0, found = 0;
  RowsChecksum sum;
  char sql[160];
  int rc;
  while ((rc = sqlite3_step(masters)) == SQLITE_ROW) {
    ++rows;
    sum.integer(sqlite3_column_int64(masters, 0));
    sum.hundredths(sqlite3_column_double(masters, 2) * 100.0);
    if (sqlite3_column_type(masters, 1) == SQLITE_NULL) {
      sum.null();
      continue;
    }
    const int64_t key = sqlite3_column_int64(masters, 1);
    sum.integer(key);
    if (!lookups)
      continue;
    // The statement the driver sends for a key, with its literal.
    std::snprintf(sql, sizeof sql,
                  "SELECT CUSTNO, NAME FROM \"BENCH.CUSTOMERS\" WHERE CUSTNO = %lld",
                  static_cast<long long>(key));
    sqlite3_stmt* lookup = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &lookup, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "lookup_bench: %s\n", sqlite3_errmsg(db));
      return 1;
    }
    int foundRc;
    while ((foundRc = sqlite3_step(lookup)) == SQLITE_ROW) {
      ++found;
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(lookup, 1));
      sum.text(t, static_cast<std::size_t>(sqlite3_column_bytes(lookup, 1)));
    }
    sqlite3_finalize(lookup);
    if (foundRc != SQLITE_DONE) {
      rc = foundRc;
      break;
    }
  }
  // A step that fails is no end of the rows.
  if (rc != SQLITE_DONE) {
    std::fprintf(stderr, "lookup_bench: %s\n", sqlite3_errmsg(db));
    sqlite3_finalize(masters);
    sqlite3_close(db);
    return 1;
  }
  sqlite3_finalize(masters);
  sqlite3_close(db);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  int64_t peak = peakResidentKiB();
  std::printf("%s rows=%lld found=%lld checksum=%016llx seconds=%.3f rise_kib=%lld\n",
              lookups ? "lookups" : "masters", static_cast<long long>(rows),
              static_cast<long long>(found), static_cast<unsigned long long>(sum.value()), seconds,
              static_cast<long long>(peak - startKiB));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t startKiB = residentKiB();
  std::vector<char*> args(argv, argv + argc);
  int64_t rows = takeIntOption(args, "--rows", 1000000);
  int64_t keys = takeIntOption(args, "--keys", 10000);
  std::string mode = takeTextOption(args, "--once", "");
  std::string database = lookupDatabase(rows, keys);
  if (database.empty()) {
    std::fprintf(stderr, "lookup_bench: the lookup dataset cannot be made\n");
    return 1;
  }
  if (mode.empty()) {
    std::printf("%s\n", database.c_str());
    return 0;
  }
  if (mode != "masters" && mode != "lookups") {
    std::fprintf(stderr, "lookup_bench: --once masters|lookups\n");
    return 2;
  }
  return run(database, mode == "lookups", startKiB);
}
