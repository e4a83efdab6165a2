// What the reading tests against the stand-in share: one database per test binary with the
// classic DEPT and EMP rows, a table of every column kind and a table of LONG values, and a
// driver session on it as SCOTT. Tables are opened and described through the exports; the
// host's choices (which fields, at which offsets) are written into the description as the
// host writes them, and the query is built and run (or kept for lookups) by the query
// export.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "built_driver.h"
#include "handle/data_file_handle.h"
#include "interface/driver_api.h"
#include "handle/read_state.h"
#include "test_database.h"
#include "test_env.h"
#include "windows_folder.h"

namespace xo::test {

// One opened and described table with the host's buffers for it.
struct HostTable {
  DataFileHandle* handle = nullptr;
  DataFileInfo* info = nullptr;
  // Exactly as long as the chosen fields need, so that a write past them is caught.
  std::vector<uint8_t> record;
  std::vector<int16_t> nullFlags;
  std::vector<uint8_t> extra;
  std::vector<int16_t> extraNullFlags;

  const FieldInfo* field(const std::string& column) const;
  uint16_t offsetOf(const std::string& column) const;
  uint16_t extraOffsetOf(const std::string& column) const;
};

class ReadingFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static ociw32::testing::TestDatabase& database() { return *database_; }

  void SetUp() override;
  void TearDown() override;

  // Opens and describes `name` (kind Table or StoredProcedure) with the given date mode.
  HostTable& open(const std::string& name, int16_t kind = Table, int16_t dateMode = AsDate);
  // Chooses `columns` for the record buffer, each at the next offset from `firstOffset` (odd
  // on purpose: host buffers have no alignment), and `extraColumns` for the second buffer.
  void choose(HostTable& table, const std::vector<std::string>& columns,
              const std::vector<std::string>& extraColumns = {}, uint16_t firstOffset = 1);
  // Builds the query over the tables in order and runs it; "" or the reason it failed.
  std::string runQuery(const std::vector<HostTable*>& tables, const SortList* sort = nullptr,
                       TableLink** links = nullptr, uint16_t linkCount = 0);

  // Builds the query over `table` alone in deferred mode, with `keyColumn` as the key the
  // host chose: nothing runs; the table keeps what lookups need.
  std::string deferQuery(HostTable& table, const std::string& keyColumn,
                         const SortList* sort = nullptr);

  // SQLBuildAndExecSQLQueryVer20 over the tables in run (runNow 1) or deferred mode (0).
  std::string build(const std::vector<HostTable*>& tables, uint16_t runNow, const SortList* sort,
                    TableLink** links, uint16_t linkCount, DataFileIndexInfo** indexes);

  // One SQLReadNextRecurringRecord of the table into its buffers: whether a record came.
  bool read(HostTable& table);

  // The record limit every read after the next query run obeys.
  void setRecordLimit(const std::string& value);

  OraSession* session = nullptr;
  TempDir folder;  // temporary files (the memo stores) and the Windows folder (qln.ini)

 private:
  static ociw32::testing::TestDatabase* database_;
  BuiltDriver driver_;
  std::vector<std::unique_ptr<HostTable>> tables_;
  std::unique_ptr<ScopedEnv> tmp_, temp_, windir_;
  std::unique_ptr<xo::test::ScopedWindowsFolder> windows_;  // qln.ini on Windows
};

// The text of a memo value of `size` bytes in the NOTES table.
std::string memoText(std::size_t size);

int16_t flag(const HostTable& table, std::size_t index);
int16_t extraFlag(const HostTable& table, std::size_t index);
int16_t get16(const std::vector<uint8_t>& buffer, std::size_t offset);
int32_t get32(const std::vector<uint8_t>& buffer, std::size_t offset);
double getDouble(const std::vector<uint8_t>& buffer, std::size_t offset);
std::string getText(const std::vector<uint8_t>& buffer, std::size_t offset);

}  // namespace xo::test
