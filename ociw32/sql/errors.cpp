// Oracle's message texts (version 7 wording): the one table behind the front end's errors and
// the runtime's oerhms.
#include <cstdio>
#include <cstring>

#include "frontend.h"

namespace ociw32::sql {
namespace {

// Maps Oracle error codes to message texts and builds or reads back the "ORA-nnnnn: " form.
// makeError is the way to raise an error: it chooses a text, preferring a detail form when the
// caller supplies a detail, and fills in the "%s". standardText gives the plain table text for a
// code, or a "not found" sentence when the table has none. errorFromMessage goes the other way and
// recovers code and text from a message that carries an ORA- number. The tables are constant, so
// the functions share no changing state.
struct Message {
  // In kMessages the codes must rise strictly from entry to entry. A new entry put in the wrong
  // place can make messageText miss it, or miss its neighbours, with no error at build time.
  int32_t code;
  // Holds the wording without the "ORA-nnnnn: " head, which prefix adds. A "%s" marks where
  // makeError puts the caller's detail; the text is not used as a printf format.
  const char* text;
};

// Sorted by code; looked up by binary search.
constexpr Message kMessages[] = {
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
    {940, "invalid ALTER command"},
    {942, "table or view does not exist"},
    {947, "not enough values"},
    {950, "invalid DROP option"},
    {953, "invalid index name"},
    {955, "name is already used by an existing object"},
    {957, "duplicate column name"},
    {960, "ambiguous column naming in select list"},
    {964, "table name not in FROM list"},
    {969, "missing ON keyword"},
    {972, "identifier is too long"},
    {975, "date + date not allowed"},
    {976, "LEVEL, PRIOR, or ROWNUM not allowed here"},
    {978, "nested group function without GROUP BY"},
    {979, "not a GROUP BY expression"},
    {980, "synonym translation is no longer valid"},
    {984, "column not allowed here"},
    {990, "missing or invalid privilege"},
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
    {1045, "user %s lacks CREATE SESSION privilege; logon denied"},
    {1119, "error in creating database file"},
    {1400, "mandatory (NOT NULL) column is missing or NULL during insert"},
    {1401, "inserted value too large for column"},
    {1403, "no data found"},
    {1405, "fetched column value is NULL"},
    {1406, "fetched column value was truncated"},
    {1407, "cannot update mandatory (NOT NULL) column to NULL"},
    {1408, "such column list already indexed"},
    {1410, "invalid ROWID"},
    {1416, "two tables cannot be outer-joined to each other"},
    {1417, "a table may be outer joined to at most one other table"},
    {1418, "specified index does not exist"},
    {1422, "exact fetch returns more than requested number of rows"},
    {1424, "missing or illegal character following the escape character"},
    {1425, "escape character must be character string of length 1"},
    {1426, "numeric overflow"},
    {1427, "single-row subquery returns more than one row"},
    {1428, "argument is out of range"},
    {1430, "column being added already exists in table"},
    {1432, "public synonym to be dropped does not exist"},
    {1434, "private synonym to be dropped does not exist"},
    {1436, "CONNECT BY loop in user data"},
    {1437, "cannot have join with CONNECT BY"},
    {1438, "value larger than specified precision allows for this column"},
    {1439, "column to be modified must be empty to change datatype"},
    {1440, "column to be modified must be empty to decrease precision or scale"},
    {1441, "column to be modified must be empty to decrease column length"},
    {1442, "column to be modified to NOT NULL is already NOT NULL"},
    {1451, "column to be modified to NULL cannot be modified to NULL"},
    {1452, "cannot CREATE UNIQUE INDEX; duplicate keys found"},
    {1455, "converting column overflows integer datatype"},
    {1458, "invalid length inside variable character string"},
    {1465, "invalid hex number"},
    {1468, "a predicate may reference only one outer-joined table"},
    {1473, "cannot have subqueries in CONNECT BY clause"},
    {1476, "divisor is equal to zero"},
    {1480, "trailing null missing from STR bind value"},
    {1481, "invalid number format model"},
    {1653, "unable to extend table"},
    {1719, "outer join operator (+) not allowed in operand of OR or IN"},
    {1722, "invalid number"},
    {1727, "numeric precision specifier is out of range (1 to 38)"},
    {1728, "numeric scale specifier is out of range (-84 to 127)"},
    {1730, "invalid number of column names specified"},
    {1732, "data manipulation operation not legal on this view"},
    {1740, "missing double quote in identifier"},
    {1741, "illegal zero-length identifier"},
    {1756, "quoted string not properly terminated"},
    {1780, "string literal required"},
    {1785, "ORDER BY item must be the number of a SELECT-list expression"},
    {1788, "CONNECT BY clause required in this query block"},
    {1789, "query block has incorrect number of result columns"},
    {1790, "expression must have same datatype as corresponding expression"},
    {1791, "not a SELECTed expression"},
    {1810, "format code appears twice"},
    {1812, "year may only be specified once"},
    {1813, "hour may only be specified once"},
    {1816, "month may only be specified once"},
    {1817, "day of week may only be specified once"},
    {1820, "format code cannot appear in date input format"},
    {1821, "date format not recognized"},
    {1830, "date format picture ends before converting entire input string"},
    {1839, "date not valid for month specified"},
    {1840, "input value not long enough for date format"},
    {1841, "(full) year must be between -4713 and +9999, and not be 0"},
    {1843, "not a valid month"},
    {1846, "not a valid day of the week"},
    {1847, "day of month must be between 1 and last day of month"},
    {1848, "day of year must be between 1 and 365 (366 for leap year)"},
    {1849, "hour must be between 1 and 12"},
    {1850, "hour must be between 0 and 23"},
    {1851, "minute must be between 0 and 59"},
    {1852, "seconds must be between 0 and 59"},
    {1853, "seconds in day must be between 0 and 86399"},
    {1854, "julian date must be between 1 and 5373484"},
    {1855, "AM/A.M. or PM/P.M. required"},
    {1856, "BC/B.C. or AD/A.D. required"},
    {1857, "not a valid time zone"},
    {1858, "a non-numeric character was found where a numeric was expected"},
    {1861, "literal does not match format string"},
    {1862, "the numeric value does not match the length of the format item"},
    {1867, "the interval is invalid"},
    {1898, "too many precision specifiers"},
    {1917, "user or role does not exist"},
    {1918, "user does not exist"},
    {1919, "role '%s' does not exist"},
    {1920, "user name conflicts with another user or role name"},
    {1922, "CASCADE must be specified to drop this user"},
    {1927, "cannot REVOKE privileges you did not grant"},
    {1935, "missing user or role name"},
    {1951, "ROLE '%s' not granted to '%s'"},
    {1952, "system privileges not granted to '%s'"},
    {1990, "invalid privilege"},
    {2224, "EXECUTE privilege not allowed for tables"},
    {2225, "only EXECUTE and DEBUG privileges are valid for procedures"},
    {2248, "invalid option for ALTER SESSION"},
    {2251, "subquery not allowed here"},
    {2260, "table can have only one primary key"},
    {2261, "such unique or primary key already exists in the table"},
    {2264, "name already used by an existing constraint"},
    {2266, "unique/primary keys in table referenced by enabled foreign keys"},
    {2268, "referenced table does not have a primary key"},
    {2270, "no matching unique or primary key for this column-list"},
    {2273, "this unique/primary key is referenced by some foreign keys"},
    {2277, "invalid sequence name"},
    {2287, "sequence number not allowed here"},
    {2289, "sequence does not exist"},
    {2290, "check constraint (%s) violated"},
    {2291, "integrity constraint (%s) violated - parent key not found"},
    {2292, "integrity constraint (%s) violated - child record found"},
    {2293, "cannot enable (%s) - check constraint violated"},
    {2296, "cannot enable (%s) - null values found"},
    {2297, "cannot disable constraint (%s) - dependencies exist"},
    {2298, "cannot enable (%s) - parent keys not found"},
    {2299, "cannot enable (%s) - duplicate keys found"},
    {2431, "cannot disable constraint (%s) - no such constraint"},
    {2436, "date or system variable wrongly specified in CHECK constraint"},
    {2437, "cannot enable (%s) - primary key violated"},
    {2443, "cannot drop constraint  - nonexistent constraint"},
    {2449, "unique/primary keys in table referenced by foreign keys"},
    {3001, "unimplemented feature"},
    {3113, "end-of-file on communication channel"},
    {3114, "not connected to ORACLE"},
    {3115, "unsupported network datatype or representation"},
    {4002, "INCREMENT must be a non-zero integer"},
    {4004, "MINVALUE must be less than MAXVALUE"},
    {4006, "START WITH cannot be less than MINVALUE"},
    {4008, "START WITH cannot be more than MAXVALUE"},
    {4010, "the number of values to CACHE must be greater than 1"},
    {4043, "object does not exist"},
    {4063, "stored procedure has errors"},
    {6502, "PL/SQL: numeric or value error"},
    {6508, "PL/SQL: could not find program unit being called"},
    {6511, "PL/SQL: cursor already open"},
    {6550, "line 1, column 7: PLS-00306: wrong number or types of arguments in call"},
    {6553, "PLS-00201: identifier must be declared"},
    {6564, "object does not exist"},
    {8002, "sequence %s.CURRVAL is not yet defined in this session"},
    {8004, "sequence %s.NEXTVAL exceeds MAXVALUE and cannot be instantiated"},
    {12154, "TNS:could not resolve service name"},
    {12702, "invalid NLS parameter string used in SQL function"},
    {12705, "invalid or unknown NLS parameter value specified"},
    {20000, "argument arrays are too small for the procedure's arguments"},
};

// The forms the front end raises with a detail in place of "%s", where they differ from the
// standard text oerhms gives for the code.
constexpr Message kDetailForms[] = {
    {3001, "unimplemented feature: %s"},
    {6550, "line 1, column 7:\nPLS-00103: %s"},
};

// A plain scan, so kDetailForms needs no order, unlike kMessages. Null tells makeError to fall
// back to the standard text for the code.
const char* detailForm(int32_t code) {
  for (const Message& m : kDetailForms)
    if (m.code == code)
      return m.text;
  return nullptr;
}

// Pads the code to five digits with zeros: 942 gives "ORA-00942: " and 12154 gives "ORA-12154: ".
// errorFromMessage relies on this width when it reads a code back.
std::string prefix(int32_t code) {
  // Even the longest 32-bit value fits: 4 characters for "ORA-", up to 11 for the number, 2 for
  // the colon and blank, and the terminator make 18.
  char head[24];
  std::snprintf(head, sizeof head, "ORA-%05d: ", static_cast<int>(code));
  return head;
}

}  // namespace

// Answers a pointer to constant text that the caller must not free, or null for a code that is not
// in the table. Any "%s" in the text is still there, and the ORA- head is not included, so callers
// add the head themselves.
const char* messageText(int32_t code) {
  size_t lo = 0, hi = sizeof(kMessages) / sizeof(kMessages[0]);
  // The code, if present, lies at an index from lo up to but not including hi. Asking for 943,
  // which is absent, ends with lo and hi both at the entry for 947: 942 is smaller and pushes lo
  // past it, 947 is larger and pulls hi down to it, and the loop stops with null.
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kMessages[mid].code == code)
      return kMessages[mid].text;
    if (kMessages[mid].code < code) {
      lo = mid + 1;
    } else {
      // hi is exclusive, so setting it to mid already drops the entry just compared. Since mid is
      // below hi while the loop runs, the range shrinks on each pass.
      hi = mid;
    }
  }
  return nullptr;
}

