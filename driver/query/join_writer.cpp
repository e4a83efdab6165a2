/*
 * Links between tables as join conditions in Oracle's outer-join notation: "(+)" follows the
 * column of the table whose rows may be missing. The comparison operators come from the
 * string table (texts 400 + join type), so a language module can change them.
 */
#include "interface/resource_text.h"
#include "query/build_context.h"

namespace xo {
namespace {

constexpr uint16_t MaxFieldPairs = 10;
constexpr unsigned JoinOperatorText = 400;
constexpr const char* InvalidLinkMessage = "Invalid link between tables.";

bool isUsable(const TableLink& link) noexcept {
  if (link.fromTable == nullptr || link.toTable == nullptr)
    return false;
  if (link.fieldPairCount > MaxFieldPairs)
    return false;
  const DataFileInfo& from = *link.fromTable;
  const DataFileInfo& to = *link.toTable;
  for (uint16_t i = 0; i < link.fieldPairCount; ++i) {
    if (from.fields == nullptr || link.fromFields[i] >= from.fieldCount)
      return false;
    if (to.fields == nullptr || link.toFields[i] >= to.fieldCount)
      return false;
  }
  return true;
}

void putColumn(ClauseText& out, const DataFileInfo& table, uint16_t field, bool outer) noexcept {
  out.put(textOrEmpty(table.tableName));
  out.put('.');
  out.putQualifiedName(table.fields[field].columnName);
  if (outer)
    out.put("(+)", 3);
}

}  // namespace

int32_t writeJoinText(BuildContext& context, ClauseText& out) noexcept {
  const BuildRequest& request = context.request;
  if (request.links == nullptr)
    return ResultOk;
  bool anyLink = false;
  for (uint16_t l = 0; l < request.linkCount; ++l) {
    TableLink* link = request.links[l];
    // A link without a field pair has nothing to compare: it would leave a dangling AND.
    if (link == nullptr || link->fieldPairCount == 0)
      continue;
    // Dropping a pair would widen the join and reading past the field arrays would crash;
    // such a link is refused.
    if (!isUsable(*link)) {
      copyMessage(context.errorText, InvalidLinkMessage);
      return ResultRejected;
    }
    substituteBlanks(link->fromTable->tableName, context.aliasBlank);
    substituteBlanks(link->toTable->tableName, context.aliasBlank);
    const uint16_t type = link->joinType;
    const bool leftOuter = type == 5 || type == 6;
    const bool rightOuter = type == 4 || type == 6;
    char joinOperator[256];
    loadResourceText(JoinOperatorText + type, joinOperator, sizeof joinOperator);
    if (anyLink)
      out.put(context.form.andText);
    anyLink = true;
    for (uint16_t i = 0; i < link->fieldPairCount; ++i) {
      if (i != 0)
        out.put(context.form.andText);
      putColumn(out, *link->fromTable, link->fromFields[i], leftOuter);
      out.put(joinOperator);
      putColumn(out, *link->toTable, link->toFields[i], rightOuter);
    }
  }
  return ResultOk;
}

}  // namespace xo
