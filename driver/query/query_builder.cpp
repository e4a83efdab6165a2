/*
 * The two-pass build: measure every clause, allocate each text once at its final size, then
 * write. Nothing is allocated or changed for the tables until the counting pass has shown
 * that the request can be written (every literal formats, no text passes its limit).
 */
#include "query/query_builder.h"

#include <cstring>

#include "interface/driver_state.h"
#include "interface/resource_text.h"
#include "query/build_context.h"

namespace xo {
namespace {

// Turns a request into SQL text by driving five clause writers through a table of slots, first to
// count and then to write. BuildQuery checks the request, replaces blanks in aliases, runs both
// passes and hands the finished clauses either to assembleCompact, for one statement line, or to
// assembleDisplay, for separate texts owned by the SQLQuery. The passes share one BuildContext,
// whose writing flag tells the writers which pass is running. The ReadStates left in the tables by
// the writing pass are what requestColumns reads, so it belongs after a successful build.
constexpr unsigned AliasBlankText = 106;
constexpr const char* DisplayFromKeyword = "\r\nFROM\r\n    ";
constexpr const char* DisplayWhereKeyword = "\r\nWHERE\r\n    ";
constexpr const char* DisplayOrderByKeyword = "\r\nORDER BY\r\n    ";
constexpr const char* InvalidTableMessage = "Invalid table in request.";

// The character that stands for a blank in an alias (text 106, "_"). A language module that
// lacks the text must not make it a terminator, which would cut the host's alias short.
char aliasBlankCharacter() noexcept {
  char text[256];
  loadResourceText(AliasBlankText, text, sizeof text);
  return text[0] != '\0' ? text[0] : '_';
}

// An empty override counts as absent here, so it cannot bring in a WHERE or ORDER BY keyword with
// nothing after it.
bool present(const char* text) noexcept {
  return text != nullptr && text[0] != '\0';
}

void putIfPresent(ClauseText& out, const char* text) noexcept {
  if (text != nullptr)
    out.put(text);
}

// Line breaks and other control characters of the host's texts would end the statement's
// one line; the server sees blanks instead.
void flattenControlCharacters(ClauseText& out) noexcept {
  char* text = out.data();
  if (text == nullptr)
    return;
  // Each character is replaced one for one, so the length of the text and its counted size stay
  // valid.
  for (uint32_t i = 0; i < out.size(); ++i) {
    switch (text[i]) {
      case '\r':
      case '\n':
      case '\t':
      case '\v':
      case '\b':
      case '\f':
        text[i] = ' ';
        break;
      default:
        break;
    }
  }
}

// The old pointers are overwritten without being read or released; texts from an earlier build
// have to go through releaseQueryTexts first. The four list fields must become null here because
// allocateDisplayClauses leaves whereText and orderByList untouched when their counts are zero,
// and assembleDisplay then tests and releases them.
void setDisplayKeywords(SQLQuery* query) noexcept {
  query->selectKeyword = duplicateText(driverState().selectPrefixBreak);
  query->selectList = nullptr;
  query->reserved8 = 0;
  query->fromKeyword = duplicateText(DisplayFromKeyword);
  query->fromList = nullptr;
  query->whereKeyword = duplicateText(DisplayWhereKeyword);
  query->whereText = nullptr;
  query->orderByKeyword = duplicateText(DisplayOrderByKeyword);
  query->orderByList = nullptr;
}

// The SQLQuery record is packed: its pointers are read and written by value, never bound
// to a reference.
#define XO_RELEASE_QUERY_TEXT(query, field) \
  do {                                      \
    release((query)->field);                \
    (query)->field = nullptr;               \
  } while (false)

// Putting the texts back into the counting state serves both as the start of a build and as the
// cleanup after a failed one.
void releaseClauses(BuiltQuery& built) noexcept {
  built.selectList.startCounting();
  built.fromList.startCounting();
  built.joinText.startCounting();
  built.selectionText.startCounting();
  built.sortList.startCounting();
  built.statement.startCounting();
}

// The keyword texts are not released here: after a failed display build they stay in the record
// until releaseQueryTexts.
void releaseDisplayClauses(SQLQuery* query) noexcept {
  XO_RELEASE_QUERY_TEXT(query, selectList);
  XO_RELEASE_QUERY_TEXT(query, fromList);
  XO_RELEASE_QUERY_TEXT(query, whereText);
  XO_RELEASE_QUERY_TEXT(query, orderByList);
}

char* allocateText(uint32_t count) noexcept {
  // The extra byte holds the terminator, so callers pass plain character counts.
  char* text = static_cast<char*>(allocate(static_cast<std::size_t>(count) + 1));
  if (text != nullptr)
    text[0] = '\0';
  return text;
}

// Display texts: room for the counted clause texts; whereText and orderByList only when
// there is something to put in them.
// Counts in writer order: select list, FROM list, join text, selection text, sort list.
bool allocateDisplayClauses(SQLQuery* query, const uint32_t* counts) noexcept {
  // These two are allocated even for a count of zero, because assembleDisplay copies into them
  // without a test.
  query->selectList = allocateText(counts[0]);
  query->fromList = allocateText(counts[1]);
  bool ok = query->selectList != nullptr && query->fromList != nullptr;
  if (counts[2] != 0 || counts[3] != 0) {
    // Room for the separator is added even if only one part is present. With a join text of 40 and
    // a selection text of 25 the block takes 65 characters plus the separator, and allocateText
    // adds the terminator.
    query->whereText = allocateText(counts[2] + counts[3] +
                                    static_cast<uint32_t>(std::strlen(DisplayTexts.andText)));
    ok = ok && query->whereText != nullptr;
  }
  if (counts[4] != 0) {
    query->orderByList = allocateText(counts[4]);
    ok = ok && query->orderByList != nullptr;
  }
  // After a partial failure none of the four lists stays allocated, so the caller has only the
  // BuiltQuery clauses left to release.
  if (!ok)
    releaseDisplayClauses(query);
  return ok;
}

void assembleDisplay(SQLQuery* query, const BuiltQuery& built) noexcept {
  std::strcpy(query->selectList, built.selectList.text());
  std::strcpy(query->fromList, built.fromList.text());
  const char* join = built.joinText.text();
  const char* selection = built.selectionText.text();
  // The texts were trimmed after they were counted, so a block may exist although both parts are
  // now empty. It is released then, and the host finds null instead of an empty condition.
  if (query->whereText != nullptr && (join[0] != '\0' || selection[0] != '\0')) {
    std::strcpy(query->whereText, join);
    if (join[0] != '\0' && selection[0] != '\0')
      std::strcat(query->whereText, DisplayTexts.andText);
    std::strcat(query->whereText, selection);
  } else {
    XO_RELEASE_QUERY_TEXT(query, whereText);
  }
  if (query->orderByList != nullptr && built.sortList.size() != 0) {
    std::strcpy(query->orderByList, built.sortList.text());
  } else {
    XO_RELEASE_QUERY_TEXT(query, orderByList);
  }
}

// The writers and requestColumns dereference these pointers without testing them, so this check
// has to come first. A request with no tables passes, even with a null array.
bool validTables(const BuildRequest& request) noexcept {
  if (request.tableCount != 0 && request.tables == nullptr)
    return false;
  for (uint16_t i = 0; i < request.tableCount; ++i) {
    const BuildTable& table = request.tables[i];
    if (table.name == nullptr || table.info == nullptr || table.isFirstTable == nullptr ||
        table.isLastTable == nullptr || table.readState == nullptr) {
      return false;
    }
  }
  return true;
}

bool holdsDoubleQuote(const char* text) noexcept {
  return text != nullptr && std::strchr(text, '"') != nullptr;
}

// Names are written between double quotes, and no quoted identifier can hold one: a name
// with a double quote would end its quotes early and let the rest of it read as SQL.
bool namesQuotable(const BuildRequest& request) noexcept {
  auto fieldsQuotable = [](const DataFileInfo* info) noexcept {
    // A null description holds no name to check and passes; a table name with a double quote
    // fails. Both cases leave through this one return.
    if (info == nullptr || holdsDoubleQuote(info->tableName))
      return info == nullptr;
    for (uint16_t f = 0; info->fields != nullptr && f < info->fieldCount; ++f) {
      if (holdsDoubleQuote(info->fields[f].columnName))
        return false;
    }
    return true;
  };
  for (uint16_t i = 0; i < request.tableCount; ++i) {
    if (holdsDoubleQuote(request.tables[i].name) || !fieldsQuotable(request.tables[i].info))
      return false;
  }
  for (uint16_t c = 0; request.conditions != nullptr && c < request.conditionCount; ++c) {
    const SelectionCondition* condition = request.conditions[c];
    if (condition != nullptr && holdsDoubleQuote(condition->fieldName))
      return false;
  }
  for (uint16_t l = 0; request.links != nullptr && l < request.linkCount; ++l) {
    const TableLink* link = request.links[l];
    if (link != nullptr && (!fieldsQuotable(link->fromTable) || !fieldsQuotable(link->toTable)))
      return false;
  }
  const SortList* sort = request.sortList;
  for (uint16_t e = 0; sort != nullptr && sort->sortEntries != nullptr && e < sort->sortCount;
       ++e) {
    if (holdsDoubleQuote(sort->sortEntries[e].sortField))
      return false;
  }
  return true;
}

using Writer = int32_t (*)(BuildContext&, ClauseText&) noexcept;

// The member pointer names a text within a BuiltQuery without being tied to one object, so the
// same constant table serves both passes of every build.
struct ClauseSlot {
  Writer writer;
  ClauseText BuiltQuery::*text;
};

constexpr std::size_t ClauseCount = 5;
using ClauseCounts = uint32_t[ClauseCount];

// The order is fixed by allocateDisplayClauses, which reads the counts by index: 0 select list, 1
// FROM list, 2 join, 3 selection, 4 sort list. Moving an entry would size the display texts from
// the wrong clause.
constexpr ClauseSlot Clauses[ClauseCount] = {
    {writeSelectList, &BuiltQuery::selectList}, {writeFromList, &BuiltQuery::fromList},
    {writeJoinText, &BuiltQuery::joinText},     {writeSelectionText, &BuiltQuery::selectionText},
    {writeSortList, &BuiltQuery::sortList},
};

}  // namespace

void assembleCompact(ClauseText& out, const StatementPieces* pieces,
                     const ClauseOverrides* overrides) noexcept {
  static const ClauseOverrides none{};
  const ClauseOverrides& o = overrides != nullptr ? *overrides : none;
  const char* selectKeyword = driverState().selectPrefix;
  if (pieces == nullptr) {
    // The omit flags are not consulted here, so the count is an upper bound. A statement without a
    // sort order still has the 10 characters of " ORDER BY " counted; the writing call may come
    // out shorter. The clause texts are not included, and the caller adds their sizes.
    for (const char* fixed : {selectKeyword, " FROM ", " WHERE ", " AND ", " ORDER BY ", " ASC"})
      out.put(fixed);
    for (const char* text :
         {o.fromBefore, o.fromAfter, o.whereBefore, o.whereAfter, o.orderByBefore, o.orderByAfter})
      putIfPresent(out, text);
    return;
  }

  out.put(selectKeyword);
  out.put(pieces->selectList);
  out.put(" FROM ");
  putIfPresent(out, o.fromBefore);
  if (o.omitFromList == 0)
    out.put(pieces->fromList);
  putIfPresent(out, o.fromAfter);

  // joinText and selectionText must be strings, empty if there is no such part; only sortList may
  // be null.
  const bool join = pieces->joinText[0] != '\0';
  const bool selection = pieces->selectionText[0] != '\0';
  const bool generatedWhere = o.omitWhere == 0 && (join || selection);
  // A host text alone is enough to bring in the keyword, even when omitWhere drops the generated
  // conditions. No AND is put between the host's texts and the generated part, so those texts have
  // to carry their own connectives.
  if (present(o.whereBefore) || present(o.whereAfter) || generatedWhere) {
    out.put(" WHERE ");
    putIfPresent(out, o.whereBefore);
    if (generatedWhere) {
      out.put(pieces->joinText);
      if (join && selection)
        out.put(" AND ");
      out.put(pieces->selectionText);
    }
    putIfPresent(out, o.whereAfter);
  }

  if (pieces->sortList != nullptr) {
    const bool generatedOrder = o.omitOrderBy == 0 && pieces->sortList[0] != '\0';
    if (present(o.orderByBefore) || present(o.orderByAfter) || generatedOrder) {
      out.put(" ORDER BY ");
      putIfPresent(out, o.orderByBefore);
      if (o.omitOrderBy == 0)
        out.put(pieces->sortList);
      putIfPresent(out, o.orderByAfter);
    }
  }
  // Done last so that the host's overrides are covered along with the generated clauses.
  flattenControlCharacters(out);
}

int32_t BuildQuery(const BuildRequest& request, BuiltQuery& built, SQLQuery* query,
                   char* errorText) noexcept {
  if (!validTables(request) || (request.display && query == nullptr)) {
    copyMessage(errorText, InvalidTableMessage);
    return ResultRejected;
  }
  if (!namesQuotable(request))
    return ResultFailed;
  // The keywords are set only after the checks, so a request refused by them leaves the record as
  // it was.
  if (request.display)
    setDisplayKeywords(query);

  const char aliasBlank = aliasBlankCharacter();
  // The description is changed in place, before counting, because the select and FROM writers put
  // tableName as it stands. With "_" as the substitute, "ORDER ITEMS" becomes "ORDER_ITEMS".
  for (uint16_t i = 0; i < request.tableCount; ++i)
    substituteBlanks(request.tables[i].info->tableName, aliasBlank);
  if (request.conditions != nullptr) {
    for (uint16_t c = 0; c < request.conditionCount; ++c) {
      if (request.conditions[c] != nullptr)
        substituteBlanks(request.conditions[c]->tableAlias, aliasBlank);
    }
  }

  BuildContext context{
      request, request.display ? DisplayTexts : CompactTexts, aliasBlank, false, false, errorText};

  // Counting pass.
  releaseClauses(built);
  for (const ClauseSlot& clause : Clauses) {
    ClauseText& text = built.*clause.text;
    // With writing still false, the select list writer only measures and leaves the tables' flags
    // and ReadStates alone.
    int32_t result = clause.writer(context, text);
    if (result != ResultOk)
      return result;
    if (text.tooLong())
      return ResultNoMemory;
  }
  ClauseText fixedTexts;
  if (!request.display) {
    assembleCompact(fixedTexts, nullptr, request.overrides);
    if (fixedTexts.tooLong())
      return ResultNoMemory;
  }

  // One allocation per text, at its counted size.
  ClauseCounts counts{};
  // In display form fixedTexts was never filled and adds nothing; the sum is then not used.
  uint32_t statementCount = fixedTexts.size();
  for (std::size_t i = 0; i < ClauseCount; ++i) {
    counts[i] = (built.*Clauses[i].text).size();
    statementCount += counts[i];
  }
  bool allocated = true;
  for (std::size_t i = 0; i < ClauseCount; ++i)
    allocated = (built.*Clauses[i].text).startWriting(counts[i]) && allocated;
  if (!request.display) {
    allocated = allocated && built.statement.startWriting(statementCount);
  } else {
    allocated = allocated && allocateDisplayClauses(query, counts);
  }
  if (!allocated) {
    releaseClauses(built);
    return ResultNoMemory;
  }

  // Writing pass: the same writers with the same request.
  context.writing = true;
  for (const ClauseSlot& clause : Clauses) {
    ClauseText& text = built.*clause.text;
    int32_t result = clause.writer(context, text);
    // A text that outgrows its counted size means the two passes disagreed, and the build fails
    // instead of returning it.
    if (result == ResultOk && text.hasOverflowed())
      result = ResultNoMemory;
    if (result != ResultOk) {
      releaseClauses(built);
      if (request.display)
        releaseDisplayClauses(query);
      return result;
    }
  }
  built.selectsMemo = context.selectsMemo;

  // Trimming must precede assembly, which decides on WHERE, AND and ORDER BY by whether these
  // texts are empty. It only shortens them, so the counted sizes still suffice.
  built.joinText.trimTrailingBlanks();
  built.selectionText.trimTrailingBlanks();
  built.sortList.trimTrailingBlanks();
  if (request.display) {
    assembleDisplay(query, built);
  } else {
    const StatementPieces pieces{built.selectList.text(), built.fromList.text(),
                                 built.joinText.text(), built.selectionText.text(),
                                 built.sortList.text()};
    assembleCompact(built.statement, &pieces, request.overrides);
    if (built.statement.hasOverflowed()) {
      releaseClauses(built);
      return ResultNoMemory;
    }
  }
  return ResultOk;
}

// Positions run on across tables. If the first of two tables has 3 record fields and the last has
// 2 record fields and 1 extra field, the requests carry positions 1 to 3, then 4 and 5, then 6.
// Record fields precede extra fields, as in the select list.
void requestColumns(const BuildRequest& request, ColumnRequests& columns) noexcept {
  for (uint16_t i = 0; i < request.tableCount; ++i) {
    const ReadState* state = *request.tables[i].readState;
    if (state == nullptr)
      continue;
    for (uint16_t k = 0; k < state->fieldMapCount; ++k) {
      const FieldMapEntry& e = state->fieldMap[k];
      columns.addColumn(e.column, e.width, e.hostType, e.oracleType);
    }
    for (uint16_t m = 0; m < state->extraMapCount; ++m) {
      const FieldMapEntry& e = state->extraMap[m];
      columns.addColumn(e.column, e.width, e.hostType, e.oracleType);
    }
  }
}

// Each pointer is set to null after its release, so the record can be filled again. A null record
// is accepted.
void releaseQueryTexts(SQLQuery* query) noexcept {
  if (query == nullptr)
    return;
  XO_RELEASE_QUERY_TEXT(query, selectKeyword);
  XO_RELEASE_QUERY_TEXT(query, selectList);
  XO_RELEASE_QUERY_TEXT(query, fromKeyword);
  XO_RELEASE_QUERY_TEXT(query, fromList);
  XO_RELEASE_QUERY_TEXT(query, whereKeyword);
  XO_RELEASE_QUERY_TEXT(query, whereText);
  XO_RELEASE_QUERY_TEXT(query, orderByKeyword);
  XO_RELEASE_QUERY_TEXT(query, orderByList);
}

}  // namespace xo
