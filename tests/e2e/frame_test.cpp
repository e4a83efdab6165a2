// The frame's exports through the loaded module: version, capabilities, the operations not
// offered, the database name, the join options, the table-name release and the bitmap answer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver_fixture.h"

namespace {

using xo::e2e::DriverFixture;

class FrameTest : public DriverFixture {
 protected:
  // The base set-up comes first because setLanguage and openDriver both work inside the round's
  // folder, which it creates.
  void SetUp() override {
    DriverFixture::SetUp();
    setLanguage(std::nullopt);
    openDriver();
  }
};

// Outputs are written through pointers into a buffer filled with a pattern, so that a write
// of the wrong width shows.
struct Probe {
  // Room for four outputs in slots of 4 bytes. A 2-byte output leaves half of its slot unused, and
  // that half still holds the pattern if the driver wrote the right width.
  unsigned char bytes[16];
  Probe() { std::memset(bytes, 0xA5, sizeof bytes); }
  template <class T>
  T* at(int offset) {
    return reinterpret_cast<T*>(bytes + offset);
  }
  // The value of `width` bytes at `offset`, and whether the bytes after it were left alone.
  uint32_t value(int offset, int width) const {
    // Starting from zero matters for 2-byte outputs: memcpy fills only the low half on a
    // little-endian machine, and the upper half must not add to the result.
    uint32_t v = 0;
    std::memcpy(&v, bytes + offset, static_cast<std::size_t>(width));
    return v;
  }
  bool untouchedFrom(int offset) const {
    for (int i = offset; i < 16; ++i) {
      if (bytes[i] != 0xA5)
        return false;
    }
    return true;
  }
};

TEST_F(FrameTest, VersionAndCapabilitiesWriteTheirConstantsWithTheirWidths) {
  // One row per export. The lambdas capture nothing, so they convert to plain function pointers,
  // and each one places its outputs at offsets 0, 4 and 8 in argument order, which is what the
  // loop below relies on.
  struct Case {
    const char* name;
    int32_t (*call)(const xo::host::DriverExports&, Probe&);
    std::vector<uint32_t> values;  // one per output, in argument order
    int width;                     // bytes per output
  };
  const Case cases[] = {
      {"PhysSQLVersionNumber",
       [](const xo::host::DriverExports& d, Probe& p) {
         // The third argument points into the pattern at offset 8, past the two expected outputs,
         // so the final check also proves that the driver writes nothing through it.
         return d.PhysSQLVersionNumber(p.at<uint16_t>(0), p.at<uint16_t>(4), p.at<void>(8));
       },
       {1, 17},
       2},
      {"SQLCanRecognizeDataFile",
       [](const xo::host::DriverExports& d, Probe& p) {
         return d.SQLCanRecognizeDataFile(p.at<uint16_t>(0), nullptr);
       },
       {1},
       2},
      {"SQLCanFetchDataFileInfo",
       [](const xo::host::DriverExports& d, Probe& p) {
         return d.SQLCanFetchDataFileInfo(p.at<uint16_t>(0), nullptr);
       },
       {1},
       2},
      {"SQLCanFetchDataFileIndexInfo",
       [](const xo::host::DriverExports& d, Probe& p) {
         return d.SQLCanFetchDataFileIndexInfo(p.at<uint32_t>(0), nullptr);
       },
       {3},
       4},
      {"SQLCanBuildIndex",
       [](const xo::host::DriverExports& d, Probe& p) {
         return d.SQLCanBuildIndex(p.at<uint32_t>(0), nullptr);
       },
       {0},
       4},
      {"SQLCanFetchNRecurringRecords",
       [](const xo::host::DriverExports& d, Probe& p) {
         return d.SQLCanFetchNRecurringRecords(p.at<uint16_t>(0), nullptr);
       },
       {1},
       2},
      {"SQLCanReadSortedOrder",
       [](const xo::host::DriverExports& d, Probe& p) {
         return d.SQLCanReadSortedOrder(p.at<uint16_t>(0), nullptr);
       },
       {1},
       2},
      {"SQLCanReadRangeOfValues",
       [](const xo::host::DriverExports& d, Probe& p) {
         return d.SQLCanReadRangeOfValues(p.at<uint16_t>(0), nullptr);
       },
       {1},
       2},
      {"SQLCanUseRecordLocking",
       [](const xo::host::DriverExports& d, Probe& p) {
         return d.SQLCanUseRecordLocking(p.at<uint16_t>(0), p.at<uint16_t>(4), nullptr);
       },
       {0, 0},
       2},
      {"SQLCanUseFileLocking",
       [](const xo::host::DriverExports& d, Probe& p) {
         return d.SQLCanUseFileLocking(p.at<uint16_t>(0), p.at<uint16_t>(4), nullptr);
       },
       {0, 0},
       2},
      {"SQLServerCompatible",
       [](const xo::host::DriverExports& d, Probe& p) {
         return d.SQLServerCompatible(p.at<uint16_t>(0), p.at<uint16_t>(4), p.at<uint16_t>(8),
                                      nullptr);
       },
       {1, 1, 0},
       2},
  };
  for (const Case& c : cases) {
    // A fresh probe for each row, so that bytes written by one export cannot pass for the
    // untouched pattern, or for an answer, of the next.
    Probe probe;
    EXPECT_EQ(c.call(api(), probe), ResultOk) << c.name;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      // Output i starts at i * 4. For the second 2-byte output that is offset 4: bytes 4 and 5
      // hold the value, and bytes 6 and 7 must still read 0xA5A5.
      const int offset = static_cast<int>(i) * 4;
      EXPECT_EQ(probe.value(offset, c.width), c.values[i]) << c.name << " output " << i + 1;
      if (c.width == 2) {
        EXPECT_EQ(probe.value(offset + 2, 2), 0xA5A5u) << c.name << " wrote past 2 bytes";
      }
    }
    // Everything after the last slot must be untouched: with one output that is bytes 4 to 15,
    // with three outputs bytes 12 to 15.
    EXPECT_TRUE(probe.untouchedFrom(static_cast<int>(c.values.size()) * 4)) << c.name;
  }
}

