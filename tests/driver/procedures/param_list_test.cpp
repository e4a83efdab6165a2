// Parameter records: type codes, text forms, conversion from text, deep copies and their
// behaviour when memory runs out.
#include "handle/param_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interface/allocator.h"

namespace xo {
namespace {

// Takes parameter records through their whole life: a record is made for a type code, given a
// value from text, read back as text, then put in a list that is copied, cleared and released. A
// ParameterPtr owns a record until an append succeeds; from then on the list frees it. The failure
// tests arm one shared allocation counter and compare the number of live blocks before and after,
// so whatever they allocate for themselves has to stay outside the armed stretch.
ParameterPtr parameterWith(int16_t typeCode, const char* name, const char* text) {
  ParameterPtr parameter(makeParameter(typeCode, 0, 0, name));
  if (parameter != nullptr && text != nullptr) {
    EXPECT_TRUE(setFromText(*parameter, text));
  }
  return parameter;
}

// The records are packed, so their pointer fields are read by value before the assertion
// macros bind references to them.
const void* addressOf(const void* pointer) {
  return pointer;
}

// A record whose name could not be allocated has a null name, and building a std::string from null
// is undefined, so it reads as empty here.
std::string nameOf(const ProcParameter& parameter) {
  const char* name = parameter.name;
  return name != nullptr ? name : "";
}

// The check against strlen pins two rules for every caller: the text is terminated, and the
// returned length leaves the terminator out.
std::string textOf(const ProcParameter& parameter) {
  char text[ValueTextSize];
  std::size_t length = valueText(parameter, text, sizeof text);
  EXPECT_EQ(length, std::strlen(text));
  return text;
}

// A list owning one parameter of each type code, each with a value.
struct FilledList {
  ParamList list{};
  // The ParamNoType row has no text because that type refuses every text tried on it, so its
  // record stays without a value and loops over the list must allow for a null one.
  FilledList() {
    const struct {
      int16_t code;
      const char* name;
      const char* text;
    } items[] = {
        {ParamCursor, "C", "0"},        {ParamNumeric, "N", "12.5"},
        {ParamVarchar, "S", "O'Brien"}, {ParamTimestamp, "D", "1998-01-19 00:00:00.000"},
        {ParamInteger, "I", "-5"},      {ParamChar, "K", "X"},
        {ParamNoType, "R", nullptr},
    };
    for (const auto& item : items) {
      ParameterPtr parameter = parameterWith(item.code, item.name, item.text);
      EXPECT_TRUE(appendParameter(list, parameter.get()));
      // The list owns the record once it is appended; without this release both the pointer and
      // the list would free it.
      parameter.release();
    }
  }
  // DeepCopySharesNoMemory has already released the list when this runs, so releaseParamList must
  // leave a list that can be released again.
  ~FilledList() { releaseParamList(list); }
};

TEST(TypeCodeFromOracle, MapsTheDescribedTypes) {
  // Only data type 2 is tried with several precisions and scales: 38 with 0 gives ParamInteger,
  // while 38 with 2, 10 with 0, and 0 with 0 all give ParamNumeric.
  const struct {
    uint16_t dataType;
    int16_t precision;
    int16_t scale;
    int16_t expected;
  } cases[] = {
      {1, 0, 0, ParamVarchar},    {96, 0, 0, ParamChar},    {2, 38, 0, ParamInteger},
      {2, 0, 0, ParamNumeric},    {2, 38, 2, ParamNumeric}, {2, 10, 0, ParamNumeric},
      {12, 0, 0, ParamTimestamp}, {102, 0, 0, ParamCursor}, {8, 0, 0, ParamNoType},
      {23, 0, 0, ParamNoType},    {250, 0, 0, ParamNoType},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TypeCodeFromOracle(c.dataType, c.precision, c.scale), c.expected)
        << "datatype " << c.dataType << " precision " << c.precision << " scale " << c.scale;
  }
}

// A missing value still has a text for some types. The timestamp's is the pattern itself, which
// setFromText accepts and turns into a stored timestamp of zeros.
TEST(ValueText, FormsWithoutAValue) {
  const struct {
    int16_t code;
    const char* expected;
  } cases[] = {
      {ParamVarchar, ""},
      {ParamChar, ""},
      {ParamNumeric, "0.0"},
      {ParamInteger, "0"},
      {ParamTimestamp, "yyyy-mm-dd hh:mm:ss.fff"},
      {ParamCursor, ""},
      {ParamNoType, ""},
      {5, ""},
  };
  for (const auto& c : cases) {
    ParameterPtr parameter(makeParameter(c.code, 0, 0, "P"));
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(textOf(*parameter), c.expected) << "type code " << c.code;
  }
}

TEST(ValueText, CutsAtTheOutputBuffer) {
  ParameterPtr parameter = parameterWith(ParamVarchar, "P", "abcdef");
  // Filled with x so that a missing terminator would show. Four bytes leave room for three
  // characters, and the result counts those three, not the six of the full text.
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(valueText(*parameter, small, sizeof small), 3u);
  EXPECT_STREQ(small, "abc");
}

// Each row: the text typed for a type code, whether it converts, the value's text form and
// its stored length afterwards.
TEST(SetFromText, ConvertsOrRefusesByTypeCode) {
  const std::string longest(ParamTextMax, 'v');
  const std::string tooLong(ParamTextMax + 1, 'v');
  // Text and ParamNumeric values are stored as typed and their length counts the terminator, so
  // "SALES" gives 6 and the longest text 255. An integer takes 4 bytes, stops at the first
  // character that is no digit and is held at 2147483647. A cursor keeps a single byte, so 300
  // becomes 300 - 256 = 44. Timestamp parts must stand at fixed positions, which is why "2024-1-5"
  // is refused while letters in the right places read as 0.
  const struct {
    int16_t code;
    std::string text;
    bool accepted;
    std::string shown;
    uint32_t length;
  } cases[] = {
      {ParamVarchar, "SALES", true, "SALES", 6},
      {ParamVarchar, "", false, "", 0},
      {ParamVarchar, longest, true, longest, 255},
      {ParamVarchar, tooLong, false, "", 0},
      {ParamChar, "A B", true, "A B", 4},
      {ParamNumeric, "0.0", true, "0.0", 4},
      {ParamNumeric, "12 O'CLOCK", true, "12 O'CLOCK", 11},
      {ParamNumeric, "", false, "0.0", 0},
      {ParamNumeric, tooLong, false, "0.0", 0},
      {ParamInteger, "12abc", true, "12", 4},
      {ParamInteger, "abc", true, "0", 4},
      {ParamInteger, "-5", true, "-5", 4},
      {ParamInteger, "99999999999", true, "2147483647", 4},
      {ParamTimestamp, "1999-12-31 23:59:59.250", true, "1999-12-31 23:59:59.250", 16},
      {ParamTimestamp, "yyyy-mm-dd hh:mm:ss.fff", true, "0000-00-00 00:00:00.000", 16},
      {ParamTimestamp, "2024-1-5 0:0:0.0", false, "yyyy-mm-dd hh:mm:ss.fff", 0},
      {ParamTimestamp, "1999/12/31 23:59:59.250", false, "yyyy-mm-dd hh:mm:ss.fff", 0},
      {ParamTimestamp, "1999-12-31 23:59:59.2500", false, "yyyy-mm-dd hh:mm:ss.fff", 0},
      // A blank part reads as 0 and does not borrow the digits of the part after it.
      {ParamTimestamp, "2024-01-   12:00:00.000", true, "2024-01-00 12:00:00.000", 16},
      {ParamCursor, "7", true, "7", 1},
      {ParamCursor, "300", true, "44", 1},
      {ParamCursor, "", true, "0", 1},
      {ParamNoType, "1", false, "", 0},
      {ParamNoType, "", false, "", 0},
  };
  for (const auto& c : cases) {
    ParameterPtr parameter = parameterWith(c.code, "P", nullptr);
    EXPECT_EQ(setFromText(*parameter, c.text.c_str()), c.accepted)
        << "type " << c.code << " text '" << c.text << "'";
    EXPECT_EQ(textOf(*parameter), c.shown) << "type " << c.code << " text '" << c.text << "'";
    EXPECT_EQ(parameter->valueLength, c.length) << "type " << c.code;
    // The value is null exactly when the text was refused; an empty cursor text still stores a
    // byte.
    EXPECT_EQ(addressOf(parameter->value) == nullptr, !c.accepted) << "type " << c.code;
  }
}

TEST(SetFromText, StoresTimestampParts) {
  ParameterPtr parameter = parameterWith(ParamTimestamp, "D", "1999-12-31 23:59:59.250");
  ASSERT_NE(addressOf(parameter->value), nullptr);
  TimestampValue stamp;
  std::memcpy(&stamp, parameter->value, sizeof stamp);
  EXPECT_EQ(stamp.year, 1999);
  EXPECT_EQ(stamp.month, 12);
  EXPECT_EQ(stamp.day, 31);
  EXPECT_EQ(stamp.hour, 23);
  EXPECT_EQ(stamp.minute, 59);
  EXPECT_EQ(stamp.second, 59);
  // The fraction holds the three typed digits as a count of thousandths and is not scaled to a
  // finer unit.
  EXPECT_EQ(stamp.fraction, 250u);
}

TEST(SetFromText, FailureDropsTheOldValue) {
  ParameterPtr parameter = parameterWith(ParamVarchar, "S", "before");
  const int64_t live = alloc_test::liveBlocks();
  EXPECT_FALSE(setFromText(*parameter, ""));
  EXPECT_EQ(addressOf(parameter->value), nullptr);
  // Just one block goes, the old value; the record and its name stay allocated.
  EXPECT_EQ(alloc_test::liveBlocks(), live - 1);
}

TEST(SetFromText, EveryTextFormConvertsBackUnchanged) {
  FilledList filled;
  for (uint32_t i = 0; i < filled.list.count; ++i) {
    ProcParameter& parameter = *filled.list.items[i];
    if (parameter.typeCode == ParamNoType)
      continue;
    // Taken as a copy, since the conversion replaces the value that the text was read from.
    const std::string before = textOf(parameter);
    const uint32_t length = parameter.valueLength;
    ASSERT_TRUE(setFromText(parameter, before.c_str())) << nameOf(parameter);
    EXPECT_EQ(textOf(parameter), before) << nameOf(parameter);
    EXPECT_EQ(parameter.valueLength, length) << nameOf(parameter);
  }
}

TEST(ParamList, DeepCopySharesNoMemory) {
  FilledList filled;
  ParamListPtr first(copyParamList(filled.list));
  ParamListPtr second(copyParamList(filled.list));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(takeFailed(*first), 0u);
  ASSERT_EQ(first->count, filled.list.count);
  ASSERT_EQ(second->count, filled.list.count);
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < filled.list.count; ++i) {
    const ProcParameter& source = *filled.list.items[i];
    const ProcParameter& copy = *first->items[i];
    EXPECT_NE(&copy, &source);
    EXPECT_NE(addressOf(copy.name), addressOf(source.name));
    EXPECT_STREQ(static_cast<const char*>(addressOf(copy.name)),
                 static_cast<const char*>(addressOf(source.name)));
    EXPECT_EQ(copy.typeCode, source.typeCode);
    EXPECT_EQ(copy.valueLength, source.valueLength);
    EXPECT_EQ(copy.failed, 0u);
    EXPECT_EQ(copy.reserved24, 0u);
    // The ParamNoType record has no value, and memcmp must not be given null.
    if (source.value != nullptr) {
      EXPECT_NE(addressOf(copy.value), addressOf(source.value));
      EXPECT_NE(addressOf(copy.value), addressOf(second->items[i]->value));
      EXPECT_EQ(std::memcmp(copy.value, source.value, source.valueLength), 0) << nameOf(source);
    }
    // Kept as separate strings because the source and the first copy are both freed before the
    // second copy is checked.
    texts.push_back(textOf(copy));
  }
  // Releasing the source and one copy leaves the other copy whole.
  first.reset();
  releaseParamList(filled.list);
  for (uint32_t i = 0; i < second->count; ++i)
    EXPECT_EQ(textOf(*second->items[i]), texts[i]);
}

