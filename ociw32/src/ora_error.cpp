// Oracle's message texts (version 7 wording) for every code the stand-in returns.
#include "ora_error.h"

#include <cstdio>
#include <cstring>

#include "../sql/frontend.h"

namespace ociw32 {
namespace {

struct MessageEntry {
  int32_t code;
  const char* text;
};

// Sorted by code; looked up by binary search.
constexpr MessageEntry kMessages[] = {
    {0, "normal, successful completion"},
    {1, "unique constraint violated"},
    {54, "resource busy and acquire with NOWAIT specified"},
    {372, "file cannot be modified at this time"},
    {600, "internal error code"},
    {900, "invalid SQL statement"},
    {901, "invalid CREATE command"},
    {902, "invalid datatype"},
    {903, "invalid table name"},
    {904, "invalid column name"},
    {905, "missing keyword"},
    {906, "missing left parenthesis"},
    {907, "missing right parenthesis"},
    {908, "missing NULL keyword"},
    {909, "invalid number of arguments"},
    {910, "specified length too long for its datatype"},
    {911, "invalid character"},
    {913, "too many values"},
    {917, "missing comma"},
    {918, "column ambiguously defined"},
    {920, "invalid relational operator"},
    {921, "unexpected end of SQL command"},
    {922, "missing or invalid option"},
    {923, "FROM keyword not found where expected"},
    {924, "missing BY keyword"},
    {925, "missing INTO keyword"},
    {926, "missing VALUES keyword"},
    {927, "missing equal sign"},
    {928, "missing SELECT keyword"},
    {929, "missing period"},
    {931, "missing identifier"},
    {932, "inconsistent datatypes"},
    {933, "SQL command not properly ended"},
    {934, "group function is not allowed here"},
    {935, "group function is nested too deeply"},
    {936, "missing expression"},
    {937, "not a single-group group function"},
    {938, "not enough arguments for function"},
    {939, "too many arguments for function"},
    {942, "table or view does not exist"},
    {947, "not enough values"},
    {950, "invalid DROP option"},
    {955, "name is already used by an existing object"},
    {957, "duplicate column name"},
    {960, "ambiguous column naming in select list"},
    {972, "identifier is too long"},
    {979, "not a GROUP BY expression"},
    {980, "synonym translation is no longer valid"},
    {984, "column not allowed here"},
    {997, "illegal use of LONG datatype"},
    {998, "must name this expression with a column alias"},
    {1000, "maximum open cursors exceeded"},
    {1001, "invalid cursor"},
    {1002, "fetch out of sequence"},
    {1003, "no statement parsed"},
    {1005, "null password given; logon denied"},
    {1007, "variable not in select list"},
    {1008, "not all variables bound"},
    {1009, "missing mandatory parameter"},
    {1010, "invalid OCI operation"},
    {1012, "not logged on"},
    {1013, "user requested cancel of current operation"},
    {1017, "invalid username/password; logon denied"},
    {1019, "unable to allocate memory in the user side"},
    {1023, "Cursor context not found (Invalid cursor number)"},
    {1026, "multiple buffers of size > 2000 in the bind list"},
    {1027, "bind variables not allowed for data definition operations"},
    {1031, "insufficient privileges"},
    {1034, "ORACLE not available"},
    {1036, "illegal variable name/number"},
    {1119, "error in creating database file"},
    {1400, "mandatory (NOT NULL) column is missing or NULL during insert"},
    {1401, "inserted value too large for column"},
    {1403, "no data found"},
    {1405, "fetched column value is NULL"},
    {1406, "fetched column value was truncated"},
    {1407, "cannot update mandatory (NOT NULL) column to NULL"},
    {1410, "invalid ROWID"},
    {1416, "two tables cannot be outer-joined to each other"},
    {1417, "a table may be outer joined to at most one other table"},
    {1422, "exact fetch returns more than requested number of rows"},
    {1427, "single-row subquery returns more than one row"},
    {1434, "private synonym to be dropped does not exist"},
    {1438, "value larger than specified precision allows for this column"},
    {1455, "converting column overflows integer datatype"},
    {1458, "invalid length inside variable character string"},
    {1468, "a predicate may reference only one outer-joined table"},
    {1476, "divisor is equal to zero"},
    {1480, "trailing null missing from STR bind value"},
    {1653, "unable to extend table"},
    {1722, "invalid number"},
    {1730, "invalid number of column names specified"},
    {1756, "quoted string not properly terminated"},
    {1785, "ORDER BY item must be the number of a SELECT-list expression"},
    {1789, "query block has incorrect number of result columns"},
    {1790, "expression must have same datatype as corresponding expression"},
    {1821, "date format not recognized"},
    {1830, "date format picture ends before converting entire input string"},
    {1839, "date not valid for month specified"},
    {1840, "input value not long enough for date format"},
    {1841, "(full) year must be between -4713 and +9999, and not be 0"},
    {1843, "not a valid month"},
    {1847, "day of month must be between 1 and last day of month"},
    {1849, "hour must be between 1 and 12"},
    {1850, "hour must be between 0 and 23"},
    {1851, "minute must be between 0 and 59"},
    {1852, "seconds must be between 0 and 59"},
    {1855, "AM/A.M. or PM/P.M. required"},
    {1858, "a non-numeric character was found where a numeric was expected"},
    {1861, "literal does not match format string"},
    {1917, "user or role does not exist"},
    {1918, "user does not exist"},
    {1920, "user name conflicts with another user or role name"},
    {1922, "CASCADE must be specified to drop this user"},
    {1935, "missing user or role name"},
    {2224, "EXECUTE privilege not allowed for tables"},
    {2225, "only EXECUTE and DEBUG privileges are valid for procedures"},
    {2248, "invalid option for ALTER SESSION"},
    {3001, "unimplemented feature"},
    {3113, "end-of-file on communication channel"},
    {3114, "not connected to ORACLE"},
    {3115, "unsupported network datatype or representation"},
    {4043, "object does not exist"},
    {4063, "stored procedure has errors"},
    {6502, "PL/SQL: numeric or value error"},
    {6508, "PL/SQL: could not find program unit being called"},
    {6511, "PL/SQL: cursor already open"},
    {6550, "line 1, column 7: PLS-00306: wrong number or types of arguments in call"},
    {6553, "PLS-00201: identifier must be declared"},
    {6564, "object does not exist"},
    {12154, "TNS:could not resolve service name"},
    {20000, "argument arrays are too small for the procedure's arguments"},
};

const char* findText(int32_t code) {
  size_t lo = 0, hi = sizeof(kMessages) / sizeof(kMessages[0]);
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kMessages[mid].code == code) return kMessages[mid].text;
    if (kMessages[mid].code < code) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

std::string prefix(int32_t code) {
  char head[24];
  std::snprintf(head, sizeof head, "ORA-%05d: ", static_cast<int>(code < 0 ? -code : code));
  return head;
}

}  // namespace

std::string standardMessage(int32_t code) {
  const char* text = findText(code < 0 ? -code : code);
  if (text != nullptr) return prefix(code) + text;
  // The front end knows the texts of the SQL errors it gives.
  sql::SqlError fromFrontEnd = sql::makeError(code < 0 ? -code : code);
  if (fromFrontEnd.text.find("not found;") == std::string::npos) return fromFrontEnd.text;
  char buf[96];
  std::snprintf(buf, sizeof buf, "Message %d not found;  product=RDBMS; facility=ORA",
                static_cast<int>(code < 0 ? -code : code));
  return prefix(code) + buf;
}

OraError errorWithDetail(int32_t code, const std::string& detail) {
  std::string text;
  switch (code) {
    case kObjectNotFound:
    case 6564:
      text = prefix(code) + "object " + detail + " does not exist";
      break;
    case kUserNotFound:
      text = prefix(code) + "user '" + detail + "' does not exist";
      break;
    case kUserConflict:
      text = prefix(code) + "user name '" + detail + "' conflicts with another user or role name";
      break;
    default:
      text = standardMessage(code);
      if (!detail.empty()) text += " (" + detail + ")";
      break;
  }
  return OraError(code, std::move(text));
}

std::string messageOf(const OraError& error) {
  return error.text.empty() ? standardMessage(error.code) : error.text;
}

size_t copyMessage(const std::string& message, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  size_t n = message.size() < size - 1 ? message.size() : size - 1;
  std::memcpy(buffer, message.data(), n);
  buffer[n] = '\0';
  return n;
}

}  // namespace ociw32
