/*
 * SQLFetchTableNameListVer19: the options dialog, the count and its warning, the listing
 * statement over sys.all_objects, the check that a stand-alone procedure can be run as a data
 * source, and the scan of package headers for their procedures.
 */
#include "catalogue/table_list.h"

#include <cstring>
#include <initializer_list>

#include "catalogue/fetch_options_dialog.h"
#include "interface/allocator.h"
#include "interface/driver_api.h"
#include "interface/resource_text.h"
#include "oracle/oci_error.h"
#include "oracle/session.h"
#include "oracle/statement.h"
#include "resources/resource_ids.h"

namespace xo {
namespace {

constexpr int ResourceTextSize = 255;
constexpr uint16_t CatalogueColumnWidth = 64;  // object names, owners and types
// Source lines are read whole: a line cut at a narrower buffer would come back truncated
// and be skipped, losing the procedure declared on it.
constexpr uint16_t SourceLineWidth = 2001;
constexpr int MaxPackages = 100;

// A statement under construction in a fixed buffer; appends past the end are cut and noted.
class SqlText {
 public:
  SqlText(char* buffer, std::size_t size) noexcept : buffer_(buffer), size_(size) {
    buffer_[0] = '\0';
  }
  void append(const char* text, std::size_t length) noexcept {
    if (length >= size_ - used_) {
      overflow_ = true;
      length = size_ - used_ - 1;
    }
    std::memcpy(buffer_ + used_, text, length);
    used_ += length;
    buffer_[used_] = '\0';
  }
  void append(const char* text) noexcept { append(text, std::strlen(text)); }
  void appendResource(unsigned id) noexcept {
    char text[ResourceTextSize];
    loadResourceText(id, text, ResourceTextSize);
    append(text);
  }
  // A string literal: the value in single quotes, each quote inside it doubled.
  void appendLiteral(const char* value, std::size_t length) noexcept {
    append("'", 1);
    for (std::size_t i = 0; i < length; ++i) {
      if (value[i] == '\'')
        append("'", 1);
      append(value + i, 1);
    }
    append("'", 1);
  }
  // Replaces the last character (the comma ending the last list entry).
  void replaceLast(char c) noexcept {
    if (used_ > 0)
      buffer_[used_ - 1] = c;
  }
  char last() const noexcept { return used_ > 0 ? buffer_[used_ - 1] : '\0'; }
  bool overflow() const noexcept { return overflow_; }

 private:
  char* buffer_;
  std::size_t size_;
  std::size_t used_ = 0;
  bool overflow_ = false;
};

std::size_t boundedLength(const char* text, std::size_t size) noexcept {
  const void* end = std::memchr(text, '\0', size);
  return end == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(end) - text);
}

void writeError(char* errorText, OraCursor& cursor) noexcept {
  if (errorText != nullptr)
    cursor.errorText(errorText, MessageBufferSize);
}

void writeMessage(char* errorText, const char* message) noexcept {
  if (errorText != nullptr)
    copyBounded(errorText, MessageBufferSize, message);
}

// The host's arrays and what has been stored in them during this call.
class NameList {
 public:
  NameList(char** names, int16_t* kinds, uint16_t capacity, uint32_t* count) noexcept
      : names_(names), kinds_(kinds), capacity_(capacity), count_(count) {}

  bool full() const noexcept { return *count_ >= capacity_; }
  void clearSlots() noexcept {
    for (uint16_t i = 0; i < capacity_; ++i)
      names_[i] = nullptr;
  }
  // Stores the concatenation of `parts` with its kind; false when memory ran out, in which
  // case every entry of this call has been released.
  bool add(int16_t kind, std::initializer_list<const char*> parts) noexcept {
    std::size_t length = 0;
    for (const char* part : parts)
      length += std::strlen(part);
    char* entry = static_cast<char*>(allocate(length + 1));
    if (entry == nullptr) {
      releaseAll();
      return false;
    }
    char* p = entry;
    for (const char* part : parts) {
      std::size_t n = std::strlen(part);
      std::memcpy(p, part, n);
      p += n;
    }
    *p = '\0';
    names_[*count_] = entry;
    kinds_[*count_] = kind;
    ++*count_;
    return true;
  }
  void releaseAll() noexcept {
    SQLFreeTableNameList(names_, static_cast<int32_t>(*count_), nullptr);
    *count_ = 0;
  }