TEST(ParamList, ClearKeepsTheArrayAndAppendStillWorks) {
  FilledList filled;
  clearParamList(filled.list);
  EXPECT_EQ(filled.list.count, 0u);
  EXPECT_NE(addressOf(filled.list.items), nullptr);
  ProcParameter* parameter = makeParameter(ParamVarchar, 0, 0, "A");
  ASSERT_TRUE(appendParameter(filled.list, parameter));
  EXPECT_EQ(filled.list.count, 1u);
  // Append stores the pointer it is given and does not copy the record, which is why ownership has
  // to pass to the list.
  EXPECT_EQ(addressOf(filled.list.items[0]), parameter);
}

// Fails the Nth allocation of a copy, for every N, until a pass injects none: each pass gives
// a complete copy or one flagged as failed, and nothing is leaked.
TEST(ParamList, CopyUnderAllocationFailures) {
  FilledList filled;
  for (uint64_t n = 1;; ++n) {
    // Counted anew in each pass, before the injector is armed, so that a leak is reported for the
    // pass that caused it.
    const int64_t live = alloc_test::liveBlocks();
    alloc_test::failAt(n, alloc_test::FailMode::Transient);
    ParamListPtr copy(copyParamList(filled.list));
    // Has to be read before the reset below, which returns the injector to its idle state.
    const bool injected = alloc_test::failureInjected();
    alloc_test::reset();
    // With nothing injected, N has passed the number of allocations a copy makes, so this pass
    // must give a whole copy and ends the loop.
    if (!injected) {
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->failed, 0u);
      EXPECT_EQ(copy->count, filled.list.count);
      break;
    }
    if (copy != nullptr) {
      EXPECT_EQ(takeFailed(*copy), 1u) << "pass " << n;
      // A flagged copy counts fewer records than its source, so callers must check the flag before
      // relying on the list.
      EXPECT_LT(copy->count, filled.list.count) << "pass " << n;
      EXPECT_EQ(takeFailed(*copy), 0u) << "the flag is cleared once read";
    }
    // Freed before counting; a partial copy still owns blocks and would look like a leak.
    copy.reset();
    EXPECT_EQ(alloc_test::liveBlocks(), live) << "pass " << n;
  }
}

