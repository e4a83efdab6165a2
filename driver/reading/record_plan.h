/*
 * The record reader's plans: for each table read from a cursor, its record's fields in the
 * order they are read, each found once from the table's field map and the cursor's bindings,
 * so that a record is one loop over an array.
 *
 * The plans of a cursor live in the room the cursor keeps for them (OraCursor::readerRoom),
 * so that reading allocates nothing. A plan stays valid while the bindings it was made from
 * stay: it carries the cursor's binding stamp, which every parse, execution, new bindings or
 * released buffers renew.
 */
#ifndef XO_DRIVER_READING_RECORD_PLAN_H
#define XO_DRIVER_READING_RECORD_PLAN_H

#include <cstdint>
#include <new>
#include <type_traits>

#include "oracle/cursor.h"

namespace xo {

// One field of a record as the record reader reads it row after row: the column's row-0
// slot, its return codes and slot size, and the field's place in the host's record.
struct FieldPlan {
  const uint8_t* values;        // row 0's slot of the field's column
  const uint16_t* returnCodes;  // per row
  uint32_t slotSize;
  uint16_t offset;   // of the field in the host's record
  uint16_t width;    // of the field
  uint16_t flag;     // the field's null flag
  uint16_t clear;    // bytes cleared for an absent value
  uint8_t kind;      // how the record reader reads it
  uint8_t dateText;  // a DATE column read as text
};

// The plan of one table's record. A plan belongs to an owner (the table's reading state).
struct RecordPlan {
  static constexpr uint16_t Capacity = 40;
  const void* owner;
  const void* map;  // the field map it was made from
  uint32_t stamp;   // the bindings it was made from; 0 for none
  uint16_t size;
  bool general;     // the record is read field by field, without the plan
  bool trimBlanks;  // texts lose their trailing blanks
  FieldPlan fields[Capacity];
};

// The plans of one cursor, one per table read from it. All bytes zero is the state without
// plans, which is how the cursor's room begins.
struct RecordPlans {
  static constexpr unsigned Count = 4;
  // The plan found or made last, with its owner and stamp beside it, so that the usual find
  // reads nothing else; all null and 0 before the first.
  const void* lastOwner;
  uint32_t lastStamp;
  RecordPlan* last;
  RecordPlan plans[Count];
  uint8_t next;  // the plan taken next when every plan is valid and another owner's

  // The valid plan of `owner` for `cursor`'s bindings, or null. The stamp is read where it
  // is compared, so that the usual read keeps no more values in registers.
  RecordPlan* find(const void* owner, const OraCursor& cursor) noexcept {
    if (lastOwner == owner && lastStamp == cursor.bindingStamp()) [[likely]] {
      if (last == nullptr)
        __builtin_unreachable();  // an owner is never null, so a remembered one has its plan
      return last;
    }
    for (RecordPlan& plan : plans) {
      if (plan.owner == owner && plan.stamp == cursor.bindingStamp()) {
        remember(plan);
        return &plan;
      }
    }
    return nullptr;
  }
  void remember(RecordPlan& plan) noexcept {
    lastOwner = plan.owner;
    lastStamp = plan.stamp;
    last = &plan;
  }
  // A plan for `owner` to fill, stamped `stamp`: a free one, an invalid one or the one used
  // least lately.
  RecordPlan& fresh(const void* owner, uint32_t stamp) noexcept;
};

static_assert(std::is_trivially_destructible_v<RecordPlans> &&
                  std::is_trivially_default_constructible_v<RecordPlans>,
              "the plans begin as the cursor's zeroed bytes and are never destroyed");
static_assert(sizeof(RecordPlans) <= OraCursor::ReaderRoomSize &&
                  alignof(RecordPlans) <= OraCursor::ReaderRoomAlignment,
              "the plans fit in the cursor's room");

// The plans kept in `cursor`'s room.
inline RecordPlans& recordPlans(OraCursor& cursor) noexcept {
  return *std::launder(reinterpret_cast<RecordPlans*>(cursor.readerRoom()));
}

// The valid plan of `owner` on `cursor`, or null.
inline RecordPlan* validPlan(OraCursor& cursor, const void* owner) noexcept {
  return recordPlans(cursor).find(owner, cursor);
}

}  // namespace xo

#endif
