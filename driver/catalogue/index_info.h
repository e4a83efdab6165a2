/*
 * The indexes offered for an opened object. The driver does not read the server's index
 * definitions: every field that can be compared as a key (every field but a memo) is offered
 * as a single-field index, in field order, so entry k does not in general describe field k.
 * A stored procedure's result offers none.
 */
#ifndef XO_DRIVER_CATALOGUE_INDEX_INFO_H
#define XO_DRIVER_CATALOGUE_INDEX_INFO_H

#include <cstdint>

#include "interface/driver_api.h"

namespace xo {

// Builds the index record for an object of `kind` described by `info` and stores it through
// `indexInfo` before the first entry is added. ResultOk, or ResultNoMemory: with a null
// record when the record itself could not be allocated, else with the entries appended so
// far (the host releases it as usual).
int32_t buildIndexInfo(int16_t kind, const DataFileInfo* info,
                       DataFileIndexInfo** indexInfo) noexcept;

// Releases the entries' key arrays, the entries and the record; null is allowed.
void releaseIndexInfo(DataFileIndexInfo* indexInfo) noexcept;

}  // namespace xo

#endif
