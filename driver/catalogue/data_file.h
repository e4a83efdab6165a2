/*
 * Opening a data file: a handle for a listed name and kind on the session's cursor. Opening
 * does not touch the server.
 */
#ifndef XO_DRIVER_CATALOGUE_DATA_FILE_H
#define XO_DRIVER_CATALOGUE_DATA_FILE_H

#include <cstdint>

struct DataFileHandle;
struct OraSession;

namespace xo {

// A new handle through `out` for the listed `name` of `kind`. ResultOk, or the export's code
// (ResultError without a session or name, ResultNoMemory).
int32_t openDataFile(OraSession* session, const char* name, int16_t kind,
                     DataFileHandle** out) noexcept;

}  // namespace xo

#endif
