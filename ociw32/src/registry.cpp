// Slot table behind the data areas; see registry.h.
#include "registry.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace ociw32 {
namespace {

// Ties an area in the caller's memory to a library object without ever storing a pointer there.
// attachArea fills a slot of the one static table and stamps a matching tag into the area,
// findArea hands the object back only when tag and slot agree, and detachArea or detachObject
// empties the slot for reuse. No function here locks the table, so the caller must already hold
// apiLock().
constexpr uint32_t kMagic = 0x3233574fu;  // "OW32"

struct Slot {
  void* object = nullptr;
  const Cda_Def* area = nullptr;
  AreaKind kind = AreaKind::Logon;
  uint32_t generation = 0;
};

struct Table {
  std::vector<Slot> slots;
  std::vector<uint32_t> freeSlots;
  uint32_t nextGeneration = 1;
};

Table& table() {
  static Table t;
  return t;
}

struct AreaTag {
  uint32_t magic;
  uint32_t kind;
  uint32_t slot;
  uint32_t generation;
};

// The tag is kept in the area's last 16 bytes, the library's own (rcsp and the filler): clear of
// every field a caller reads, the ROWID included.
constexpr size_t kTagOffset = sizeof(Cda_Def) - sizeof(AreaTag);
static_assert(kTagOffset >= offsetof(Cda_Def, chk) + 1, "tag after the documented fields");

unsigned char* tagBytes(Cda_Def* area) {
  return reinterpret_cast<unsigned char*>(area) + kTagOffset;
}
const unsigned char* tagBytes(const Cda_Def* area) {
  return reinterpret_cast<const unsigned char*>(area) + kTagOffset;
}

}  // namespace

std::recursive_mutex& apiLock() {
  static std::recursive_mutex m;
  return m;
}

void attachArea(Cda_Def* area, AreaKind kind, void* object) {
  Table& t = table();
  uint32_t index;
  if (!t.freeSlots.empty()) {
    index = t.freeSlots.back();
    t.freeSlots.pop_back();
  } else {
    t.slots.emplace_back();
    index = static_cast<uint32_t>(t.slots.size() - 1);
  }
  Slot& s = t.slots[index];
  s.object = object;
  s.area = area;
  s.kind = kind;
  // A reused slot gets a new number, so a tag made for slot 3 at generation 5 fails once the slot
  // stands at 6. Zero is skipped on wrap-around because it marks an empty slot.
  s.generation = t.nextGeneration++;
  if (t.nextGeneration == 0)
    t.nextGeneration = 1;
  AreaTag tag{kMagic, static_cast<uint32_t>(kind), index, s.generation};
  std::memcpy(tagBytes(area), &tag, sizeof tag);
}

void* findArea(const Cda_Def* area, AreaKind kind) {
  if (area == nullptr)
    return nullptr;
  AreaTag tag;
  std::memcpy(&tag, tagBytes(area), sizeof tag);
  if (tag.magic != kMagic || tag.kind != static_cast<uint32_t>(kind))
    return nullptr;
  Table& t = table();
  if (tag.slot >= t.slots.size())
    return nullptr;
  const Slot& s = t.slots[tag.slot];
  // A byte copy of an open area carries a valid tag but lies at another address, which the area
  // comparison catches.
  if (s.object == nullptr || s.generation != tag.generation || s.area != area || s.kind != kind) {
    return nullptr;
  }
  return s.object;
}

void detachArea(Cda_Def* area) {
  AreaTag tag;
  std::memcpy(&tag, tagBytes(area), sizeof tag);
  Table& t = table();
  if (tag.magic == kMagic && tag.slot < t.slots.size() && t.slots[tag.slot].area == area &&
      t.slots[tag.slot].generation == tag.generation) {
    t.slots[tag.slot] = Slot{};
    t.freeSlots.push_back(tag.slot);
  }
  clearAreaTag(area);
}

void clearAreaTag(Cda_Def* area) {
  std::memset(tagBytes(area), 0, sizeof(AreaTag));
}

void detachObject(const void* object) {
  Table& t = table();
  // The scan runs to the end, so an object attached to several areas loses all its slots. The
  // object must not be null, as empty slots hold null too.
  for (uint32_t i = 0; i < t.slots.size(); ++i) {
    if (t.slots[i].object == object) {
      t.slots[i] = Slot{};
      t.freeSlots.push_back(i);
    }
  }
}

}  // namespace ociw32
