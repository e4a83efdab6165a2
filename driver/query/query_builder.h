/*
 * The SQL text builder: the host's tables with their chosen fields, links, selection
 * conditions and sort order become one Oracle SELECT, in the compact form that is run or kept
 * for lookups, or in the display form the host shows (the SQLQuery texts).
 *
 * Every clause is built by a writer that runs twice: once to measure, once to write into a
 * text allocated at the measured size. The writing pass of the select list also gives every
 * table its ReadState.
 */
#ifndef XO_DRIVER_QUERY_QUERY_BUILDER_H
#define XO_DRIVER_QUERY_QUERY_BUILDER_H

#include <cstdint>

#include "interface/driver_api.h"
#include "query/clause_text.h"
#include "handle/read_state.h"

namespace xo {

// What the builder needs of one opened table (its DataFileHandle and description).
struct BuildTable {
  const char* name = nullptr;       // the handle's name, owner.object
  DataFileInfo* info = nullptr;     // the host's description with its field choices
  int16_t* isFirstTable = nullptr;  // the handle's flags, set by the writing pass
  int16_t* isLastTable = nullptr;
  ReadState** readState = nullptr;  // the handle's slot; a new state replaces the old one
};

struct BuildRequest {
  BuildTable* tables = nullptr;
  uint16_t tableCount = 0;
  SelectionCondition** conditions = nullptr;  // null elements are skipped
  uint16_t conditionCount = 0;
  TableLink** links = nullptr;  // null elements are skipped
  uint16_t linkCount = 0;
  const SortList* sortList = nullptr;          // null: no ORDER BY
  const ClauseOverrides* overrides = nullptr;  // compact form only; null: none
  bool display = false;                        // build the display form into the SQLQuery
  bool withMemoStores = false;                 // run and deferred modes: a store per memo field
};

// The texts of one build, kept until the call that made them returns.
struct BuiltQuery {
  ClauseText selectList;
  ClauseText fromList;
  ClauseText joinText;
  ClauseText selectionText;
  ClauseText sortList;
  ClauseText statement;      // compact form only
  bool selectsMemo = false;  // some selected column is a MemoField
};

// The host's column requests of the select list, in select-list order.
class ColumnRequests {
 public:
  virtual void addColumn(uint16_t position, uint16_t width, uint16_t hostType,
                         uint16_t oracleType) noexcept = 0;

 protected:
  ~ColumnRequests() = default;
};

// Builds the statement (compact form) or fills `query` (display form; its keyword texts are
// set first, every text is allocated for the host). Results: 0; 2 out of memory or a text
// past the 16-bit length limit; 7 a selection value that cannot be written as a literal;
// 9 a link the tables cannot carry (errorText says so).
int32_t BuildQuery(const BuildRequest& request, BuiltQuery& built, SQLQuery* query,
                   char* errorText) noexcept;

// Queues the column requests of the ReadStates the last BuildQuery gave the tables.
void requestColumns(const BuildRequest& request, ColumnRequests& columns) noexcept;

// The compact statement from its clause texts and the host's overrides. With `pieces` null
// only the fixed texts and the overrides are counted (the counting call).
struct StatementPieces {
  const char* selectList;
  const char* fromList;
  const char* joinText;
  const char* selectionText;
  const char* sortList;  // null: no ORDER BY part at all (the count statement)
};
void assembleCompact(ClauseText& out, const StatementPieces* pieces,
                     const ClauseOverrides* overrides) noexcept;

// Releases the display texts of an SQLQuery and sets them to null.
void releaseQueryTexts(SQLQuery* query) noexcept;

}  // namespace xo

#endif