TEST_F(FrameTest, OperationsNotOfferedAnswerNotSupportedWhateverTheyArePassed) {
  int junk = 0;
  // Null, a valid address and an address that is not meant to be read. An export that used its
  // arguments before refusing would change junk or fault on one of the others.
  for (void* argument : {static_cast<void*>(nullptr), static_cast<void*>(&junk),
                         reinterpret_cast<void*>(static_cast<uintptr_t>(0xDEADBEEF))}) {
    EXPECT_EQ(api().SQLChooseSQLTable(argument, argument, argument, argument), ResultNotSupported);
    EXPECT_EQ(api().SQLUseRecordLocking(argument, argument), ResultNotSupported);
    EXPECT_EQ(api().SQLUseFileLocking(argument, argument), ResultNotSupported);
  }
  EXPECT_EQ(junk, 0);
}

TEST_F(FrameTest, DatabaseNameIsOneDriverTextThatTheFreeCallReleases) {
  // Element 1 holds an address that is only compared, never followed. It shows whether the fetch
  // or the release goes beyond the one entry that count reports.
  char* names[2] = {nullptr, reinterpret_cast<char*>(0x1)};
  uint16_t count = 0;
  ASSERT_EQ(api().SQLFetchDatabaseNameVer17(names, nullptr, &count, nullptr, nullptr), ResultOk);
  EXPECT_EQ(count, 1);
  ASSERT_NE(names[0], nullptr);
  EXPECT_STREQ(names[0], "Oracle7 SQL");
  EXPECT_EQ(names[1], reinterpret_cast<char*>(0x1)) << "only element 0 is written";
  // The release takes the count from the fetch and sets the released entry to null, so a caller is
  // not left with a stale pointer.
  EXPECT_EQ(api().SQLFreeDatabaseNameVer17(names, count, nullptr), ResultOk);
  EXPECT_EQ(names[0], nullptr);
  EXPECT_EQ(names[1], reinterpret_cast<char*>(0x1));
}

struct JoinRow {
  int16_t code;
  const char* caption;
};

// The order matters as well as the content, because the test compares entry by entry. The codes
// run from 3 to 11 without 6, so a code cannot be computed from its index.
const JoinRow EnglishJoins[8] = {
    {3, "=         Equal Join"},      {4, "=(+)     Left Outer Join"},
    {5, "(+)=     Right Outer Join"}, {7, ">         Greater Join"},
    {8, "<         Less Join"},       {9, ">=       Greater Or Equal"},
    {10, "<=       Less Or Equal"},   {11, "!=        Not Equal Join"},
};

