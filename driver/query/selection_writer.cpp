/*
 * Record selection: each condition restricts one field to a set of ranges (include) or to
 * the values outside all of them (exclude). Bounds are written as Oracle literals; a single
 * value that carries a pattern keyword becomes a LIKE.
 */
#include <cstring>

#include "query/build_context.h"
#include "query/sql_literal.h"

namespace xo {
namespace {

// Turns the request's conditions into the text of a selection, written to a ClauseText.
// writeSelectionText walks the conditions and joins them with AND, and writeRange writes one range
// as a comparison, a pair of comparisons or a LIKE. A range with neither bound set restricts
// nothing and is skipped at both levels. The first literal that fails ends the walk with its
// result code.
bool hasBound(const SelectionRange& range) noexcept {
  return range.low != nullptr || range.high != nullptr;
}

// Lets the caller drop a condition before writing its AND or parenthesis, which would otherwise
// enclose nothing.
bool hasAnyBound(const SelectionCondition& condition) noexcept {
  if (condition.ranges == nullptr)
    return false;
  for (uint16_t r = 0; r < condition.rangeCount; ++r) {
    if (hasBound(condition.ranges[r]))
      return true;
  }
  return false;
}

void putFieldReference(ClauseText& out, const SelectionCondition& condition) noexcept {
  out.put(textOrEmpty(condition.tableAlias));
  out.put('.');
  out.putQualifiedName(condition.fieldName);
}

// Bound operators of a range that is not a single value; excluding turns each one around.
const char* lowerOperator(bool inclusive, bool include) noexcept {
  if (include)
    return inclusive ? " >= " : " > ";
  // Excluding from 5 inclusive upward leaves the values below 5, hence " < "; with 5 itself
  // outside the range, " <= " keeps it.
  return inclusive ? " < " : " <= ";
}

const char* upperOperator(bool inclusive, bool include) noexcept {
  if (include)
    return inclusive ? " <= " : " < ";
  return inclusive ? " > " : " >= ";
}

// Both literals are formatted before anything is written, so a failure adds no part of this range
// to `out`.
int32_t writeRange(BuildContext& context, ClauseText& out, const SelectionCondition& condition,
                   const SelectionRange& range) noexcept {
  const bool include = condition.include != 0;
  char lower[LiteralBufferSize] = "";
  char upper[LiteralBufferSize] = "";
  if (range.low != nullptr) {
    int32_t result = FormatSqlLiteral(condition.valueType, range.low, lower, context.errorText);
    if (result != ResultOk)
      return result;
  }
  if (range.high != nullptr) {
    int32_t result = FormatSqlLiteral(condition.valueType, range.high, upper, context.errorText);
    if (result != ResultOk)
      return result;
  }

  // Equality is judged on the formatted literals, and the inclusive flags play no part.
  if (range.low != nullptr && range.high != nullptr && lower[0] != '\0' &&
      std::strcmp(lower, upper) == 0) {
    char pattern[LiteralBufferSize];
    // For example 'QUILLON_LIKEab*' becomes 'ab%'. Without a keyword the output is the literal
    // itself, so both cases write `pattern` below.
    PatternOutcome outcome = TranslatePattern(lower, pattern);
    if (outcome == PatternOutcome::TooLong)
      return ResultFailed;
    putFieldReference(out, condition);
    if (outcome == PatternOutcome::Pattern) {
      out.put(include ? " LIKE " : " NOT LIKE ");
    } else {
      out.put(include ? " = " : " <> ");
    }
    out.put(pattern);
    return ResultOk;
  }

  // An excluded 10 to 20 reads (F < 10 OR F > 20): without parentheses the OR would swallow a
  // neighbouring AND. A lone included range is plain ANDs and needs none.
  const bool bracket =
      range.low != nullptr && range.high != nullptr && (condition.rangeCount > 1 || !include);
  if (range.low != nullptr) {
    if (bracket)
      out.put('(');
    putFieldReference(out, condition);
    out.put(lowerOperator(range.lowInclusive != 0, include));
    out.put(lower);
    if (range.high != nullptr)
      out.put(include ? context.form.andText : context.form.orText);
  }
  if (range.high != nullptr) {
    putFieldReference(out, condition);
    out.put(upperOperator(range.highInclusive != 0, include));
    out.put(upper);
    if (bracket)
      out.put(')');
  }
  return ResultOk;
}

}  // namespace

int32_t writeSelectionText(BuildContext& context, ClauseText& out) noexcept {
  const BuildRequest& request = context.request;
  if (request.conditions == nullptr)
    return ResultOk;
  bool anyCondition = false;
  for (uint16_t c = 0; c < request.conditionCount; ++c) {
    const SelectionCondition* condition = request.conditions[c];
    // Skipped before the separator, so AND stands only between conditions that are written.
    if (condition == nullptr || condition->rangeCount == 0 || !hasAnyBound(*condition))
      continue;
    if (anyCondition)
      out.put(context.form.andText);
    anyCondition = true;
    const bool grouped = condition->rangeCount > 1;
    if (grouped)
      out.put('(');
    bool anyRange = false;
    for (uint16_t r = 0; r < condition->rangeCount; ++r) {
      const SelectionRange& range = condition->ranges[r];
      if (!hasBound(range))
        continue;
      // A value may lie in any included range but must lie outside every excluded one.
      if (anyRange)
        out.put(condition->include != 0 ? context.form.orText : context.form.andText);
      anyRange = true;
      // On failure `out` keeps the earlier text, perhaps with a parenthesis still open.
      int32_t result = writeRange(context, out, *condition, range);
      if (result != ResultOk)
        return result;
    }
    if (grouped)
      out.put(')');
  }
  return ResultOk;
}

}  // namespace xo
