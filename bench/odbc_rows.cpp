// See odbc_rows.h.
#include "odbc_rows.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "rows_checksum.h"

#ifndef XO_NO_ODBC
#include <sql.h>
#include <sqlext.h>
#endif

namespace xo::bench {

namespace {
constexpr int ArraySize = 150;
}  // namespace

#ifdef XO_NO_ODBC
std::string findSqliteOdbcDriver() {
  return "";
}
int64_t readRowsThroughOdbc([[maybe_unused]] const std::string& driver,
                            [[maybe_unused]] const std::string& database, std::string& error,
                            uint64_t& checksum) {
  checksum = 0;
  error = "built without unixODBC";
  return -1;
}
#else
std::string findSqliteOdbcDriver() {
  // A path set in the environment is final: if it does not exist the answer is empty, and the
  // usual places are not tried. Otherwise the first existing candidate wins.
  if (const char* env = std::getenv("XO_SQLITE_ODBC"))
    return std::filesystem::exists(env) ? env : "";
  for (const char* candidate :
       {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
        "/usr/lib/i386-linux-gnu/odbc/libsqlite3odbc.so",
        "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so",
        "/usr/lib64/libsqlite3odbc.so"}) {
    if (std::filesystem::exists(candidate))
      return candidate;
  }
  return "";
}

// Every ODBC call goes through here, so that no return code is dropped.
bool odbcOk(SQLRETURN r, SQLSMALLINT type, SQLHANDLE handle, std::string& error) {
  // SQL_SUCCESS_WITH_INFO also counts as success, and error is then left untouched.
  if (SQL_SUCCEEDED(r))
    return true;
  SQLCHAR state[8] = "", text[512] = "";
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  // Only the first diagnostic record is read. The buffers start as empty strings, so a null handle
  // still gives a well-formed message, just without state or text.
  if (handle != SQL_NULL_HANDLE)
    SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
  error =
      "ODBC " + std::string(reinterpret_cast<char*>(state)) + ": " + reinterpret_cast<char*>(text);
  return false;
}

int64_t readRowsThroughOdbc(const std::string& driver, const std::string& database,
                            std::string& error, uint64_t& checksum) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT st = SQL_NULL_HSTMT;
  // Stays -1 until the fetch loop has ended, so that every earlier break reports failure.
  int64_t rows = -1;
  // Column-wise arrays of 150 rows, as a careful ODBC program reads.
  static SQLINTEGER id[ArraySize], code[ArraySize];
  static SQLCHAR name[ArraySize][31];
  static SQLDOUBLE amount[ArraySize];
  static SQLBIGINT hired[ArraySize];
  // One length or SQL_NULL_DATA mark for each column and row of a block.
  static SQLLEN lengths[5][ArraySize];
  // The statement keeps a pointer to this variable and each SQLFetch writes through it, so it must
  // live as long as the statement is fetched from.
  SQLULEN fetched = 0;
  std::string connect = "DRIVER=" + driver + ";Database=" + database + ";";
  // The loop runs once; it exists so that break can jump to the clean-up below.
  do {
    // The ODBC version must be set before a connection is allocated. A failed allocation is
    // diagnosed on the parent handle, because the new handle does not exist yet.
    if (!odbcOk(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_HANDLE_ENV, env,
                error) ||
        !odbcOk(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                              reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                SQL_HANDLE_ENV, env, error) ||
        !odbcOk(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, error))
      break;
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    if (!odbcOk(SQLDriverConnect(dbc, nullptr,
                                 reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect.c_str())),
                                 SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT),
                SQL_HANDLE_DBC, dbc, error) ||
        !odbcOk(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st), SQL_HANDLE_DBC, dbc, error))
      break;
    // These attributes make one SQLFetch fill up to 150 consecutive elements of each bound array
    // and report how many it filled.
    if (!odbcOk(SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE,
                               reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
                SQL_HANDLE_STMT, st, error) ||
        !odbcOk(SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE,
                               reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(ArraySize)), 0),
                SQL_HANDLE_STMT, st, error) ||
        !odbcOk(SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_HANDLE_STMT, st,
                error))
      break;
    if (!odbcOk(SQLExecDirect(st,
                              reinterpret_cast<SQLCHAR*>(const_cast<char*>(
                                  "SELECT ID, NAME, AMOUNT, HIRED, CODE FROM \"BENCH.ROWS5\"")),
                              SQL_NTS),
                SQL_HANDLE_STMT, st, error))
      break;
    // The date is bound as its stored number: no conversion, which only favours ODBC.
    if (!odbcOk(SQLBindCol(st, 1, SQL_C_SLONG, id, 0, lengths[0]), SQL_HANDLE_STMT, st, error) ||
        !odbcOk(SQLBindCol(st, 2, SQL_C_CHAR, name, 31, lengths[1]), SQL_HANDLE_STMT, st, error) ||
        !odbcOk(SQLBindCol(st, 3, SQL_C_DOUBLE, amount, 0, lengths[2]), SQL_HANDLE_STMT, st,
                error) ||
        !odbcOk(SQLBindCol(st, 4, SQL_C_SBIGINT, hired, 0, lengths[3]), SQL_HANDLE_STMT, st,
                error) ||
        !odbcOk(SQLBindCol(st, 5, SQL_C_SLONG, code, 0, lengths[4]), SQL_HANDLE_STMT, st, error))
      break;
    int64_t total = 0;
    RowsChecksum sum;
    for (;;) {
      SQLRETURN r = SQLFetch(st);
      if (r == SQL_NO_DATA)
        break;
      // A failure in mid-read discards the count so far, so a partial read is not mistaken for a
      // shorter table.
      if (!odbcOk(r, SQL_HANDLE_STMT, st, error)) {
        total = -1;
        break;
      }
      total += static_cast<int64_t>(fetched);
      // Only the first `fetched` slots belong to this block. With 1000 rows the seventh block
      // holds 100, and the slots after them still carry values of the sixth.
      for (SQLULEN r = 0; r < fetched; ++r) {
        // The mark is tested before the value, since a NULL leaves the bound slot unwritten and an
        // older value would enter the checksum. The same holds for the other four columns.
        if (lengths[0][r] == SQL_NULL_DATA)
          sum.null();
        else
          sum.integer(id[r]);
        if (lengths[1][r] == SQL_NULL_DATA)
          sum.null();
        else
          sum.text(reinterpret_cast<const char*>(name[r]),
                   strnlen(reinterpret_cast<const char*>(name[r]), 30));
        // The amount is passed in hundredths: 5.25 goes in as 525.
        if (lengths[2][r] == SQL_NULL_DATA)
          sum.null();
        else
          sum.hundredths(amount[r] * 100.0);
        if (lengths[3][r] == SQL_NULL_DATA)
          sum.null();
        else
          sum.storedDate(hired[r]);
        if (lengths[4][r] == SQL_NULL_DATA)
          sum.null();
        else
          sum.integer(code[r]);
      }
    }
    rows = total;
    checksum = sum.value();
  } while (false);
  // Handles are released from child to parent, as ODBC requires, and the connection is closed
  // before its handle is freed. Those never allocated are still null and are skipped.
  if (st != SQL_NULL_HSTMT)
    SQLFreeHandle(SQL_HANDLE_STMT, st);
  if (dbc != SQL_NULL_HDBC) {
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  }
  if (env != SQL_NULL_HENV)
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  return rows;
}
#endif

}  // namespace xo::bench