// Works for any code, so the caller has no null to handle. Texts with a "%s" come out with the
// mark left in place, because there is no detail to fill in; makeError is the one that replaces
// it.
std::string standardText(int32_t code) {
  const char* text = messageText(code);
  if (text != nullptr)
    return prefix(code) + text;
  // The fixed wording takes 48 characters and the number at most 11, so the sentence fits with
  // room for the terminator.
  char buf[96];
  std::snprintf(buf, sizeof buf, "Message %d not found;  product=RDBMS; facility=ORA",
                static_cast<int>(code));
  return prefix(code) + buf;
}

// With code 3001 and the detail "X" the text becomes "ORA-03001: unimplemented feature: X";
// without a detail it is "ORA-03001: unimplemented feature". For a code outside kDetailForms the
// standard text is used either way, and a detail shows up only if that text has a "%s".
SqlError makeError(int32_t code, std::string_view detail) {
  SqlError e;
  e.code = code;
  // Detail forms are considered only when there is a detail, since their "%s" would otherwise be
  // filled with nothing.
  const char* text = detail.empty() ? nullptr : detailForm(code);
  if (text == nullptr)
    text = messageText(code);
  // Neither table knows the code. standardText already puts the ORA- head in front, so this path
  // returns before prefix is added a second time; the detail is not used.
  if (text == nullptr) {
    e.text = standardText(code);
    return e;
  }
  e.text = prefix(code);
  // The detail is spliced in by hand instead of being formatted, so percent signs inside it are
  // copied as they are. For 2290 with the detail "APP.CK1" the result is "ORA-02290: check
  // constraint (APP.CK1) violated".
  const char* mark = std::strstr(text, "%s");
  if (mark == nullptr) {
    e.text += text;
  } else {
    e.text.append(text, static_cast<size_t>(mark - text));
    // Keeps at most the first 512 bytes of the detail, which bounds the message length. A shorter
    // detail is taken whole, as substr cuts the count to what is there.
    e.text.append(detail.substr(0, 512));
    // Skips the two characters of "%s" and adds the rest of the text.
    e.text += mark + 2;
  }
  return e;
}