TEST(ParamList, MakeAndAppendUnderAllocationFailures) {
  const int64_t live = alloc_test::liveBlocks();
  alloc_test::failAt(2, alloc_test::FailMode::Transient);  // the name's copy
  ParameterPtr parameter(makeParameter(ParamVarchar, 0, 0, "NAME"));
  alloc_test::reset();
  ASSERT_NE(parameter, nullptr);
  // The record itself survives the loss of its name: the caller gets a pointer, not null, and
  // learns of the failure only through the flag.
  EXPECT_EQ(takeFailed(*parameter), 1u);
  EXPECT_EQ(addressOf(parameter->name), nullptr);
  parameter.reset();
  EXPECT_EQ(alloc_test::liveBlocks(), live);

  FilledList filled;
  ProcParameter** items = filled.list.items;
  const uint32_t count = filled.list.count;
  // Made before the injector is armed, so that the first allocation counted is the one append
  // makes to enlarge the array.
  ParameterPtr extra(makeParameter(ParamVarchar, 0, 0, "X"));
  alloc_test::failAt(1, alloc_test::FailMode::Transient);
  // A refused append takes nothing: extra keeps its record and frees it, and the list keeps its
  // old array and count.
  EXPECT_FALSE(appendParameter(filled.list, extra.get()));
  alloc_test::reset();
  EXPECT_EQ(addressOf(filled.list.items), items);
  EXPECT_EQ(filled.list.count, count);
}

}  // namespace
}  // namespace xo