TEST_F(FrameTest, JoinOptionsAreTheEightTypesWithTheirCodesAndCaptions) {
  // The first pass asks a driver that has not been started, the second the same driver after
  // start-up. Both must give the same list.
  for (bool started : {false, true}) {  // asked before start-up too
    if (started) {
      ASSERT_EQ(api().SQLInitPhysicalDatabase(nullptr), ResultOk);
    }
    JoinOption* options[9] = {};
    // The ninth slot lies just past the eight expected entries and must survive both the fetch and
    // the release.
    options[8] = reinterpret_cast<JoinOption*>(0x1);
    uint16_t count = 0;
    ASSERT_EQ(api().SQLFetchJoinOptionInfo(options, nullptr, &count, nullptr), ResultOk);
    ASSERT_EQ(count, 8);
    for (int i = 0; i < 8; ++i) {
      ASSERT_NE(options[i], nullptr);
      EXPECT_EQ(options[i]->code, EnglishJoins[i].code) << "entry " << i;
      EXPECT_STREQ(options[i]->caption, EnglishJoins[i].caption) << "entry " << i;
    }
    EXPECT_EQ(options[8], reinterpret_cast<JoinOption*>(0x1));
    // Releasing inside the loop gives the second pass a new fetch of its own, and the null entries
    // show that the whole count was handled.
    EXPECT_EQ(api().SQLFreeJoinOptionInfo(options, count, nullptr), ResultOk);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(options[i], nullptr);
    }
  }
  // Only the second pass started the driver, so a single shut-down matches it.
  EXPECT_EQ(api().SQLTermPhysicalDatabase(nullptr), ResultOk);
}

// Arrays of null pointers with a count of 3: the releases must step over each empty entry and
// still report success.
TEST_F(FrameTest, ReleaseCallsAcceptNullEntries) {
  JoinOption* options[3] = {};
  EXPECT_EQ(api().SQLFreeJoinOptionInfo(options, 3, nullptr), ResultOk);
  char* names[3] = {};
  EXPECT_EQ(api().SQLFreeDatabaseNameVer17(names, 3, nullptr), ResultOk);
  EXPECT_EQ(api().SQLFreeTableNameList(names, 3, nullptr), ResultOk);
}

TEST_F(FrameTest, TableNameListReleaseStopsAtTheCountAndIgnoresZeroOrLess) {
  // Texts the driver did not allocate: releasing one of them would corrupt the heap, so a
  // count of 0 or less must leave them alone.
  char foreign[] = "not the driver's";
  // The count is signed. If it were taken as unsigned, -1 would become 4294967295 and the release
  // would run through both foreign texts and beyond the array. The other two values are the
  // smallest 16-bit and 32-bit numbers.
  for (int32_t count : {0, -1, -32768, INT32_MIN}) {
    char* names[2] = {foreign, foreign};
    EXPECT_EQ(api().SQLFreeTableNameList(names, count, nullptr), ResultOk);
    EXPECT_EQ(names[0], foreign) << count;
    EXPECT_EQ(names[1], foreign) << count;
  }
  // Driver texts (the database name is one) are released up to the count and no further.
  char* names[2] = {nullptr, foreign};
  uint16_t one = 0;
  ASSERT_EQ(api().SQLFetchDatabaseNameVer17(names, nullptr, &one, nullptr, nullptr), ResultOk);
  // With a count of 1 the driver's text at index 0 is released and cleared, while the foreign text
  // at index 1 lies outside the count.
  EXPECT_EQ(api().SQLFreeTableNameList(names, 1, nullptr), ResultOk);
  EXPECT_EQ(names[0], nullptr);
  EXPECT_EQ(names[1], foreign);
}

TEST_F(FrameTest, BitmapAnswerIsTheResourceModuleAndTheStemOracle) {
  // A handle that is neither null nor a real module, so the comparison below passes only if the
  // driver has written its answer.
  HMODULE module = reinterpret_cast<HMODULE>(0x1);
  const char* stem = nullptr;
  ASSERT_EQ(api().SQLFetchDatabasebitmap(&module, &stem, nullptr), ResultOk);
  EXPECT_EQ(module, driverHandle());
  ASSERT_NE(stem, nullptr);
  EXPECT_STREQ(stem, "ORACLE");
  // Callers add a letter to the stem to name a bitmap, so the answered module must contain a
  // resource for each of these three names. Without a language setting that module is the driver
  // itself.
  for (const char* name : {"ORACLES", "ORACLEU", "ORACLEX"}) {
    EXPECT_NE(FindResourceA(module, name, RT_BITMAP), nullptr) << name;
  }
  // The release clears the caller's handle even though the driver's own module was the answer.
  EXPECT_EQ(api().SQLFreeDatabasebitmap(&module, nullptr), ResultOk);
  EXPECT_EQ(module, nullptr);
}

}  // namespace
