// Reading ROWS5 through unixODBC and the SQLite ODBC driver: bound columns and 150-row array
// fetches. Apart from the driver's benchmarks because the ODBC headers and the Windows
// declarations of the native build cannot meet in one file.
#pragma once

#include <cstdint>
#include <string>

namespace xo::bench {

// The SQLite ODBC driver library ($XO_SQLITE_ODBC or Debian's place), "" when missing.
std::string findSqliteOdbcDriver();
// The rows read, or -1 with the reason in `error`; `checksum` gets the values' RowsChecksum.
int64_t readRowsThroughOdbc(const std::string& driver, const std::string& database,
                            std::string& error, uint64_t& checksum);

}  // namespace xo::bench
