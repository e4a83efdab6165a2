/*
 * The record reader: walks the reading state's field maps and copies each column of the
 * current row into the host's buffer in the representation of its field type. The row is
 * taken from the cursor once per record and each field costs one switch on its type. Nothing
 * is allocated here; memo values go to their column's store.
 */
#include "reading/record_reader.h"

#include <cstddef>
#include <cstring>

#include "interface/driver_api.h"
#include "oracle/cursor.h"
#include "oracle/oci_error.h"
#include "handle/read_state.h"
#include "handle/memo_store.h"
#include "reading/record_plan.h"
#include "reading/value_readers.h"
#include "reading/value_text.h"

namespace xo {
namespace {

constexpr std::size_t MemoReferenceSize = 10;

// A value of `size` bytes into a host field of `width` bytes at `at`: the usual case, a
// field as wide as its value, is a copy of a constant size.
inline void put(uint8_t* at, std::size_t width, const void* value, std::size_t size) noexcept {
  if (size <= width)
    std::memcpy(at, value, size);
  else
    std::memcpy(at, value, width);
}

// How the absence of a value is written into the record, by field type: the bytes cleared.
std::size_t absentBytes(uint16_t hostType) noexcept {
  switch (hostType) {
    case Int16Field:
      return 2;
    case Int32Field:
      return 4;
    case NumberField:
      return 8;
    case MemoField:
      return MemoReferenceSize;
    default:  // DateField, DateTimeField, StringField: an empty first byte
      return 1;
  }
}

bool isDeliveredType(uint16_t hostType) noexcept {
  switch (hostType) {
    case Int16Field:
    case Int32Field:
    case NumberField:
    case DateField:
    case StringField:
    case MemoField:
    case DateTimeField:
      return true;
    default:
      return false;
  }
}

// Cut: a memo value the server failed part-way; the record is not whole.
enum class Stored { Value, Absent, NotDelivered, Cut };

// A value of host type `Type` from its column's slot of `slotSize` bytes into the field of
// `width` bytes at `at`: what every reader of a slot writes. False when a date text names no
// date.
template <uint16_t Type>
[[gnu::always_inline]] inline bool storeSlot(const uint8_t* slot, uint32_t slotSize, uint8_t* at,
                                             std::size_t width, bool trimBlanks,
                                             int16_t oracleType) noexcept {
  if constexpr (Type == Int16Field || Type == Int32Field) {
    put(at, width, slot, Type == Int16Field ? sizeof(int16_t) : sizeof(int32_t));
  } else if constexpr (Type == NumberField) {
    double value = 0;
    std::memcpy(&value, slot, sizeof value);
    value *= 100.0;  // the host keeps numbers in hundredths
    put(at, width, &value, sizeof value);
  } else if constexpr (Type == DateField || Type == DateTimeField) {
    int32_t value[2] = {0, 0};  // the day number, then for a date-time its seconds
    if (!readDateSlot(slot, slotSize, Type == DateTimeField, &value[0], &value[1]))
      return false;
    put(at, width, value, Type == DateTimeField ? sizeof value : sizeof value[0]);
  } else {
    static_assert(Type == StringField);
    deliverText(reinterpret_cast<char*>(at), width, reinterpret_cast<const char*>(slot),
                slotTextLength(slot, slotSize), trimBlanks, oracleType);
  }
  return true;
}

// The row's value of `entry` when its column's slot holds `size` bytes beyond the first.
template <uint16_t Type>
[[gnu::always_inline]] inline Stored storeColumn(const RowView& row, const FieldMapEntry& entry,
                                                 uint8_t* at, bool trimBlanks,
                                                 uint32_t size) noexcept {
  const ColumnBinding* binding = row.present(entry.column, size);
  if (binding == nullptr)
    return Stored::Absent;
  return storeSlot<Type>(row.slot(*binding), binding->slotSize, at, entry.width, trimBlanks,
                         static_cast<int16_t>(entry.oracleType))
             ? Stored::Value
             : Stored::Absent;
}

// Reads the row's value of `entry` and stores it into the field at `at`, in one switch on
// the field's type. A memo value needs its store and its reference's field number. Inline in
// each loop over the fields, so that the row stays in registers.
[[gnu::always_inline]] inline Stored storeField(OraCursor& cursor, const RowView& row,
                                                const FieldMapEntry& entry, uint8_t* at,
                                                bool trimBlanks, MemoStore* const* stores,
                                                std::size_t index) noexcept {
  switch (entry.hostType) {
    case Int16Field:
      return storeColumn<Int16Field>(row, entry, at, trimBlanks, sizeof(int16_t));
    case Int32Field:
      return storeColumn<Int32Field>(row, entry, at, trimBlanks, sizeof(int32_t));
    case NumberField:
      return storeColumn<NumberField>(row, entry, at, trimBlanks, sizeof(double));
    case DateField:
      return storeColumn<DateField>(row, entry, at, trimBlanks, 1);
    case DateTimeField:
      return storeColumn<DateTimeField>(row, entry, at, trimBlanks, 1);
    case StringField:
      return storeColumn<StringField>(row, entry, at, trimBlanks, 0);
    case MemoField: {
      uint32_t length = 0, start = 0;
      MemoStore* store = stores != nullptr ? stores[index] : nullptr;
      int stored = longValue(cursor, entry.column, store, &length, &start);
      if (stored == 0)
        return Stored::Absent;
      uint16_t memoFieldNumber = static_cast<uint16_t>(index + 1);
      uint8_t reference[MemoReferenceSize];
      std::memcpy(reference, &length, 4);
      std::memcpy(reference + 4, &start, 4);
      std::memcpy(reference + 8, &memoFieldNumber, 2);
      put(at, entry.width, reference, sizeof reference);
      return stored > 0 ? Stored::Value : Stored::Cut;
    }
    default:
      return Stored::NotDelivered;
  }
}

void setFlag(int16_t* flags, std::size_t index, int16_t value) noexcept {
  if (flags != nullptr)
    std::memcpy(flags + index, &value, sizeof value);
}

// A record without a record buffer: every field it would deliver is absent.
void flagAll(const ReadState& state, bool procedure, const RecordBuffers& buffers) noexcept {
  std::size_t columns = state.fieldMapCount;
  if (procedure && state.tableFieldCount < columns)
    columns = state.tableFieldCount;
  std::size_t delivered = 0;
  for (std::size_t i = 0; i < columns; ++i) {
    const FieldMapEntry& entry = state.fieldMap[i];
    if (procedure && entry.delivered == 0)
      continue;
    std::size_t flag = procedure ? delivered++ : i;
    if (isDeliveredType(entry.hostType))
      setFlag(buffers.nullFlags, flag, 1);
  }
}

// The record buffer's side of a read, held in locals for the loop over the fields.
struct RecordTarget {
  const FieldMapEntry* map;
  MemoStore* const* stores;
  uint8_t* record;
  int16_t* flags;
};

// One record-buffer field; on absence the bytes of its type are cleared and its flag set.
// False when the field's memo value was cut short by the server.
[[gnu::always_inline]] inline bool readField(OraCursor& cursor, const RowView& row,
                                             const RecordTarget& target, std::size_t index,
                                             std::size_t flag, bool trimBlanks) noexcept {
  const FieldMapEntry& entry = target.map[index];
  uint8_t* at = target.record + entry.bufferOffset;
  Stored stored = storeField(cursor, row, entry, at, trimBlanks, target.stores, index);
  if (stored != Stored::Absent)
    return stored != Stored::Cut;
  std::size_t bytes = absentBytes(entry.hostType);
  std::memset(at, 0, bytes < entry.width ? bytes : entry.width);
  setFlag(target.flags, flag, 1);
  return true;
}

// The fills answer false when a memo value of the record was cut short by the server.
bool fillFromFieldMap(OraCursor& cursor, const ReadState& state,
                      const RecordBuffers& buffers) noexcept {
  if (buffers.record == nullptr) {
    flagAll(state, false, buffers);
    return true;
  }
  const RowView row(cursor);
  const RecordTarget target{state.fieldMap, state.memoStores, buffers.record, buffers.nullFlags};
  const std::size_t count = state.fieldMapCount;
  bool whole = true;
  for (std::size_t i = 0; i < count; ++i)
    whole &= readField(cursor, row, target, i, i, true);
  return whole;
}

void fillSecondBuffer(OraCursor& cursor, const ReadState& state,
                      const RecordBuffers& buffers) noexcept {
  RowView row(cursor);
  for (std::size_t i = 0; i < state.extraMapCount; ++i) {
    const FieldMapEntry& entry = state.extraMap[i];
    setFlag(buffers.extraNullFlags, i, 0);
    if (entry.hostType == MemoField || !isDeliveredType(entry.hostType))
      continue;
    if (buffers.extraRecord == nullptr) {
      setFlag(buffers.extraNullFlags, i, 1);
      continue;
    }
    uint8_t* at = buffers.extraRecord + entry.bufferOffset;
    if (storeField(cursor, row, entry, at, true, nullptr, 0) != Stored::Absent)
      continue;
    setFlag(buffers.extraNullFlags, i, 1);
    std::memset(at, 0, entry.width);
  }
}

bool fillFromProcedure(OraCursor& cursor, const ReadState& state,
                       const RecordBuffers& buffers) noexcept {
  if (buffers.record == nullptr) {
    flagAll(state, true, buffers);
    return true;
  }
  const RowView row(cursor);
  const RecordTarget target{state.fieldMap, state.memoStores, buffers.record, buffers.nullFlags};
  const std::size_t columns =
      state.tableFieldCount < state.fieldMapCount ? state.tableFieldCount : state.fieldMapCount;
  std::size_t delivered = 0;
  bool whole = true;
  for (std::size_t i = 0; i < columns; ++i) {
    if (target.map[i].delivered == 0)
      continue;
    // A procedure's texts keep their blanks.
    whole &= readField(cursor, row, target, i, delivered, false);
    ++delivered;
  }
  return whole;
}

// The plan: each field's column found once for the table's field map and the statement's
// bindings, so that a record is a loop over a small array of plain records. It reads every
// value as storeField does and writes the same bytes and flags. The kinds of a value as wide
// as its field (the usual case) are apart from those cut at the field's width.
enum PlanKind : uint8_t {
  PlanAbsent,  // the column does not exist or its slot cannot hold the value
  PlanInt16,
  PlanInt32,
  PlanNumber,
  PlanDate,  // in a slot of at least twenty bytes
  PlanDateTime,
  PlanText,      // blanks trimmed, not a DATE column's text
  PlanTextKept,  // blanks kept (a procedure's), not a DATE column's text
  PlanInt16Cut,  // the same kinds into a narrower field
  PlanInt32Cut,
  PlanNumberCut,
  PlanDateCut,  // also a date from a shorter slot
  PlanDateTimeCut,
  PlanTextOther,  // a text of a width of 0, or a DATE column's text
  PlanKindCount
};

// The return codes of a field without a value: one for every row a batch can hold.
struct NoValues {
  uint16_t codes[ArrayFetchRows];
  constexpr NoValues() noexcept : codes() {
    for (uint16_t& code : codes)
      code = 1;
  }
};
constexpr NoValues NoValueCodes;

// The slot bytes a value of `hostType` needs beyond the first (as RowView::present takes it),
// and the bytes it writes.
uint32_t neededSize(uint16_t hostType) noexcept {
  switch (hostType) {
    case Int16Field:
      return sizeof(int16_t);
    case Int32Field:
      return sizeof(int32_t);
    case NumberField:
      return sizeof(double);
    case DateField:
    case DateTimeField:
      return 1;
    default:
      return 0;
  }
}

uint8_t planKind(const FieldMapEntry& entry, bool trimBlanks, uint32_t slotSize) noexcept {
  const uint16_t width = entry.width;
  switch (entry.hostType) {
    case Int16Field:
      return width >= sizeof(int16_t) ? PlanInt16 : PlanInt16Cut;
    case Int32Field:
      return width >= sizeof(int32_t) ? PlanInt32 : PlanInt32Cut;
    case NumberField:
      return width >= sizeof(double) ? PlanNumber : PlanNumberCut;
    case DateField:
      // Twenty bytes hold the session's form and the byte after it.
      return width >= sizeof(int32_t) && slotSize >= 20 ? PlanDate : PlanDateCut;
    case DateTimeField:
      return width >= 2 * sizeof(int32_t) ? PlanDateTime : PlanDateTimeCut;
    default:
      if (width == 0 || entry.oracleType == 12)
        return PlanTextOther;
      return trimBlanks ? PlanText : PlanTextKept;
  }
}

// Fills `plan` for the fields the general loops would read (a procedure's delivered ones
// among its result columns). A memo field, or more fields than a plan holds, leave the plan
// general: such records are read field by field.
void buildPlan(OraCursor& cursor, const ReadState& state, bool procedure,
               RecordPlan& plan) noexcept {
  plan.map = state.fieldMap;
  plan.trimBlanks = !procedure;
  plan.general = true;
  plan.size = 0;
  std::size_t columns = state.fieldMapCount;
  if (procedure && state.tableFieldCount < columns)
    columns = state.tableFieldCount;
  const uint32_t bindings = cursor.columnCount();
  std::size_t delivered = 0;
  for (std::size_t i = 0; i < columns; ++i) {
    const FieldMapEntry& entry = state.fieldMap[i];
    if (procedure && entry.delivered == 0)
      continue;
    const std::size_t flag = procedure ? delivered++ : i;
    if (entry.hostType == MemoField)
      return;
    if (!isDeliveredType(entry.hostType))
      continue;
    if (plan.size == RecordPlan::Capacity)
      return;
    FieldPlan& field = plan.fields[plan.size++];
    std::size_t bytes = absentBytes(entry.hostType);
    field.offset = entry.bufferOffset;
    field.width = entry.width;
    field.flag = static_cast<uint16_t>(flag);
    field.clear = static_cast<uint16_t>(bytes < entry.width ? bytes : entry.width);
    field.dateText = entry.oracleType == 12;
    field.kind = PlanAbsent;
    field.values = nullptr;
    field.returnCodes = NoValueCodes.codes;
    field.slotSize = 0;
    const uint32_t index = static_cast<uint32_t>(entry.column) - 1u;
    if (index >= bindings)
      continue;
    ColumnBinding& binding = cursor.binding(index);
    if (binding.readableSize <= neededSize(entry.hostType))
      continue;
    field.kind = planKind(entry, plan.trimBlanks, binding.slotSize);
    field.values = binding.values;
    field.returnCodes = binding.returnCodes;
    field.slotSize = binding.slotSize;
  }
  plan.general = false;
}

// An absent value: the bytes of its type cleared and its flag set. Out of the loop.
[[gnu::always_inline]] inline void planAbsent(const FieldPlan& field, uint8_t* at,
                                              int16_t* flags) noexcept {
  // A NULL is a usual value: its bytes (1 to 8, a memo reference's 10) cleared in fixed
  // moves that may overlap instead of a call.
  const std::size_t n = field.clear;
  if (n >= 4 && n <= 8) {
    const uint32_t zero = 0;
    std::memcpy(at, &zero, sizeof zero);
    std::memcpy(at + n - sizeof zero, &zero, sizeof zero);
  } else if (n >= 1 && n <= 3) {
    at[0] = 0;
    at[n / 2] = 0;
    at[n - 1] = 0;
  } else if (n != 0) {
    std::memset(at, 0, n);
  }
  if (flags != nullptr) {
    const int16_t one = 1;
    std::memcpy(flags + field.flag, &one, sizeof one);
  }
}

// A value of the plan's cut kinds, a date the loop does not read itself, a DATE column's
// text or a text of no width: the rare values, read as the field-by-field loops read them.
// False for an absent value.
[[gnu::noinline]] bool planOther(const FieldPlan& field, const uint8_t* slot, uint8_t* at,
                                 bool trimBlanks) noexcept {
  const std::size_t width = field.width;
  const uint32_t size = field.slotSize;
  switch (field.kind) {
    case PlanInt16Cut:
      return storeSlot<Int16Field>(slot, size, at, width, trimBlanks, 0);
    case PlanInt32Cut:
      return storeSlot<Int32Field>(slot, size, at, width, trimBlanks, 0);
    case PlanNumberCut:
      return storeSlot<NumberField>(slot, size, at, width, trimBlanks, 0);
    case PlanDate:
    case PlanDateCut:
      return storeSlot<DateField>(slot, size, at, width, trimBlanks, 0);
    case PlanDateTime:
    case PlanDateTimeCut:
      return storeSlot<DateTimeField>(slot, size, at, width, trimBlanks, 0);
    default:  // PlanTextOther
      return storeSlot<StringField>(slot, size, at, width, trimBlanks, field.dateText ? 12 : 0);
  }
}

// A text of the plan's own kinds into a field of at least one byte, its length found in the
// short slot's way.
[[gnu::always_inline]] inline void planText(const FieldPlan& field, const uint8_t* slot,
                                            uint8_t* at, bool trimBlanks) noexcept {
  deliverText(reinterpret_cast<char*>(at), field.width, reinterpret_cast<const char*>(slot),
              shortTextLength(slot, field.slotSize), trimBlanks, 0);
}

// One record through its plan, into a record buffer that is there, with a current row.
// Its own function, called last, so that nothing of the caller stays live across the loop.
[[gnu::noinline]] ReadOutcome fillFromPlan(const RecordPlan& plan, const std::size_t row,
                                           uint8_t* const record, int16_t* const flags) noexcept {
  const FieldPlan* const end = plan.fields + plan.size;
  for (const FieldPlan* field = plan.fields; field != end; ++field) {
    uint8_t* const at = record + field->offset;
    // An absent kind reads the codes of NoValueCodes.
    if (field->returnCodes[row] != 0) [[unlikely]] {
      planAbsent(*field, at, flags);
      continue;
    }
    const uint8_t* const slot = field->values + row * field->slotSize;
    switch (field->kind) {
      case PlanInt16:
        std::memcpy(at, slot, sizeof(int16_t));
        break;
      case PlanInt32:
        std::memcpy(at, slot, sizeof(int32_t));
        break;
      case PlanNumber: {
        double value = 0;
        std::memcpy(&value, slot, sizeof value);
        value *= 100.0;  // the host keeps numbers in hundredths
        std::memcpy(at, &value, sizeof value);
        break;
      }
      case PlanDate: {
        // A date of the session's form read from its digits, as readDateSlot reads it (the
        // plan makes this kind for slots of twenty bytes or more); any other text goes to
        // readDateSlot.
        int32_t number;
        if (sessionFormDay(reinterpret_cast<const char*>(slot), number))
          std::memcpy(at, &number, sizeof number);
        else if (!planOther(*field, slot, at, plan.trimBlanks))
          planAbsent(*field, at, flags);
        break;
      }
      case PlanText:
        planText(*field, slot, at, true);
        break;
      case PlanTextKept:
        planText(*field, slot, at, false);
        break;
      case PlanAbsent:  // never: an absent kind has no value
        break;
      case PlanDateTime:  // dates with their time are read out of the loop
      case PlanInt16Cut:
      case PlanInt32Cut:
      case PlanNumberCut:
      case PlanDateCut:
      case PlanDateTimeCut:
      case PlanTextOther:
        if (!planOther(*field, slot, at, plan.trimBlanks))
          planAbsent(*field, at, flags);
        break;
      default:
        __builtin_unreachable();  // the plan makes no other kind
    }
  }
  return ReadOutcome::Record;
}

// The table's plan for the cursor's bindings, made when the table has none; null when the
// record is read field by field instead.
[[gnu::always_inline]] inline const RecordPlan* planOf(OraCursor& cursor, const ReadState& state,
                                                       bool procedure) noexcept {
  RecordPlan* plan = validPlan(cursor, &state);
  if (plan == nullptr || plan->map != state.fieldMap) [[unlikely]] {
    plan = &recordPlans(cursor).fresh(&state, cursor.bindingStamp());
    buildPlan(cursor, state, procedure, *plan);
  }
  return plan->general ? nullptr : plan;
}

// The reads that do not go by a plan. Out of line, so that the planned read keeps its
// values in registers.
[[gnu::noinline]] bool fillGeneral(OraCursor& cursor, const ReadState& state, bool procedure,
                                   const RecordBuffers& buffers) noexcept {
  if (procedure)
    return fillFromProcedure(cursor, state, buffers);
  return fillFromFieldMap(cursor, state, buffers);
}

[[gnu::noinline]] void fillExtra(OraCursor& cursor, const ReadState& state,
                                 const RecordBuffers& buffers) noexcept {
  fillSecondBuffer(cursor, state, buffers);
}

// Any read: the plan's where it can, the general one otherwise.
[[gnu::noinline]] ReadOutcome readRecord(DataFileHandle& handle,
                                         const RecordBuffers& buffers) noexcept {
  ReadState* state = handle.readState;
  if (state == nullptr || handle.cursor == nullptr)
    return ReadOutcome::End;
  if (state->maxRecords > 0 && state->recordsRead >= state->maxRecords)
    return ReadOutcome::End;
  OraCursor& cursor = *handle.cursor;
  if (handle.isFirstTable) {
    int fetched = cursor.fetchNext();
    if (fetched == OraNoData)
      return ReadOutcome::End;
    if (fetched != OraSuccess)
      return ReadOutcome::Failed;
  }
  ++state->recurringCount;
  const bool procedure = handle.kind == StoredProcedure;
  const bool extra = !procedure && handle.isLastTable && state->extraMapCount != 0;
  if (!extra && buffers.record != nullptr && cursor.hasCurrentRow()) {
    if (const RecordPlan* plan = planOf(cursor, *state, procedure)) {
      ++state->recordsRead;
      return fillFromPlan(*plan, static_cast<std::size_t>(cursor.currentRow()), buffers.record,
                          buffers.nullFlags);
    }
  }
  // A memo value the server cut short fails the read as a failed fetch does, so that the
  // host never takes the cut value for the whole one.
  if (!fillGeneral(cursor, *state, procedure, buffers))
    return ReadOutcome::Failed;
  if (extra)
    fillExtra(cursor, *state, buffers);
  ++state->recordsRead;
  return ReadOutcome::Record;
}

}  // namespace

ReadOutcome ReadNextRecord(DataFileHandle& handle, const RecordBuffers& buffers) noexcept {
  // The usual record: a table with a valid plan, a record buffer, no second buffer to fill
  // and (for the first table) the next row in the batch. Inline, without calls, so that it
  // saves no registers; anything else is readRecord's.
  ReadState* const state = handle.readState;
  OraCursor* const cursor = handle.cursor;
  if (state != nullptr && cursor != nullptr && buffers.record != nullptr &&
      (state->maxRecords == 0 || state->recordsRead < state->maxRecords)) {
    const bool procedure = handle.kind == StoredProcedure;
    const RecordPlan* plan = validPlan(*cursor, state);
    if (plan != nullptr && plan->map == state->fieldMap && !plan->general &&
        plan->trimBlanks != procedure &&
        (procedure || !handle.isLastTable || state->extraMapCount == 0) &&
        (handle.isFirstTable ? cursor->nextInBatch() : cursor->hasCurrentRow())) {
      ++state->recurringCount;
      ++state->recordsRead;
      return fillFromPlan(*plan, static_cast<std::size_t>(cursor->currentRow()), buffers.record,
                          buffers.nullFlags);
    }
  }
  return readRecord(handle, buffers);
}

}  // namespace xo
