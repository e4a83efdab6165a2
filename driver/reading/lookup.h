/*
 * Linked-record lookups: the statement a table built in deferred mode keeps is narrowed to
 * one key value and run on the session's cursor; the matching records are then read like the
 * rows of a query.
 */
#ifndef XO_DRIVER_READING_LOOKUP_H
#define XO_DRIVER_READING_LOOKUP_H

#include <cstdint>

#include "interface/allocator.h"

struct DataFileHandle;
struct OraSession;

namespace xo {

// Whether a key value of Oracle type `valueType` may be looked up in a key field of host
// type `fieldType`.
bool keyTypeFits(uint16_t fieldType, uint16_t valueType) noexcept;

// The lookup statement: `stored` with the condition `keyColumn` = `literal` added to its
// WHERE part (" AND ") or as a new one (" WHERE "), placed before a trailing ORDER BY part
// so that the sort order is kept. Only the statement's own keywords count: text inside
// quotes or parentheses (literals, quoted names, sub-queries of the host's clauses) is
// passed over. False when memory runs out.
bool BuildLookupStatement(const char* stored, const char* keyColumn, const char* literal,
                          UniqueBlock<char>& statement) noexcept;

// Narrows the handle's stored statement to the key and runs it on the session's cursor.
// ResultOk; ResultError (the message written when the server was involved, or a key that
// does not fit the key field); ResultNoMemory (also when the cursor's bindings could not be
// made).
int32_t startLookup(OraSession* session, DataFileHandle& handle, const void* keyValue,
                    uint16_t valueType, char* errorText) noexcept;

}  // namespace xo

#endif
