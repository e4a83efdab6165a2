// Index entries: one single-field key per non-memo field, none for a procedure, and the
// record handed over even when memory runs out on the way.
#include "catalogue/index_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "interface/allocator.h"

namespace xo {
namespace {

// Checks the index record built from a data file's field list, and its release. Description
// supplies the fields, buildIndexInfo makes one entry per field that is not a memo, and keysOf
// reads the entries back as field positions while checking their fixed values. The same reading is
// used on records left incomplete by a failed allocation, which must still be readable and
// releasable.
struct Description {
  std::vector<FieldInfo> fields;
  DataFileInfo info{};
  explicit Description(std::vector<uint16_t> types) {
    for (uint16_t type : types) {
      FieldInfo field{};
      field.fieldType = type;
      fields.push_back(field);
    }
    info.fieldCount = static_cast<uint16_t>(fields.size());
    // Points into this object's own vector: adding fields later could move them, and a copy of the
    // object would still point at the original's.
    info.fields = fields.empty() ? nullptr : fields.data();
  }
};

// Reads exactly entryCount entries, so it works on a partly built record only if that count covers
// finished entries alone.
std::vector<uint16_t> keysOf(const DataFileIndexInfo& record) {
  std::vector<uint16_t> keys;
  IndexEntry* entries = record.entries;
  for (uint16_t i = 0; i < record.entryCount; ++i) {
    const IndexEntry& entry = entries[i];
    EXPECT_EQ(entry.keyFieldCount, 1);
    const uint16_t* keyFields = entry.keyFields;
    keys.push_back(keyFields[0]);
    EXPECT_EQ(entry.reserved0, 0);
    EXPECT_EQ(entry.reserved8, 0u);
    EXPECT_EQ(entry.reserved12, 0);
    EXPECT_EQ(entry.reserved14, 0);
    EXPECT_EQ(entry.reserved16, 1);
    EXPECT_EQ(entry.reserved18, 1);
    EXPECT_EQ(entry.reserved20, 0u);
    EXPECT_EQ(entry.reserved24, 0u);
    EXPECT_EQ(entry.reserved28, 1);
    EXPECT_EQ(entry.reserved30, 1);
  }
  return keys;
}

TEST(IndexInfo, OneEntryPerNonMemoField) {
  const struct {
    int16_t kind;
    std::vector<uint16_t> types;
    std::vector<uint16_t> keys;
  } cases[] = {
      {Table, {StringField, MemoField, Int32Field}, {0, 2}},
      {Table, {MemoField, DateField, MemoField, MemoField, NumberField}, {1, 4}},
      {Table, {MemoField, MemoField}, {}},
      {Table, {}, {}},
      {StoredProcedure, {StringField, Int32Field}, {}},
  };
  // Keys are positions in the full field list, from 0, and memos keep their place: string, memo,
  // integer gives 0 and 2.
  for (const auto& c : cases) {
    Description description(c.types);
    DataFileIndexInfo* record = nullptr;
    ASSERT_EQ(buildIndexInfo(c.kind, &description.info, &record), ResultOk);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(keysOf(*record), c.keys);
    if (c.keys.empty()) {
      // With no keys the record still exists, but its entries pointer is null.
      EXPECT_EQ(static_cast<void*>(record->entries), nullptr);
    }
    releaseIndexInfo(record);
  }
}

TEST(IndexInfo, AllocationFailuresLeaveAReleasableRecord) {
  Description description({StringField, MemoField, Int32Field, DateField});
  for (uint64_t n = 1;; ++n) {
    const int64_t live = alloc_test::liveBlocks();
    // Starts as a pointer that is not null, so the null expected on the first pass must come from
    // the call.
    DataFileIndexInfo* record = reinterpret_cast<DataFileIndexInfo*>(&description);
    alloc_test::failAt(n, alloc_test::FailMode::Transient);
    int32_t result = buildIndexInfo(Table, &description.info, &record);
    const bool injected = alloc_test::failureInjected();
    alloc_test::reset();
    // Once n is past the last allocation the build succeeds, which ends the loop with the full set
    // of keys.
    if (!injected) {
      EXPECT_EQ(result, ResultOk);
      EXPECT_EQ(keysOf(*record), (std::vector<uint16_t>{0, 2, 3}));
      releaseIndexInfo(record);
      EXPECT_EQ(alloc_test::liveBlocks(), live);
      break;
    }
    EXPECT_EQ(result, ResultNoMemory) << "pass " << n;
    if (n == 1) {
      EXPECT_EQ(record, nullptr) << "the record itself could not be had";
    }
    if (record != nullptr) {
      // A failure on the way hands over fewer than the three keys of a complete record, and each
      // one counted must be readable.
      EXPECT_LT(keysOf(*record).size(), 3u) << "pass " << n;
    }
    // Also called with null, as on the first pass, so the release has to accept it.
    releaseIndexInfo(record);
    EXPECT_EQ(alloc_test::liveBlocks(), live) << "pass " << n;
  }
}

}  // namespace
}  // namespace xo