// Looks at the first "ORA-" in the message and no further: if five digits do not follow it, the
// answer is false even when a later one would match. On false, out is left untouched, so the
// caller may keep a value of its own there.
bool errorFromMessage(std::string_view message, SqlError& out) {
  size_t at = message.find("ORA-");
  // Four characters of "ORA-" and five digits make nine, so the message must reach at least that
  // far from the match. "ORA-00942" just fits; "ORA-942" is refused here, before the loop could
  // read past the end.
  if (at == std::string_view::npos || at + 9 > message.size())
    return false;
  int32_t code = 0;
  for (size_t i = at + 4; i < at + 9; ++i) {
    char c = message[i];
    if (c < '0' || c > '9')
      return false;
    // Leading zeros drop out by themselves: the digits 00942 build up as 0, 0, 9, 94, 942. Five
    // digits reach 99999 at most, so the sum cannot overflow.
    code = code * 10 + (c - '0');
  }
  // Code 0 is the text for successful completion, so a message carrying it is not taken as an
  // error.
  if (code == 0)
    return false;
  out.code = code;
  // The text starts at the ORA- head, dropping anything before it and keeping all that follows,
  // further lines included. It therefore begins the same way as the texts makeError builds.
  out.text = std::string(message.substr(at));
  return true;
}

}  // namespace ociw32::sql