 private:
  char** names_;
  int16_t* kinds_;
  uint16_t capacity_;
  uint32_t* count_;
};

struct Package {
  char owner[CatalogueColumnWidth];
  char name[CatalogueColumnWidth];
};

// Whether a stand-alone procedure can serve as a data source: IN arguments, and at most one
// IN/OUT cursor variable for its result set. A describe that fails leaves the procedure
// listed, with Oracle's message in errorText.
bool listableProcedure(Lda_Def* logon, const char* owner, const char* name,
                       char* errorText) noexcept {
  char fullName[2 * CatalogueColumnWidth + 2];
  SqlText qualified(fullName, sizeof fullName);
  qualified.append(owner);
  qualified.append(".");
  qualified.append(name);

  ProcedureArguments arguments = {};
  uint16_t code = describeProcedure(logon, fullName, arguments);
  if (code != OraSuccess) {
    if (errorText != nullptr)
      oracleMessage(logon, code, errorText, MessageBufferSize);
    return true;
  }
  const ub4 entries =
      arguments.count < ProcedureArguments::Max ? arguments.count : ProcedureArguments::Max;
  bool cursorSeen = false;
  for (ub4 i = 0; i < entries; ++i) {
    if (arguments.level[i] != 0)
      continue;
    if (arguments.mode[i] == 0)
      continue;  // IN
    if (arguments.mode[i] == 2 && arguments.dataType[i] == OCI7_TYPE_CURSOR && !cursorSeen) {
      cursorSeen = true;
      continue;
    }
    return false;  // OUT, a second cursor variable, or an IN/OUT value
  }
  return true;
}

enum class CountRun { Ran, NotPrepared, NotExecuted };

// One run of the count statement on the secondary area, its rows added into `total`. An
// execution that fails is cancelled when `startOver` says the statement will be run again.
CountRun runCount(OraCursor& cursor, const char* statement, bool startOver,
                  int64_t& total) noexcept {
  Statement count = Statement::onSecondary(cursor);
  ub4 value = 0;
  sb2 indicator = 0;
  ub2 columnCode = 0;
  if (count.parse(statement, ParseMode::Deferred) != OraSuccess ||
      count.define(1, &value, sizeof value, OCI7_EXT_UNSIGNED, &indicator, &columnCode) !=
          OraSuccess)
    return CountRun::NotPrepared;
  if (count.execute() != OraSuccess) {
    if (startOver)
      count.cancelOnExit();
    return CountRun::NotExecuted;
  }
  total = 0;
  while (count.fetch() == OraSuccess)
    total += value;
  return CountRun::Ran;
}

// The count and its warning: 0 to go on, ResultCancelled when the user gave up.
int32_t countAndWarn(OraSession& session, FetchOptions& options) noexcept {
  OraCursor& cursor = session.cursor;
  for (;;) {
    char statement[CatalogueStatementSize];
    buildCatalogueStatement(CatalogueStatement::Count, options, false, statement, sizeof statement);
    if (!cursor.isOpen())
      return ResultOk;
    int64_t total = 0;
    CountRun run = runCount(cursor, statement, true, total);
    if (run == CountRun::NotExecuted) {
      // One more try on a fresh statement; a second failure only skips the warning.
      buildCatalogueStatement(CatalogueStatement::Count, options, false, statement,
                              sizeof statement);
      run = runCount(cursor, statement, false, total);
    }
    if (run != CountRun::Ran)
      return ResultOk;
    if (total <= options.warnThreshold)
      return ResultOk;

    char format[ResourceTextSize];
    char caption[ResourceTextSize];
    char message[1024];
    loadResourceText(IDS_TABLE_WARNING, format, ResourceTextSize);
    loadResourceText(IDS_TABLE_WARNING_CAPTION, caption, ResourceTextSize);
    wsprintfA(message, format, static_cast<int>(total > INT32_MAX ? INT32_MAX : total));
    int answer = MessageBoxA(GetActiveWindow(), message, caption, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
      return ResultCancelled;
    if (answer != IDNO)
      return ResultOk;
    if (showFetchOptionsDialog(options, cursor.proceduresAvailable()) != ResultOk)
      return ResultCancelled;
  }
}

// Runs a statement on the primary area with the columns queued. `retry`: a failed execution
// is parsed and run once more (the catalogue listing); a package's source is run once, so
// that a failure to read it is reported rather than hidden.
uint16_t runListing(OraCursor& cursor, const char* statement, int16_t arrayMode,
                    bool retry) noexcept {
  cursor.setArrayMode(arrayMode);
  uint16_t code = cursor.parse(statement, xo::ParseMode::Deferred);
  if (code != OraSuccess)
    return code;
  code = cursor.executeAndFetch();
  if (code == OraSuccess || !retry)
    return code;
  code = cursor.parse(statement, xo::ParseMode::Deferred);
  if (code != OraSuccess)
    return code;
  return cursor.executeAndFetch();
}

const char* columnText(OraCursor& cursor, uint16_t column) noexcept {
  const char* value = nullptr;
  return cursor.stringValue(column, &value) ? value : "";
}

// The procedure name a package source line declares, or null. `expectName` carries a
// declaration whose name is on the next line.
const char* procedureOnLine(const char* line, bool& expectName, std::size_t& length) noexcept {
  const char* p = line;
  while (*p == ' ')
    ++p;
  if (p[0] == '-' && p[1] == '-')
    return nullptr;
  const char* candidate = nullptr;
  if (expectName) {
    candidate = p;
  } else {
    const char* keyword = std::strstr(p, "procedure");
    if (keyword == nullptr)
      keyword = std::strstr(p, "PROCEDURE");
    if (keyword == nullptr)
      keyword = std::strstr(p, "Procedure");
    if (keyword == nullptr)
      return nullptr;
    candidate = keyword + 9;
  }
  while (*candidate == ' ')
    ++candidate;
  if (*candidate == '\n') {
    expectName = true;
    return nullptr;
  }
  expectName = false;
  length = std::strcspn(candidate, " (;\n");
  return length > 0 ? candidate : nullptr;
}

enum class ScanEnd { Done, Full, NoMemory, Failed };

ScanEnd scanPackage(OraCursor& cursor, const Package& package, NameList& list,
                    char* errorText) noexcept {
  char statement[CatalogueStatementSize];
  SqlText sql(statement, sizeof statement);
  sql.append("select text from sys.all_source where type = 'PACKAGE' AND name = ");
  sql.appendLiteral(package.name, std::strlen(package.name));
  // The owner's own package only: another owner's package of the same name, which the user
  // may also see, declares procedures this one does not have.
  sql.append(" AND owner = ");
  sql.appendLiteral(package.owner, std::strlen(package.owner));
  if (cursor.addColumn(1, SourceLineWidth, StringField, OCI7_TYPE_VARCHAR2) != OraSuccess ||
      runListing(cursor, statement, 0, false) != OraSuccess) {
    writeError(errorText, cursor);
    return ScanEnd::Failed;
  }
  bool expectName = false;
  uint16_t code;
  while ((code = cursor.fetchNext()) == OraSuccess) {
    const char* line = nullptr;
    if (!cursor.stringValue(1, &line))
      continue;  // NULL line
    std::size_t length = 0;
    const char* name = procedureOnLine(line, expectName, length);
    if (name == nullptr)
      continue;
    if (list.full())
      return ScanEnd::Full;
    char procedure[SourceLineWidth];
    std::memcpy(procedure, name, length);
    procedure[length] = '\0';
    if (!list.add(StoredProcedure, {package.owner, ".Proc(", package.name, ".", procedure, ")"}))
      return ScanEnd::NoMemory;
  }
  if (code != OraNoData) {
    writeError(errorText, cursor);
    return ScanEnd::Failed;
  }
  return ScanEnd::Done;
}

bool anyKind(const FetchOptions& o) noexcept {
  return o.tables || o.views || o.systemTables || o.synonyms || o.procedures;
}

}  // namespace

int32_t fetchTableNames(OraSession* session, char** names, int16_t* kinds, uint16_t capacity,
                        uint32_t* count, FetchOptions* options, char* errorText) noexcept {
  if (count != nullptr)
    *count = 0;
  if (session == nullptr || options == nullptr || count == nullptr ||
      (capacity > 0 && (names == nullptr || kinds == nullptr))) {
    writeMessage(errorText, "The table list was asked for without a session or its arrays");
    return ResultError;
  }
  OraCursor& cursor = session->cursor;
  if (options->showDialog &&
      showFetchOptionsDialog(*options, cursor.proceduresAvailable()) != ResultOk)
    return ResultCancelled;
  if (options->countFirst) {
    int32_t result = countAndWarn(*session, *options);
    if (result != ResultOk)
      return result;
  }
  if (!anyKind(*options))
    return ResultOk;
  NameList list(names, kinds, capacity, count);
  list.clearSlots();

  bool proceduresAvailable = cursor.proceduresAvailable();
  // Only procedures were asked for, and the server runs none: there is nothing to list.
  if (!options->tables && !options->views && !options->systemTables && !options->synonyms &&
      !proceduresAvailable)
    return ResultOk;

  if (!cursor.isOpen()) {
    writeError(errorText, cursor);
    return ResultError;
  }
  char statement[CatalogueStatementSize];
  buildCatalogueStatement(CatalogueStatement::Listing, *options, proceduresAvailable, statement,
                          sizeof statement);
  for (uint16_t position = 1; position <= 3; ++position) {
    if (cursor.addColumn(position, CatalogueColumnWidth, StringField, OCI7_TYPE_VARCHAR2) !=
        OraSuccess) {
      writeError(errorText, cursor);
      cursor.discardRequests();
      return ResultError;
    }
  }
  if (runListing(cursor, statement, 1, true) != OraSuccess) {
    writeError(errorText, cursor);
    cursor.discardRequests();
    return ResultError;
  }

  Package packages[MaxPackages];
  int packageCount = 0;
  uint16_t code = OraNoData;
  while (!list.full() && (code = cursor.fetchNext()) == OraSuccess) {
    const char* objectName = columnText(cursor, 1);
    const char* owner = columnText(cursor, 2);
    const char* objectType = columnText(cursor, 3);
    if (std::strcmp(objectType, "PACKAGE") == 0) {
      if (packageCount < MaxPackages) {
        copyBounded(packages[packageCount].owner, CatalogueColumnWidth, owner);
        copyBounded(packages[packageCount].name, CatalogueColumnWidth, objectName);
        ++packageCount;
      }
      continue;
    }
    bool procedure = objectType[0] == 'P';
    if (procedure) {
      if (!listableProcedure(session->logon, owner, objectName, errorText))
        continue;
      if (!list.add(StoredProcedure, {owner, ".Proc(", objectName, ")"}))
        return ResultNoMemory;
    } else {
      if (!list.add(Table, {owner, ".", objectName}))
        return ResultNoMemory;
    }
  }
  if (list.full())
    return ResultOk;
  if (code != OraNoData) {
    writeError(errorText, cursor);
    return ResultError;
  }

  // Every package is scanned; a package whose source could not be read fails the call, with
  // the message of the first such failure, after the others have been listed.
  bool failed = false;
  char firstFailure[MessageBufferSize] = {};
  for (int i = 0; i < packageCount; ++i) {
    switch (scanPackage(cursor, packages[i], list, failed ? nullptr : firstFailure)) {
      case ScanEnd::Done:
        break;
      case ScanEnd::Full:
        return ResultOk;
      case ScanEnd::NoMemory:
        return ResultNoMemory;
      case ScanEnd::Failed:
        cursor.discardRequests();
        failed = true;
        break;
    }
  }
  if (failed) {
    writeMessage(errorText, firstFailure);
    return ResultError;
  }
  return ResultOk;
}

bool buildCatalogueStatement(CatalogueStatement which, const FetchOptions& options,
                             bool proceduresAvailable, char* buffer, std::size_t size) noexcept {
  SqlText sql(buffer, size);
  sql.appendResource(which == CatalogueStatement::Listing ? IDS_LIST_ALL_OBJECTS
                                                          : IDS_COUNT_ALL_OBJECTS);
  std::size_t creator = boundedLength(options.creatorPattern, sizeof options.creatorPattern);
  std::size_t tableName = boundedLength(options.tableNamePattern, sizeof options.tableNamePattern);
  if (creator > 0) {
    sql.appendResource(IDS_OWNER_LIKE);
    sql.appendLiteral(options.creatorPattern, creator);
    sql.append(" AND ");
  }
  if (tableName > 0) {
    sql.appendResource(IDS_NAME_LIKE);
    sql.appendLiteral(options.tableNamePattern, tableName);
    sql.append(" AND ");
  }
  sql.appendResource(IDS_TYPE_IN);
  sql.append("(");
  if (options.tables || options.systemTables)
    sql.append("'TABLE',");
  if (options.views)
    sql.append("'VIEW',");
  if (options.synonyms)
    sql.append("'SYNONYM',");
  if (which == CatalogueStatement::Listing && options.procedures && proceduresAvailable)
    sql.append("'PROCEDURE', 'PACKAGE',");
  if (sql.last() == ',')
    sql.replaceLast(')');
  if (options.tables && !options.systemTables)
    sql.appendResource(IDS_OWNER_NOT_SYS);
  if (options.systemTables && !options.tables)
    sql.appendResource(IDS_OWNER_SYS);
  return !sql.overflow();
}

}  // namespace xo
