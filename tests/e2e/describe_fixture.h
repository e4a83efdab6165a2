// What the describe and procedure tests share: one stand-in database per test binary, built
// from SQL text, and a driver copy logged on to it as SCOTT, with helpers that open objects
// and describe them the way the host does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "test_database.h"

namespace xo::e2e {

// A column of a description as plain values (the records are packed).
struct Field {
  std::string name;
  uint16_t fieldType;
  uint16_t fieldLength;
  int16_t oracleType;
  uint16_t offset;
  uint16_t size;
  uint16_t decimals;
  uint32_t reserved8;
  uint16_t reserved12;
  uint16_t reserved14;
};

struct Description {
  int32_t result = -1;
  std::string errorText;
  bool hasRecord = false;
  uint16_t kind = 0;
  std::string tableName;
  uint16_t totalSize = 0;
  std::vector<Field> fields;
};

class DescribeFixture : public DriverFixture {
 protected:
  // The schema: SQL run as SYSTEM first, then (after SCOTT's classic tables when
  // `scottTables`) as SCOTT (password tiger).
  static void createDatabase(const std::string& asSystem, const std::string& asScott,
                             bool scottTables = false);
  static void dropDatabase();
  static ociw32::testing::TestDatabase& database() { return *database_; }

  void SetUp() override;
  void TearDown() override;

  // Opens a listed name; `dateMode` null: no date preference.
  DataFileHandle* open(const std::string& name, int16_t kind,
                       std::optional<int16_t> dateMode = std::nullopt);
  void close(DataFileHandle*& handle);
  // SQLFetchDataFileInfo, its record read into plain values and released again; the record
  // itself stays in `info` when `keep` is given.
  Description describe(DataFileHandle* handle, DataFileInfo** keep = nullptr);

  OraSession* session = nullptr;

 private:
  static ociw32::testing::TestDatabase* database_;
  std::vector<DataFileHandle*> open_;
};

}  // namespace xo::e2e
