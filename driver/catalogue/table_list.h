/*
 * The table-name list: what the logged-on user may report on (tables, views, synonyms,
 * stand-alone procedures and the procedures of package headers), read from the
 * catalogue with one statement filtered by the host's FetchOptions, and handed to the host
 * as formatted names with their kinds.
 */
#ifndef XO_DRIVER_CATALOGUE_TABLE_LIST_H
#define XO_DRIVER_CATALOGUE_TABLE_LIST_H

#include <cstddef>
#include <cstdint>

struct FetchOptions;

struct OraSession;
struct FetchOptions;

namespace xo {

// Which statement the clauses are added to.
enum class CatalogueStatement { Listing, Count };

// Builds the listing or count statement for `options` into buffer (size bytes). Patterns
// are written as SQL string literals with their quotes doubled. False when the statement
// does not fit (it always does for the record's 128-character patterns in 1024 bytes).
bool buildCatalogueStatement(CatalogueStatement which, const FetchOptions& options,
                             bool proceduresAvailable, char* buffer, std::size_t size) noexcept;

// The buffer size the statements are built in.
constexpr std::size_t CatalogueStatementSize = 1024;

// SQLFetchTableNameListVer19 without its wait cursor and guard: the options dialog, the count
// and its warning, the listing and the package scan.
int32_t fetchTableNames(OraSession* session, char** names, int16_t* kinds, uint16_t capacity,
                        uint32_t* count, FetchOptions* options, char* errorText) noexcept;

}  // namespace xo

#endif
