/*
 * Builds one database that a whole suite shares, and gives each test a fresh driver and session on
 * it. createDatabase has to come before the first SetUp, which fails without a database, and
 * dropDatabase after the last TearDown. Handles from open are remembered, so TearDown can close
 * those a test left open before it logs off. describe copies the driver's packed record into plain
 * values, which stay valid after the record is released.
 */
#include "describe_fixture.h"

#include <cstring>

namespace xo::e2e {

ociw32::testing::TestDatabase* DescribeFixture::database_ = nullptr;

// The order matters: the SYSTEM script has to create SCOTT before anything can run as that user,
// and SCOTT's own script may build on the classic tables.
void DescribeFixture::createDatabase(const std::string& asSystem, const std::string& asScott,
                                     bool scottTables) {
  database_ = new ociw32::testing::TestDatabase();
  ASSERT_EQ(database_->error(), "");
  ASSERT_EQ(database_->runAsSystem(asSystem), "");
  if (scottTables) {
    ASSERT_EQ(database_->loadScottTables("SCOTT", "tiger"), "");
  }
  ASSERT_EQ(database_->run("SCOTT", "tiger", asScott), "");
}

void DescribeFixture::dropDatabase() {
  delete database_;
  // Cleared so that a SetUp without a new database fails its check instead of using a deleted one.
  database_ = nullptr;
}

void DescribeFixture::SetUp() {
  DriverFixture::SetUp();
  ASSERT_NE(database_, nullptr);
  setLanguage(std::nullopt);
  openDriver();
  ASSERT_EQ(api().SQLInitPhysicalDatabase(nullptr), ResultOk);
  LogonInfo logon;
  std::memset(&logon, 0, sizeof logon);
  std::strcpy(logon.userId, "SCOTT");
  std::strcpy(logon.serverName, database_->service().c_str());
  char password[] = "tiger";
  char errorText[MessageBufferSize] = "";
  ASSERT_EQ(api().SQLLogOnSQLServerVer16(&logon, &session, password, 1, errorText), ResultOk)
      << errorText;
  ASSERT_NE(session, nullptr);
}

void DescribeFixture::TearDown() {
  // Null entries are handles that close already gave back, or opens that failed.
  for (DataFileHandle*& handle : open_) {
    if (handle != nullptr)
      api().SQLCloseDataFile(nullptr, &handle, nullptr);
  }
  open_.clear();
  if (session != nullptr)
    api().SQLLogOffSQLServer(session, nullptr);
  session = nullptr;
  api().SQLTermPhysicalDatabase(nullptr);
  DriverFixture::TearDown();
}

DataFileHandle* DescribeFixture::open(const std::string& name, int16_t kind,
                                      std::optional<int16_t> dateMode) {
  auto request = std::make_unique<OpenRequest>();
  std::memset(request.get(), 0, sizeof(OpenRequest));
  // Declared outside the block below because the request only points to it, and it must still
  // exist during the open call.
  QueryOptions options{};
  if (dateMode) {
    options.dateMode = *dateMode;
    request->queryOptions = &options;
  }
  int16_t recognised = 0;
  DataFileHandle* handle = nullptr;
  EXPECT_EQ(api().SQLOpenDataFileIfRecognizedVer19(session, request.get(), name.c_str(), kind,
                                                   nullptr, &recognised, &handle, nullptr),
            ResultOk);
  EXPECT_NE(handle, nullptr) << name;
  open_.push_back(handle);
  return handle;
}

void DescribeFixture::close(DataFileHandle*& handle) {
  // The remembered copy is cleared first, while the value can still be compared; otherwise
  // TearDown would close the handle a second time.
  for (DataFileHandle*& kept : open_) {
    if (kept == handle)
      kept = nullptr;
  }
  api().SQLCloseDataFile(nullptr, &handle, nullptr);
}

Description DescribeFixture::describe(DataFileHandle* handle, DataFileInfo** keep) {
  Description d;
  char errorText[MessageBufferSize];
  std::memset(errorText, 0, sizeof errorText);
  DataFileInfo* info = reinterpret_cast<DataFileInfo*>(&d);  // must be overwritten
  d.result = api().SQLFetchDataFileInfo(handle, nullptr, &info, errorText);
  d.errorText = errorText;
  d.hasRecord = info != nullptr;
  if (d.result != ResultOk) {
    EXPECT_EQ(info, nullptr) << "a failed description leaves no record";
    return d;
  }
  if (info == nullptr)
    return d;
  d.kind = info->kind;
  const char* tableName = info->tableName;
  // A std::string must not be built from a null pointer, so a missing name becomes a visible
  // marker.
  d.tableName = tableName != nullptr ? tableName : "<null>";
  d.totalSize = info->totalSize;
  const FieldInfo* fields = info->fields;
  for (uint16_t i = 0; i < info->fieldCount; ++i) {
    const FieldInfo& f = fields[i];
    const char* name = f.columnName;
    d.fields.push_back({name != nullptr ? name : "<null>", f.fieldType, f.fieldLength, f.oracleType,
                        f.offset, f.size, f.decimals, f.reserved8, f.reserved12, f.reserved14});
  }
  // With keep, the caller takes over the record and must release it with SQLFreeDataFileInfo. When
  // the description fails, keep is not written.
  if (keep != nullptr) {
    *keep = info;
  } else {
    EXPECT_EQ(api().SQLFreeDataFileInfo(&info, nullptr), ResultOk);
    EXPECT_EQ(info, nullptr);
  }
  return d;
}

}  // namespace xo::e2e
