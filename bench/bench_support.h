// What the benchmarks share: the datasets, made once and deterministically in the data folder
// (rows are a function of their number only, so a kept file is the file a fresh run would
// make), the driver module opened the way the report engine opens it, a host session that
// runs one table's query through the exports, the process's memory figures and the summary
// lines that scripts/bench.sh turns into the table of ratios.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/driver_api.h"
#include "rows_checksum.h"
#include "loader/driver_module.h"

struct sqlite3;

namespace xo::bench {

// The folder of the datasets: $XO_BENCH_DATA, else bench-data in the build folder.
std::string dataFolder();
std::string buildFolder();

// The user every dataset belongs to.
inline constexpr const char* BenchUser = "BENCH";
inline constexpr const char* BenchPassword = "bench";
// The password hash work of the datasets' databases (their PASSWORD_HASH_ITERATIONS).
inline constexpr unsigned long BenchHashIterations = 1000;

// How long a plain loop waits for a lock, as long as the stand-in's sessions wait.
inline constexpr int PlainBusyTimeoutMs = 10000;

// A plain loop's connection to `path`: read-only, without SQLite's mutexes (one thread reads,
// as in the stand-in's sessions) and waiting for a lock as the stand-in's sessions do. A
// database in WAL mode is locked for a moment when its last connection closes (a checkpoint
// that removes the WAL) and when a first one recovers its index: a reader that opens then
// without waiting fails at once with "database is locked" whenever other processes use the
// same file (another benchmark's runs, a profiler's). Null with `error` on failure.
sqlite3* openPlainly(const std::string& path, std::string& error);

// The two datasets of the read path, both a table ROWS5 of five columns (ID, NAME, AMOUNT,
// HIRED, CODE) read the same way:
//   Sequential  ROWS5 (ID NUMBER(9), NAME VARCHAR2(30), AMOUNT NUMBER(9,2), HIRED DATE,
//               CODE NUMBER(4)): IDs in order, names of one length, consecutive days, no
//               NULLs: the easy case every cache likes.
//   Realistic   ROWS5 (ID NUMBER(9), NAME VARCHAR2(30), AMOUNT NUMBER, HIRED DATE,
//               CODE NUMBER(4)): rows in random order (IDs a shuffle), names of random
//               length 1 to 30 (an empty one is NULL, as in Oracle; some with trailing
//               blanks), amounts of mixed magnitude and scale (integers, two decimals, up to
//               15 significant digits, negatives), dates uniform over 1900 to 2100 (a quarter
//               with a time of day), about 10% NULLs in every column.
enum class Dataset { Sequential, Realistic };
// "sequential" / "realistic"; false for another name.
bool datasetNamed(const std::string& name, Dataset& dataset);
const char* datasetName(Dataset dataset);

// ROWS5 of `dataset` with `rows` rows. Answers the database file, or "" with the reason on
// stderr. Each dataset is made once, under a lock beside it: processes that start together
// wait for the one that makes it, and none removes a dataset that another has finished.
std::string rowsDatabase(int64_t rows, Dataset dataset = Dataset::Sequential);

// A master table with a key into an indexed one, for reports that look a record up per row:
// ORDERS (ID NUMBER(9), CUSTNO NUMBER(9), AMOUNT NUMBER(9,2)) with `rows` rows in random
// order, CUSTNO uniform over 1 to `keys` (about 1% NULL), and CUSTOMERS (CUSTNO NUMBER(9)
// PRIMARY KEY, NAME VARCHAR2(30)) with `keys` rows.
std::string lookupDatabase(int64_t rows, int64_t keys);

// NOTES (ID NUMBER(9), BODY LONG) with `rows` rows of a `size`-byte text each.
std::string memoDatabase(int rows, int size);
// `objects` objects of BENCH: one table ROWS5 and synonyms of it, S000001 on.
std::string catalogueDatabase(int objects);

// Whether this process made a dataset (its memory figures then include the making).
bool madeDataset();

// The value the memo of row `id` holds (what the memo benchmark checks against).
std::string memoValue(int id, int size);

// The driver module of the build, with WINDIR and TMP pointed into the data folder so that
// nothing of the machine's own profile is read.
std::unique_ptr<host::DriverModule> openDriver(std::string& error);

// One table read through the exports as the engine reads it: logon, open, describe, every
// column chosen in field order, the query built and run, then one read per record.
class HostRead {
 public:
  HostRead(const host::DriverExports& api, std::string database, std::string table);
  ~HostRead();
  HostRead(const HostRead&) = delete;
  HostRead& operator=(const HostRead&) = delete;

  // "" when the query runs; otherwise why not.
  std::string start();
  // One record into the buffers; false at the end.
  bool next();
  void finish();

  const std::vector<uint8_t>& record() const { return record_; }
  // Adds the record just read (the NULL flags and every field by its type).
  void addRecord(RowsChecksum& sum) const;
  const DataFileInfo* info() const { return info_; }
  DataFileHandle* handle() const { return handle_; }
  OraSession* session() const { return session_; }

 private:
  const host::DriverExports& api_;
  std::string database_, table_;
  bool initialised_ = false;
  OraSession* session_ = nullptr;
  DataFileHandle* handle_ = nullptr;
  DataFileInfo* info_ = nullptr;
  bool reading_ = false;
  std::vector<uint8_t> record_;
  std::vector<int16_t> flags_;
};

// A logged-on session on `database` with nothing else open; null with `error` on failure.
OraSession* logOn(const host::DriverExports& api, const std::string& database, std::string& error);

// The process's resident set now and its peak so far, in KiB (0 where unknown).
int64_t residentKiB();
int64_t peakResidentKiB();

// A line for the ratio table (scripts/bench.sh): appended to $XO_BENCH_SUMMARY when set.
// `met` is "yes", "no" or "-" (no target, or a peer missing).
void summary(const std::string& figure, double value, const std::string& target,
             const std::string& met, const std::string& reproduce);
// A note for the table's foot (a missing peer, a skipped figure).
void summaryNote(const std::string& text);

// 1000000 as "1,000,000", for the table's labels.
std::string grouped(int64_t n);

// Leaves the arguments that are not `--rows N` (and the like) to Google Benchmark.
int64_t takeIntOption(std::vector<char*>& args, const char* name, int64_t fallback);
std::string takeTextOption(std::vector<char*>& args, const char* name, const std::string& fallback);

}  // namespace xo::bench
