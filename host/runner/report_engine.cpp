// The report engine's road through the driver, call by call; see report_engine.h.
#include "report_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <random>

namespace xo::runner {
namespace {

// The buffers of this size are zeroed where they are declared, so the extra byte keeps a text
// terminated as long as a call writes no more than MessageBufferSize bytes.
constexpr size_t MessageSize = MessageBufferSize + 1;

// Copies at most capacity - 1 bytes and then terminates, so a longer text is cut without notice.
// The capacity must be at least 1, as capacity - 1 would wrap around at 0.
void copyBounded(char* to, size_t capacity, const std::string& from) {
  size_t n = std::min(from.size(), capacity - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

// Secrets do not outlive their use.
void wipe(char* buffer, size_t size) {
  // Writes through a volatile pointer must be carried out. Plain writes to a buffer that is not
  // read again could be dropped by the optimizer.
  volatile char* p = buffer;
  for (size_t i = 0; i < size; ++i)
    p[i] = 0;
}

// Turns each line break or tab into one space, so "a\r\nb" becomes "a  b" with two spaces, and
// then trims the end. Spaces at the start stay. fail() and explain() pass texts through it so that
// a driver's message of several lines fits on one.
std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t')
      c = ' ';
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

// Goes through unsigned char because toupper is undefined for negative values, which bytes above
// 127 have where char is signed.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// The master records of a report with a lookup, held until the lookups can run: written one
// after another to a temporary file and read back in the same order, so that the memory
// stays the same for any number of records. Per record: the key (a length, 0xFFFF for none,
// and its bytes), the number of cells, and per cell its kind, its text's length and the text.
class MasterSpill {
 public:
  // Leaves file_ null when there is no temporary folder or none of eight names could be used; the
  // caller has to ask ready() before the first put().
  MasterSpill() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec)
      return;
    std::random_device random;
    for (int attempt = 0; attempt < 8 && file_ == nullptr; ++attempt) {
      path_ = (folder / ("qlnhost-masters-" + std::to_string(random()) + ".tmp")).string();
      // The mode "wb+" empties a file that is already there, so a name found in use is passed over
      // and the next attempt draws another number.
      if (!std::filesystem::exists(path_, ec))
        file_ = std::fopen(path_.c_str(), "wb+");
    }
    // The 64 KB buffer gathers the many small writes of put(). setvbuf has to come before any
    // other operation on the stream.
    if (file_ != nullptr)
      std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  }
  ~MasterSpill() {
    if (file_ != nullptr) {
      // Closed before it is removed, because Windows does not delete a file that is still open in
      // the usual way.
      std::fclose(file_);
      std::remove(path_.c_str());
    }
  }
  // A copy would close the same stream and remove the same file a second time.
  MasterSpill(const MasterSpill&) = delete;
  MasterSpill& operator=(const MasterSpill&) = delete;

  bool ready() const { return file_ != nullptr; }
  // Lengths and counts are stored in the machine's own byte order, which is enough because the
  // same object reads them back. A record with a 4-byte key and the two cell texts "10" and "ab"
  // takes 2 + 4 + 4 + (1 + 4 + 2) + (1 + 4 + 2) = 24 bytes.
  bool put(const std::optional<std::vector<uint8_t>>& key, const std::vector<Cell>& cells) {
    uint16_t keyLength = key ? static_cast<uint16_t>(key->size()) : 0xFFFF;
    bool ok = write(&keyLength, sizeof keyLength) && (!key || write(key->data(), key->size()));
    uint32_t count = static_cast<uint32_t>(cells.size());
    ok = ok && write(&count, sizeof count);
    for (const Cell& cell : cells) {
      uint8_t kind = static_cast<uint8_t>(cell.kind);
      uint32_t length = static_cast<uint32_t>(cell.text.size());
      ok = ok && write(&kind, 1) && write(&length, sizeof length) &&
           write(cell.text.data(), cell.text.size());
    }
    // Counted even when a write failed. This does no harm in run(), which gives up on the first
    // false and does not read the records back.
    ++records_;
    return ok;
  }
  uint64_t records() const { return records_; }
  // Back to the first record, to read them in order.
  bool rewind() { return std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0; }
  // Reads exactly what put() wrote, field by field. The caller counts the records with records(),
  // so false always means a failure there and not a normal end. Both arguments are overwritten,
  // and after false they may hold part of a record.
  bool get(std::optional<std::vector<uint8_t>>& key, std::vector<Cell>& cells) {
    uint16_t keyLength = 0;
    if (!read(&keyLength, sizeof keyLength))
      return false;
    key.reset();
    if (keyLength != 0xFFFF) {
      key.emplace(keyLength);
      if (!read(key->data(), keyLength))
        return false;
    }
    uint32_t count = 0;
    if (!read(&count, sizeof count))
      return false;
    // The vector is reused from record to record, so the texts can keep the memory they already
    // have.
    cells.resize(count);
    for (Cell& cell : cells) {
      uint8_t kind = 0;
      uint32_t length = 0;
      if (!read(&kind, 1) || !read(&length, sizeof length))
        return false;
      cell.kind = static_cast<Cell::Kind>(kind);
      cell.text.resize(length);
      if (!read(cell.text.data(), length))
        return false;
    }
    return true;
  }

 private:
  // A length of 0 succeeds without touching the stream, since the data pointer of an empty vector
  // may be null.
  bool write(const void* data, size_t n) { return n == 0 || std::fwrite(data, 1, n, file_) == n; }
  bool read(void* data, size_t n) { return n == 0 || std::fread(data, 1, n, file_) == n; }

  std::string path_;
  std::FILE* file_ = nullptr;
  uint64_t records_ = 0;
};

// Returns false every time, so that a caller can record the failure and leave with one statement:
// return fail(...).
bool fail(RunFailure& failure, int exitCode, std::string message) {
  failure.exitCode = exitCode;
  failure.message = oneLine(std::move(message));
  return false;
}

// The meaning of a result code that is not 0, for `what` ("SCOTT.EMP", "the query").
std::string explain(const std::string& what, const std::string& call, int32_t rc,
                    const char* message, const AgentLog* log) {
  // A missing text and an empty one are treated alike. Two results, ResultError and
  // ResultRejected, show the driver's text; the others have wording of their own, because callers
  // may pass null here for calls made without a message buffer.
  std::string text = message != nullptr ? oneLine(message) : "";
  switch (rc) {
    case ResultError:
      return what + ": " + (text.empty() ? "failed" : text);
    case ResultNoMemory:
      return what + ": the driver ran out of memory";
    case ResultCancelled:
      // The log knows why a dialog was abandoned, which the result code alone does not tell.
      if (log != nullptr && !log->givenUp.empty())
        return what + ": cancelled: " + log->givenUp;
      return what + ": cancelled";
    case ResultFailed:
      return what + ": the server operation failed (" + call + " gave no message)";
    case ResultNotSupported:
      return what + ": this driver module does not offer " + call + " (result 8)";
    case ResultRejected:
      return what + ": " + (text.empty() ? "the driver refused the request" : text);
    case ResultLogonFailed:
      return what + ": the server refused the logon";
    default:
      return what + ": " + call + " returned " + std::to_string(rc);
  }
}

// With user U, service S and database D this gives "U@S:D"; without the service "U@D", without the
// database "U@S", and with neither just "U". It is used for messages, so the password has no place
// in it.
std::string connectText(const Connection& c) {
  std::string text = c.user;
  if (!c.service.empty() || !c.database.empty())
    text += "@" + c.service;
  if (!c.database.empty())
    text += (c.service.empty() ? "" : ":") + c.database;
  return text;
}

// An exact match over all columns goes first and a match without regard to case second. Where a
// table has both "Name" and "NAME", each can so be reached by its exact spelling, and "name" gets
// the first of the two. Returns the 0-based field number, or -1.
int findColumn(const DataFileInfo* info, const std::string& name) {
  for (uint16_t i = 0; i < info->fieldCount; ++i)
    if (info->fields[i].columnName && name == info->fields[i].columnName)
      return i;
  for (uint16_t i = 0; i < info->fieldCount; ++i)
    if (info->fields[i].columnName && upper(name) == upper(info->fields[i].columnName))
      return i;
  return -1;
}

std::string columnList(const DataFileInfo* info) {
  std::string names;
  for (uint16_t i = 0; i < info->fieldCount; ++i)
    names +=
        std::string(i ? ", " : "") + (info->fields[i].columnName ? info->fields[i].columnName : "");
  return names;
}

// The request records hold pointers to writable characters, so they get a terminated copy instead
// of c_str(). The vector must live as long as the record that points into it.
std::vector<char> mutableText(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  return buffer;
}

// Key bytes of the master's value, converted to the detail key's host type.
std::optional<std::vector<uint8_t>> convertKey(uint16_t from, const uint8_t* bytes, uint16_t to) {
  auto put = [](auto value) {
    std::vector<uint8_t> out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
  };
  std::optional<int64_t> whole;
  std::optional<double> hundredths;
  std::optional<int32_t> day;
  int32_t seconds = 0;
  std::optional<std::string> text;
  switch (from) {
    case Int16Field: {
      // memcpy is used for every number because the record packs its fields without padding, so a
      // value may start at an address that is not aligned for its type.
      int16_t v;
      std::memcpy(&v, bytes, 2);
      whole = v;
      break;
    }
    case Int32Field: {
      int32_t v;
      std::memcpy(&v, bytes, 4);
      whole = v;
      break;
    }
    case NumberField: {
      // A NumberField holds its value times 100 in a double: 12.5 is stored as 1250.0.
      double v;
      std::memcpy(&v, bytes, 8);
      hundredths = v;
      break;
    }
    case DateField:
    case DateTimeField: {
      int32_t v;
      std::memcpy(&v, bytes, 4);
      day = v;
      if (from == DateTimeField)
        std::memcpy(&seconds, bytes + 4, 4);
      break;
    }
    case StringField:
      // Reads up to the terminating zero, which the field's bytes must contain.
      text = reinterpret_cast<const char*>(bytes);
      break;
    default:
      return std::nullopt;
  }
  // Fills in whichever of the two number forms is missing. The integer 10 gives 1000.0 hundredths.
  // The other way round, 1000.0 gives the whole number 10, while 1050.0 gives none: 1050 / 100 is
  // cut to 10, and 10 * 100 is not 1050. So 10.5 finds no integer key instead of matching 10.
  if (whole && !hundredths)
    hundredths = static_cast<double>(*whole) * 100.0;
  if (hundredths && !whole &&
      *hundredths == static_cast<double>(static_cast<int64_t>(*hundredths / 100.0)) * 100.0)
    whole = static_cast<int64_t>(*hundredths / 100.0);
  switch (to) {
    case Int16Field:
      // A value outside the target's range has no key, rather than one cut down to a different
      // number that might match.
      if (!whole || *whole < INT16_MIN || *whole > INT16_MAX)
        return std::nullopt;
      return put(static_cast<int16_t>(*whole));
    case Int32Field:
      if (!whole || *whole < INT32_MIN || *whole > INT32_MAX)
        return std::nullopt;
      return put(static_cast<int32_t>(*whole));
    case NumberField:
      if (!hundredths)
        return std::nullopt;
      return put(*hundredths);
    // A date-time loses its time of day here. The other way round, a plain date becomes a
    // date-time with 0 seconds, as seconds starts at 0.
    case DateField:
      if (!day)
        return std::nullopt;
      return put(*day);
    case DateTimeField: {
      if (!day)
        return std::nullopt;
      std::vector<uint8_t> out = put(*day);
      std::vector<uint8_t> s = put(seconds);
      out.insert(out.end(), s.begin(), s.end());
      return out;
    }
    case StringField: {
      if (!text)
        return std::nullopt;
      std::vector<uint8_t> out(text->begin(), text->end());
      out.push_back(0);
      return out;
    }
    default:
      return std::nullopt;
  }
}

// The Oracle type code a lookup's key value is announced with.
uint16_t keyValueType(uint16_t fieldType) {
  if (fieldType <= 7)
    return 2;
  if (fieldType == DateField || fieldType == DateTimeField)
    return 12;
  return 1;
}

// One table of a report, from its open to its close.
struct TableState {
  const ReportTable* asked = nullptr;
  // These four come from the driver and go back to it in release(). They are null until open() has
  // fetched them, which is how release() knows how far a table got.
  DataFileHandle* handle = nullptr;
  DataFileInfo* info = nullptr;
  DataFileIndexInfo* index = nullptr;
  ParamList* params = nullptr;
  // Kept in ascending order by layout(), together with hidden, which runs parallel to it. Code
  // that keeps a position in this vector must look it up again after another layout().
  std::vector<uint16_t> record;  // field numbers (0-based) in record order
  std::vector<bool> hidden;      // per record position: read for a lookup key, not shown
  std::vector<uint16_t> extra;
  // The fields in the order the report names them; the buffers hold them in field order.
  std::vector<uint16_t> shown, shownExtra;
  std::vector<uint8_t> recordBuffer, extraBuffer;
  // One flag per record position, where anything but 0 means that the value is absent and its
  // bytes in the buffer are not to be read.
  std::vector<int16_t> nulls, extraNulls;
  // Where the shown fields lie: their positions in the record and in the second buffer.
  std::vector<size_t> shownAt, shownExtraAt;
  // The record positions of the shown memo fields, and their texts for the record just read
  // (by record position, kept for their capacity).
  std::vector<size_t> memoAt;
  std::vector<std::string> memos;

  // Empty until the table has been described.
  std::string alias() const { return info && info->tableName ? info->tableName : ""; }
  const FieldInfo& field(uint16_t i) const { return info->fields[i]; }
};

// Call prepare() first and once; if it succeeds, call one of display(), run(), collect() or
// describe(). The tables stay open until the object is destroyed, and the driver session and the
// definition are held by reference, so both must outlive it.
class ReportRun {
 public:
  ReportRun(DriverSession& driver, const ReportDefinition& report, const AgentLog* log)
      : driver_(driver), api_(driver.api()), report_(report), log_(log) {}
  ~ReportRun() {
    // Closes the tables in the reverse order of their opening, including one whose open() stopped
    // halfway.
    for (auto it = states_.rbegin(); it != states_.rend(); ++it)
      release(**it);
  }

  bool prepare(RunFailure& failure);
  bool display(std::string& text, RunFailure& failure);
  bool run(const ProgressFn& progress, RecordWriter& out, RunOutcome& outcome, RunFailure& failure);
  bool describe(ResultTable& result);
  // The shown cells of every record of a report without a lookup.
  bool collect(std::vector<std::vector<Cell>>& rows, RunFailure& failure);

 private:
  bool open(TableState& t, RunFailure& failure);
  void release(TableState& t);
  bool layout(TableState& t, RunFailure& failure);
  bool resolve(const FieldRef& ref, size_t& table, uint16_t& field, RunFailure& failure);
  bool prepareRequest(RunFailure& failure);
  bool build(const std::vector<TableState*>& tables, bool main, uint16_t runNow,
             uint16_t displayOnly, SQLQuery& query, RunFailure& failure);
  std::vector<Cell> cells(TableState& t);
  void plan(TableState& t);
  bool fetchMemos(TableState& t);
  void writeCells(const TableState& t, RecordWriter& out) const;
  std::string columnName(const TableState& t, uint16_t field, bool extra) const;

  DriverSession& driver_;
  const host::DriverExports& api_;
  const ReportDefinition& report_;
  const AgentLog* log_;
  // Owns the tables, the lookup's among them. main_ and lookup_ point to the same objects, whose
  // addresses stay the same because each is allocated on its own.
  std::deque<std::unique_ptr<TableState>> states_;
  std::vector<TableState*> main_;
  TableState* lookup_ = nullptr;
  size_t masterTable_ = 0;
  uint16_t masterField_ = 0;
  // Depends on the final record order, so prepare() sets it after the last layout() of the master
  // table.
  size_t masterPosition_ = 0;  // in the master table's record
  uint16_t lookupKey_ = 0;

  // The request records and the storage they point into.
  std::deque<std::vector<char>> texts_;
  // Deques, because adding at the end leaves the existing elements where they are. The conditions
  // and sort entries already hold pointers into them.
  std::deque<EncodedValue> values_;
  std::deque<std::vector<SelectionRange>> ranges_;
  std::vector<SelectionCondition> conditions_;
  std::vector<TableLink> links_;
  std::vector<SortEntry> sorts_;
  std::string memoFailure_;  // the first memo text the driver could not hand out
};

// Opens the object, has it described and fetches its index list, in that order, since each call
// needs what the one before returned. On failure it leaves what it has in t, and release() hands
// that back.
bool ReportRun::open(TableState& t, RunFailure& failure) {
  QueryOptions options{};
  options.dateMode = static_cast<int16_t>(t.asked->dateMode);
  OpenRequest request{};
  request.queryOptions = &options;
  int16_t recognised = 0;
  int16_t kind = t.asked->procedure ? StoredProcedure : Table;
  int32_t rc =
      api_.SQLOpenDataFileIfRecognizedVer19(driver_.session(), &request, t.asked->name.c_str(),
                                            kind, nullptr, &recognised, &t.handle, nullptr);
  if (rc != ResultOk || t.handle == nullptr)
    return fail(failure, 1,
                explain(t.asked->name, "SQLOpenDataFileIfRecognizedVer19", rc, nullptr, log_));
  char message[MessageSize] = {};
  rc = api_.SQLFetchDataFileInfo(t.handle, nullptr, &t.info, message);
  // Exit code 2 separates a dialog that the given answers could not satisfy from a failure of the
  // driver or the server, which ends with 1.
  if (rc == ResultCancelled && log_ != nullptr && log_->givenUpByAnswers)
    return fail(failure, 2, t.asked->name + ": " + log_->givenUp);
  if (rc != ResultOk || t.info == nullptr) {
    // A rejection without a text gets an explanation of its own, as explain() could only say that
    // the request was refused.
    if (rc == ResultRejected && message[0] == '\0')
      return fail(failure, 1,
                  t.asked->name + ": the server does not know this object or its owner");
    return fail(failure, 1, explain(t.asked->name, "SQLFetchDataFileInfo", rc, message, log_));
  }
  rc = api_.SQLFetchDataFileIndexInfo(t.handle, t.info, &t.index, nullptr);
  if (rc != ResultOk || t.index == nullptr)
    return fail(failure, 1, explain(t.asked->name, "SQLFetchDataFileIndexInfo", rc, nullptr, log_));
  // Starts with the first entry. For a lookup table, prepare() replaces this choice with the entry
  // that begins with the key column.
  t.index->chosenEntry = 0;
  t.index->useAlternateEntry = 0;
  t.index->alternateEntry = 0;
  if (t.asked->procedure) {
    rc = api_.SQLFetchTableParamInfo(t.handle, &t.params, nullptr);
    if (rc != ResultOk)
      return fail(failure, 1, explain(t.asked->name, "SQLFetchTableParamInfo", rc, nullptr, log_));
  }
  return true;
}

// Checks each pointer by itself, so it fits a table at any stage of open(). Reading is ended first
// and the handle is closed last, after the descriptions fetched through it have been freed.
void ReportRun::release(TableState& t) {
  if (t.handle != nullptr)
    api_.SQLTermDataFileForReading(t.handle, nullptr);
  if (t.params != nullptr)
    api_.SQLFreeTableParamInfo(&t.params, nullptr);
  if (t.index != nullptr) {
    api_.SQLFreeDataFileIndexInfo(&t.index, nullptr);
    t.index = nullptr;  // the release leaves the host's pointer as it was
  }
  if (t.info != nullptr)
    api_.SQLFreeDataFileInfo(&t.info, nullptr);
  if (t.handle != nullptr)
    api_.SQLCloseDataFile(nullptr, &t.handle, nullptr);
}

// Decides which fields go into the two buffers, tells the driver through the field descriptions
// and sizes the buffers. It may run twice for one table: prepare() calls it again after adding a
// hidden key field. The first call takes the fields from the definition, the second starts from
// the record as extended.
bool ReportRun::layout(TableState& t, RunFailure& failure) {
  const ReportTable& asked = *t.asked;
  if (t.record.empty()) {
    if (asked.allFields) {
      for (uint16_t i = 0; i < t.info->fieldCount; ++i)
        t.record.push_back(i);
    } else {
      for (size_t k = 0; k < asked.fields.size(); ++k) {
        int i = findColumn(t.info, asked.fields[k]);
        if (i < 0)
          return fail(failure, 2,
                      asked.fieldPaths[k] + ": " + asked.name + " has no column " +
                          asked.fields[k] + " (its columns: " + columnList(t.info) + ")");
        t.record.push_back(static_cast<uint16_t>(i));
      }
    }
    // Fields the report asks for are not hidden; prepare() later appends the hidden one.
    t.hidden.assign(t.record.size(), false);
    for (size_t k = 0; k < asked.extraFields.size(); ++k) {
      int i = findColumn(t.info, asked.extraFields[k]);
      if (i < 0)
        return fail(failure, 2,
                    asked.extraPaths[k] + ": " + asked.name + " has no column " +
                        asked.extraFields[k] + " (its columns: " + columnList(t.info) + ")");
      if (t.info->fields[i].fieldType == MemoField)
        return fail(failure, 2,
                    asked.extraPaths[k] + ": a memo field is not delivered in the second buffer");
      t.extra.push_back(static_cast<uint16_t>(i));
    }
  }
  // Taken before the sorting below, so shown keeps the order of the report, and a key field added
  // for a second call stays out of it. With fields 5 and 0 asked for in that order, shown is {5,
  // 0} while the record becomes {0, 5}.
  if (t.shown.empty() && t.shownExtra.empty()) {
    t.shown = t.record;
    t.shownExtra = t.extra;
  }
  // Record order is field order: the driver fills the null flags in that order.
  std::vector<std::pair<uint16_t, bool>> order;
  // Field and flag are sorted as pairs, so each hidden flag stays with its field.
  for (size_t k = 0; k < t.record.size(); ++k)
    order.emplace_back(t.record[k], t.hidden[k]);
  std::sort(order.begin(), order.end());
  t.record.clear();
  t.hidden.clear();
  for (const auto& [field, hidden] : order) {
    t.record.push_back(field);
    t.hidden.push_back(hidden);
  }
  std::sort(t.extra.begin(), t.extra.end());

  // Clears the choice in all fields first, since a second call would otherwise leave offsets of
  // the earlier layout behind.
  for (uint16_t i = 0; i < t.info->fieldCount; ++i) {
    FieldInfo& f = t.info->fields[i];
    f.inRecord = 0;
    f.recordOffset = 0;
    f.inExtra = 0;
    f.extraOffset = 0;
  }
  // The fields lie one directly after another. Lengths of 4, 10 and 8 give the offsets 0, 4 and 14
  // and a record of 22 bytes.
  uint32_t offset = 0;
  for (uint16_t i : t.record) {
    FieldInfo& f = t.info->fields[i];
    f.inRecord = 1;
    f.recordOffset = static_cast<uint16_t>(offset);
    offset += f.fieldLength;
  }
  // A field of length 8 and size 22 takes max(8, 22 + 1) = 23 bytes here, though it takes 8 in the
  // record buffer.
  uint32_t extraOffset = 0;
  for (uint16_t i : t.extra) {
    FieldInfo& f = t.info->fields[i];
    f.inExtra = 1;
    f.extraOffset = static_cast<uint16_t>(extraOffset);
    // The driver clears size + 1 bytes of an absent value in the second buffer.
    extraOffset += std::max<uint32_t>(f.fieldLength, static_cast<uint32_t>(f.size) + 1);
  }
  // The sums are kept in 32 bits, so a record that is too long shows here. Offsets already stored
  // in 16 bits may be cut by then, but the report ends before anything reads with them.
  if (offset > 65535 || extraOffset > 65535)
    return fail(failure, 2, asked.path + ": the record is longer than 65535 bytes");
  t.info->reserved14 = 0;
  t.info->reserved18 = 0;
  t.info->recordFieldCount = static_cast<uint16_t>(t.record.size());
  t.info->extraFieldCount = static_cast<uint16_t>(t.extra.size());
  // The spare room at the end means that none of the four vectors is ever empty, so their data()
  // is a usable pointer even for a table without fields in one of the buffers.
  t.recordBuffer.assign(offset + 16, 0);
  t.extraBuffer.assign(extraOffset + 16, 0);
  t.nulls.assign(t.record.size() + 1, 0);
  t.extraNulls.assign(t.extra.size() + 1, 0);
  return true;
}

// Turns a reference into a position in main_ and a field number. Lookup tables are not in main_
// and so cannot be named here. The two results count only when it returns true; an ambiguous
// column has already set them to its first match.
bool ReportRun::resolve(const FieldRef& ref, size_t& table, uint16_t& field, RunFailure& failure) {
  std::vector<size_t> candidates;
  for (size_t i = 0; i < main_.size(); ++i) {
    // Without a table name all tables are candidates, and the column decides among them.
    if (ref.table.empty()) {
      candidates.push_back(i);
      continue;
    }
    std::string alias = upper(main_[i]->alias());
    std::string blanked = alias;
    std::replace(blanked.begin(), blanked.end(), ' ', '_');
    std::string wanted = upper(ref.table);
    // Three spellings name a table, all without regard to case: its alias, the alias with
    // underscores for spaces, and its name as listed. An alias "MY TABLE" can so be written
    // MY_TABLE.
    if (wanted == alias || wanted == blanked || wanted == upper(main_[i]->asked->name))
      candidates.push_back(i);
  }
  if (candidates.empty()) {
    std::string names;
    for (auto* t : main_)
      names += (names.empty() ? "" : ", ") + t->alias();
    return fail(failure, 2,
                ref.path + ": no table " + ref.table + " in the report (tables: " + names + ")");
  }
  int found = -1;
  // Goes on after a match, because a second table with the same column makes the reference
  // ambiguous, which must be reported and not settled by table order.
  for (size_t i : candidates) {
    int column = findColumn(main_[i]->info, ref.column);
    if (column < 0)
      continue;
    if (found >= 0)
      return fail(failure, 2,
                  ref.path + ": column " + ref.column + " is in more than one table; write TABLE." +
                      ref.column);
    found = static_cast<int>(i);
    table = i;
    field = static_cast<uint16_t>(column);
  }
  if (found < 0) {
    // With one candidate the message can list that table's columns; with several it names only the
    // missing column.
    if (candidates.size() == 1)
      return fail(failure, 2,
                  ref.path + ": " + main_[candidates[0]]->asked->name + " has no column " +
                      ref.column + " (its columns: " + columnList(main_[candidates[0]]->info) +
                      ")");
    return fail(failure, 2, ref.path + ": no table of the report has a column " + ref.column);
  }
  return true;
}

// All tables are opened and described before anything is laid out, since names can be checked only
// against the described columns. The lookup's key, index and master field come next, and the
// request last, when the tables are final.
bool ReportRun::prepare(RunFailure& failure) {
  for (const ReportTable& asked : report_.tables) {
    // Stored before open() is called, so that the destructor also releases a table that failed
    // halfway.
    states_.push_back(std::make_unique<TableState>());
    states_.back()->asked = &asked;
    main_.push_back(states_.back().get());
    if (!open(*states_.back(), failure))
      return false;
  }
  if (report_.lookup) {
    states_.push_back(std::make_unique<TableState>());
    lookup_ = states_.back().get();
    lookup_->asked = &report_.lookup->table;
    if (!open(*lookup_, failure))
      return false;
  }
  for (TableState* t : main_)
    if (!layout(*t, failure))
      return false;
  if (lookup_ != nullptr) {
    if (!layout(*lookup_, failure))
      return false;
    int key = findColumn(lookup_->info, report_.lookup->key);
    if (key < 0)
      return fail(failure, 2,
                  report_.lookup->keyPath + ": " + lookup_->asked->name + " has no column " +
                      report_.lookup->key + " (its columns: " + columnList(lookup_->info) + ")");
    lookupKey_ = static_cast<uint16_t>(key);
    // The host's index choice: the single-field entry keyed on the lookup column.
    int entry = -1;
    // Takes the first entry whose leading key field is the lookup column. An entry without key
    // fields is passed over before keyFields[0] is read.
    for (uint16_t e = 0; lookup_->index != nullptr && e < lookup_->index->entryCount; ++e) {
      const IndexEntry& ie = lookup_->index->entries[e];
      if (ie.keyFieldCount > 0 && ie.keyFields[0] == lookupKey_) {
        entry = e;
        break;
      }
    }
    if (entry < 0)
      return fail(failure, 2,
                  report_.lookup->keyPath + ": " + report_.lookup->key +
                      " cannot be a key (the driver offers no index on it)");
    lookup_->index->chosenEntry = static_cast<uint16_t>(entry);
    if (!resolve(report_.lookup->master, masterTable_, masterField_, failure))
      return false;
    TableState& master = *main_[masterTable_];
    uint16_t from = master.field(masterField_).fieldType;
    uint16_t to = lookup_->field(lookupKey_).fieldType;
    // Numbers match numbers, dates match dates and text matches text. The groups follow what
    // convertKey() can convert; a pair let through here that it does not know would give no key,
    // and the masters would appear without details.
    bool numeric = [](uint16_t a) {
      return a == Int16Field || a == Int32Field || a == NumberField;
    }(from) && (to == Int16Field || to == Int32Field || to == NumberField);
    bool dates =
        (from == DateField || from == DateTimeField) && (to == DateField || to == DateTimeField);
    if (!numeric && !dates && !(from == StringField && to == StringField))
      return fail(failure, 2,
                  report_.lookup->path + ": cannot match " + hostTypeName(from) + " field " +
                      master.field(masterField_).columnName + " with " + hostTypeName(to) +
                      " key " + report_.lookup->key);
    // The master field has to be read even if the report does not show it. It is then added as a
    // hidden field and the record laid out anew, which moves offsets and may shift positions.
    auto at = std::find(master.record.begin(), master.record.end(), masterField_);
    if (at == master.record.end()) {
      master.record.push_back(masterField_);
      master.hidden.push_back(true);
      if (!layout(master, failure))
        return false;
    }
    masterPosition_ =
        static_cast<size_t>(std::find(master.record.begin(), master.record.end(), masterField_) -
                            master.record.begin());
  }
  return prepareRequest(failure);
}

// Turns links, selection and sort order into the driver's records. These hold bare pointers into
// texts_, values_, ranges_ and the table descriptions, all of which live as long as this object,
// so build() can hand them over whenever it is called.
bool ReportRun::prepareRequest(RunFailure& failure) {
  const auto& codes = driver_.joinCodes();
  for (const ReportLink& asked : report_.links) {
    TableLink link{};
    size_t fromTable = 0, toTable = 0;
    for (size_t i = 0; i < asked.from.size(); ++i) {
      size_t a = 0, b = 0;
      uint16_t fa = 0, fb = 0;
      if (!resolve(asked.from[i], a, fa, failure) || !resolve(asked.to[i], b, fb, failure))
        return false;
      // The first pair settles the two tables and the others must agree, in the same direction:
      // after A.X = B.X a pair B.Y = A.Y is refused.
      if (i == 0) {
        fromTable = a;
        toTable = b;
      } else if (a != fromTable || b != toTable) {
        return fail(failure, 2,
                    asked.path + ": every column pair of a link joins the same two tables");
      }
      link.fromFields[i] = fa;
      link.toFields[i] = fb;
    }
    if (fromTable == toTable)
      return fail(failure, 2, asked.path + ": a link joins two different tables");
    if (main_[fromTable]->asked->procedure || main_[toTable]->asked->procedure)
      return fail(failure, 2, asked.path + ": a stored procedure cannot be linked");
    // The list is empty when the driver did not give its join options at start-up. The check is
    // then left out and the join type goes to the driver as it is.
    if (!codes.empty() &&
        std::find(codes.begin(), codes.end(), static_cast<int16_t>(asked.joinType)) == codes.end())
      return fail(failure, 2,
                  asked.path + ".join: the driver does not offer join type " +
                      std::to_string(asked.joinType));
    link.fromTable = main_[fromTable]->info;
    link.toTable = main_[toTable]->info;
    link.fieldPairCount = static_cast<uint16_t>(asked.from.size());
    link.joinType = asked.joinType;
    links_.push_back(link);
  }
  for (const ReportSelection& asked : report_.selection) {
    size_t table = 0;
    uint16_t field = 0;
    if (!resolve(asked.field, table, field, failure))
      return false;
    const FieldInfo& f = main_[table]->field(field);
    // The reference stays good while this condition is built, and the pointer to the ranges is
    // taken further down, after the last one has been added, because growing the vector moves
    // them.
    auto& ranges = ranges_.emplace_back();
    for (const ReportRange& r : asked.ranges) {
      SelectionRange range{};
      // Encodes a bound as the field's own type and returns a pointer to the stored bytes. Null
      // means that the failure has already been recorded, and the caller just returns.
      auto encode = [&](const Bound& b) -> void* {
        if (b.value.raw && f.fieldType != StringField) {
          fail(failure, 2,
               b.path + ": like and startsWith apply to text fields; " + std::string(f.columnName) +
                   " is a " + hostTypeName(f.fieldType) + " field");
          return nullptr;
        }
        std::string error;
        auto value = encodeValue(f.fieldType, f.oracleType, b.value, error);
        if (!value) {
          fail(failure, 2, b.path + ": " + std::string(f.columnName) + " " + error);
          return nullptr;
        }
        // The bytes must be in values_ before their address is taken, as the local value ends with
        // this call.
        return values_.emplace_back(std::move(*value)).bytes.data();
      };
      // A missing bound leaves its pointer null, since the range starts zeroed. A range with just
      // an inclusive low of 10 has low set, lowInclusive 1 and high null.
      if (r.low) {
        range.low = encode(*r.low);
        if (range.low == nullptr)
          return false;
        range.lowInclusive = r.low->inclusive ? 1 : 0;
      }
      if (r.high) {
        range.high = encode(*r.high);
        if (range.high == nullptr)
          return false;
        range.highInclusive = r.high->inclusive ? 1 : 0;
      }
      ranges.push_back(range);
    }
    SelectionCondition condition{};
    condition.tableAlias = texts_.emplace_back(mutableText(main_[table]->alias())).data();
    condition.fieldName = texts_.emplace_back(mutableText(f.columnName)).data();
    condition.valueType = f.fieldType;
    condition.include = asked.include ? 1 : 0;
    condition.rangeCount = static_cast<uint16_t>(ranges.size());
    condition.ranges = ranges.data();
    conditions_.push_back(condition);
  }
  for (const ReportSort& asked : report_.sort) {
    size_t table = 0;
    uint16_t field = 0;
    if (!resolve(asked.field, table, field, failure))
      return false;
    // The entries keep the order of the definition, so the first one sorts before the others.
    SortEntry entry{};
    entry.sortField =
        texts_.emplace_back(mutableText(main_[table]->field(field).columnName)).data();
    entry.sortTable = texts_.emplace_back(mutableText(main_[table]->alias())).data();
    entry.ascending = asked.ascending ? 1 : 0;
    sorts_.push_back(entry);
  }
  return true;
}

// Used in three ways: runNow 1 with displayOnly 0 runs the report's query, both 1 give the text
// for display(), and both 0 prepare the lookup before any key is known. With main false, the
// selection, links, sort order and count warning are left out, as they belong to the report's own
// tables.
bool ReportRun::build(const std::vector<TableState*>& tables, bool main, uint16_t runNow,
                      uint16_t displayOnly, SQLQuery& query, RunFailure& failure) {
  std::vector<DataFileHandle*> handles;
  std::vector<DataFileInfo*> infos;
  std::vector<DataFileIndexInfo*> indexes;
  for (TableState* t : tables) {
    handles.push_back(t->handle);
    infos.push_back(t->info);
    indexes.push_back(t->index);
  }
  ParamList* parameterLists[1] = {tables.front()->params};
  QueryOptions options{};
  // Tests whether a threshold was given, not its value, so a threshold of 0 still turns the
  // counting on.
  if (main && report_.countFirstThreshold) {
    options.countFirst = 1;
    options.warnThreshold = *report_.countFirstThreshold;
  }
  OpenRequest request{};
  request.queryOptions = &options;
  std::vector<SelectionCondition*> conditions;
  std::vector<TableLink*> links;
  SortList sortList{};
  if (main) {
    // The addresses are taken now, when conditions_ and links_ no longer grow; taken while they
    // were being filled, they could point to memory the vectors had left.
    for (auto& c : conditions_)
      conditions.push_back(&c);
    for (auto& l : links_)
      links.push_back(&l);
    sortList.sortEntries = sorts_.data();
    sortList.sortCount = static_cast<uint16_t>(sorts_.size());
  }
  ClauseOverrides overrides{};
  char message[MessageSize] = {};
  int32_t rc = api_.SQLBuildAndExecSQLQueryVer20(
      driver_.session(), &request, handles.data(), infos.data(), parameterLists,
      sortList.sortCount > 0 ? &sortList : nullptr, nullptr, indexes.data(),
      static_cast<uint16_t>(tables.size()), conditions.data(),
      static_cast<uint16_t>(conditions.size()), links.data(), static_cast<uint16_t>(links.size()),
      runNow, displayOnly, &overrides, &query, message);
  if (rc == ResultOk)
    return true;
  std::string what = tables.front()->asked->procedure ? tables.front()->asked->name
                     : main                           ? std::string("the report's query")
                                                      : lookup_->asked->name + " (lookup)";
  // Here a cancelled result is put down to the record count warning, which is why explain() with
  // its general wording is not used.
  if (rc == ResultCancelled)
    return fail(failure, 1, what + ": not run: the answer to the record count warning was No");
  // The same result code reads differently by kind: for a procedure it points to the server, for a
  // table to a selection value, which the user can correct in the definition.
  if (rc == ResultFailed && tables.front()->asked->procedure)
    return fail(failure, 1, what + ": the server refused or failed the procedure's block");
  if (rc == ResultFailed)
    return fail(failure, 2, what + ": a selection value cannot be written for its field");
  return fail(failure, 1, explain(what, "SQLBuildAndExecSQLQueryVer20", rc, message, log_));
}

// The alias goes in front as soon as a second table takes part, the lookup's included, since two
// tables may share column names. The ending marks a field of the second buffer, which may also be
// shown from the record.
std::string ReportRun::columnName(const TableState& t, uint16_t field, bool extra) const {
  std::string name = t.field(field).columnName ? t.field(field).columnName : "";
  if (main_.size() + (lookup_ ? 1 : 0) > 1)
    name = t.alias() + "." + name;
  return extra ? name + " (2nd)" : name;
}

// The shown cells of the record just read, as text cells (a lookup's master records are held
// until the lookups are done); its memo texts are fetched first.
std::vector<Cell> ReportRun::cells(TableState& t) {
  // The result is not used here: a failure stays in memoFailure_, which run() checks after each
  // table.
  fetchMemos(t);
  std::vector<Cell> row;
  for (size_t k : t.shownAt) {
    // A position equal to the record's size is what plan() gives for a field it did not find. That
    // test has to come first, as the vectors may not be indexed with it.
    if (k >= t.record.size() || t.hidden[k] || t.nulls[k] != 0) {
      row.push_back(Cell::null());
      continue;
    }
    const FieldInfo& f = t.field(t.record[k]);
    row.push_back(
        f.fieldType == MemoField
            ? Cell::textual(t.memos[k])
            : decodeValue(f.fieldType, t.recordBuffer.data() + f.recordOffset, f.decimals));
  }
  for (size_t k : t.shownExtraAt) {
    if (k >= t.extra.size() || t.extraNulls[k] != 0) {
      row.push_back(Cell::null());
      continue;
    }
    const FieldInfo& f = t.field(t.extra[k]);
    row.push_back(decodeValue(f.fieldType, t.extraBuffer.data() + f.extraOffset, f.decimals));
  }
  return row;
}

// Works out once per report where the shown fields lie, so that no search is needed for each
// record. It must follow the last layout(). With shown {5, 0} and the record {0, 5}, shownAt
// becomes {1, 0}.
void ReportRun::plan(TableState& t) {
  auto positions = [](const std::vector<uint16_t>& fields, const std::vector<uint16_t>& in) {
    std::vector<size_t> at;
    for (uint16_t i : fields)
      at.push_back(static_cast<size_t>(std::find(in.begin(), in.end(), i) - in.begin()));
    return at;
  };
  t.shownAt = positions(t.shown, t.record);
  t.shownExtraAt = positions(t.shownExtra, t.extra);
  t.memoAt.clear();
  // Hidden memo fields are left out, so no text is fetched that nobody will see.
  for (size_t k = 0; k < t.record.size(); ++k)
    if (!t.hidden[k] && t.field(t.record[k]).fieldType == MemoField)
      t.memoAt.push_back(k);
  t.memos.assign(t.record.size(), std::string());
}

// The memo texts of the record just read, fetched in record order, each handed back at once.
bool ReportRun::fetchMemos(TableState& t) {
  for (size_t k : t.memoAt) {
    const FieldInfo& f = t.field(t.record[k]);
    // The text of the previous record stays in memos in this case. The readers look at the null
    // flag first and so do not show it.
    if (t.nulls[k] != 0)
      continue;
    MemoReference reference{};
    // The record holds a reference to the memo, not its text. A copy is passed on because the
    // bytes in the buffer may be unaligned.
    std::memcpy(&reference, t.recordBuffer.data() + f.recordOffset, sizeof reference);
    char* text = nullptr;
    int32_t rc = api_.SQLFetchPersistentMemoField(t.handle, &reference, &text, nullptr);
    // Keeps the first failure and goes on, so the texts that did arrive are still copied and
    // freed. The message is not cleared afterwards, so every later call returns false too.
    if (rc != ResultOk && memoFailure_.empty())
      memoFailure_ = explain(t.asked->name, "SQLFetchPersistentMemoField", rc, nullptr, log_);
    if (text != nullptr) {
      // Copied by the length in the reference and not up to a zero byte, and before the driver
      // gets its memory back.
      t.memos[k].assign(text, reference.length);
      api_.SQLFreePersistentMemoField(nullptr, &text, nullptr);
    } else {
      t.memos[k].clear();
    }
  }
  return memoFailure_.empty();
}

// The shown cells of the record just read, straight from its buffers (and memo texts).
void ReportRun::writeCells(const TableState& t, RecordWriter& out) const {
  for (size_t k : t.shownAt) {
    if (k >= t.record.size() || t.nulls[k] != 0) {
      out.addNull();
      continue;
    }
    const FieldInfo& f = t.field(t.record[k]);
    if (f.fieldType == MemoField)
      out.addText(t.memos[k]);
    else
      out.addValue(f.fieldType, t.recordBuffer.data() + f.recordOffset, f.decimals);
  }
  for (size_t k : t.shownExtraAt) {
    if (k >= t.extra.size() || t.extraNulls[k] != 0) {
      out.addNull();
      continue;
    }
    const FieldInfo& f = t.field(t.extra[k]);
    out.addValue(f.fieldType, t.extraBuffer.data() + f.extraOffset, f.decimals);
  }
}

bool ReportRun::describe(ResultTable& result) {
  // Describes the first table only; describeTable() builds a report that has just one.
  const TableState& t = *main_.front();
  result.columns = {"COLUMN", "TYPE",     "LENGTH", "DECLARED TYPE", "ORACLE CODE", "OFFSET",
                    "SIZE",   "DECIMALS", "KEY"};
  // Marks the columns that lead an index entry, which are the ones prepare() would accept as a
  // lookup key. A further field of a key of several columns is not marked on that account.
  std::vector<bool> keys(t.info->fieldCount, false);
  if (t.index != nullptr)
    for (uint16_t e = 0; e < t.index->entryCount; ++e)
      if (t.index->entries[e].keyFieldCount > 0 && t.index->entries[e].keyFields[0] < keys.size())
        keys[t.index->entries[e].keyFields[0]] = true;
  for (uint16_t i = 0; i < t.info->fieldCount; ++i) {
    const FieldInfo& f = t.field(i);
    result.rows.push_back(
        {Cell::textual(f.columnName ? f.columnName : ""), Cell::textual(hostTypeName(f.fieldType)),
         Cell::integer(formatInteger(f.fieldLength)),
         Cell::textual(describedTypeName(f.oracleType, f.size, f.decimals, f.fieldType)),
         Cell::integer(formatInteger(f.oracleType)), Cell::integer(formatInteger(f.offset)),
         Cell::integer(formatInteger(f.size)), Cell::integer(formatInteger(f.decimals)),
         Cell::textual(keys[i] ? "yes" : "no")});
  }
  return true;
}

// Holds all rows in memory, with neither limit nor progress, which suits small results such as the
// dictionary rows of one table. It ends at the first table that has no further record and drops
// the row begun.
bool ReportRun::collect(std::vector<std::vector<Cell>>& rows, RunFailure& failure) {
  for (TableState* t : main_)
    plan(*t);
  SQLQuery query{};
  if (!build(main_, true, 1, 0, query, failure))
    return false;
  char message[MessageSize] = {};
  for (;;) {
    std::vector<Cell> row;
    for (size_t i = 0; i < main_.size(); ++i) {
      TableState& t = *main_[i];
      // Cleared before each read, so that a flag of the previous record cannot hide a value of
      // this one.
      std::fill(t.nulls.begin(), t.nulls.end(), 0);
      int16_t got = 0;
      int32_t recurring = 0;
      int32_t rc = api_.SQLReadNextRecurringRecord(
          driver_.session(), t.handle, t.recordBuffer.data(), t.nulls.data(), t.extraBuffer.data(),
          t.extraNulls.data(), &got, &recurring, message);
      if (rc != ResultOk)
        return fail(failure, 1,
                    explain(t.asked->name, "SQLReadNextRecurringRecord", rc, message, log_));
      if (got == 0)
        return true;
      std::vector<Cell> part = cells(t);
      row.insert(row.end(), part.begin(), part.end());
    }
    rows.push_back(std::move(row));
  }
}

// The columns' declared types as the dictionary holds them (ALL_TAB_COLUMNS, read through the
// driver as any table is), by column name; empty when the dictionary cannot be read, for a
// procedure's result, or for a name that is not OWNER.TABLE.
std::map<std::string, std::string> declaredTypes(DriverSession& driver, const ReportTable& table,
                                                 const AgentLog* log) {
  std::map<std::string, std::string> types;
  // The name is split at its first period, and both sides must hold something, so ".EMP" and
  // "SCOTT." give no types.
  size_t dot = table.name.find('.');
  if (table.procedure || dot == std::string::npos || dot == 0 || dot + 1 == table.name.size())
    return types;
  // The query is written as an ordinary report definition and takes the usual way through parser
  // and engine. jsonQuote() keeps quotes or backslashes in a name from ending the JSON text early.
  std::string text =
      R"J({"tables": [{"name": "SYS.ALL_TAB_COLUMNS", "fields": ["COLUMN_NAME", "DATA_TYPE",
            "DATA_LENGTH", "DATA_PRECISION", "DATA_SCALE"]}], "selection": [
            {"field": "OWNER", "value": )J" +
      jsonQuote(table.name.substr(0, dot)) + R"J(}, {"field": "TABLE_NAME", "value": )J" +
      jsonQuote(table.name.substr(dot + 1)) + "}]}";
  DefinitionError error;
  auto report = parseDefinition(text, error);
  if (!report)
    return types;
  ReportRun run(driver, *report, log);
  // The failure stays in this function. The declared types are an addition, and describeTable()
  // works without them.
  RunFailure failure;
  std::vector<std::vector<Cell>> rows;
  if (!run.prepare(failure) || !run.collect(rows, failure))
    return types;
  // The cells come in the order of the definition above: name, type, length, precision, scale.
  for (const auto& r : rows) {
    if (r.size() < 5 || r[0].kind == Cell::Kind::Null)
      continue;
    std::string type = r[1].text;
    // Drops decimals from a number's text: "7.00" becomes "7", and a text without a period stays
    // whole.
    auto whole = [](const Cell& c) { return c.text.substr(0, c.text.find('.')); };
    // Precision 7 and scale 2 give NUMBER(7,2), precision 7 and scale 0 give NUMBER(7), and
    // without a precision it stays NUMBER. A length of 10 gives VARCHAR2(10).
    if (type == "NUMBER" && r[3].kind != Cell::Kind::Null) {
      type += "(" + whole(r[3]);
      if (r[4].kind != Cell::Kind::Null && whole(r[4]) != "0")
        type += "," + whole(r[4]);
      type += ")";
    } else if ((type == "VARCHAR2" || type == "CHAR" || type == "RAW" || type == "VARCHAR") &&
               r[2].kind != Cell::Kind::Null) {
      type += "(" + whole(r[2]) + ")";
    }
    types[r[0].text] = type;
  }
  return types;
}

bool ReportRun::display(std::string& text, RunFailure& failure) {
  // Has the driver write the statement with displayOnly set and joins its parts into one text. A
  // procedure call arrives complete in selectKeyword, so the other parts are passed over for it.
  auto show = [&](const std::vector<TableState*>& tables, bool main) {
    SQLQuery query{};
    if (!build(tables, main, 1, 1, query, failure)) {
      // The record starts zeroed and is handed back on this path too, so that texts filled in
      // before a failure are not kept.
      api_.SQLFreeSQLQueryVer110(&query, nullptr);
      return false;
    }
    std::string form;
    for (const char* part :
         {query.selectKeyword, query.selectList, query.fromKeyword, query.fromList})
      if (part != nullptr && !query.isProcedureCall)
        form += part;
    if (query.isProcedureCall && query.selectKeyword != nullptr)
      form = query.selectKeyword;
    if (!query.isProcedureCall && query.whereText != nullptr)
      form += std::string(query.whereKeyword ? query.whereKeyword : "") + query.whereText;
    if (!query.isProcedureCall && query.orderByList != nullptr)
      form += std::string(query.orderByKeyword ? query.orderByKeyword : "") + query.orderByList;
    // Freed only now, as form has its own copy of all the parts.
    api_.SQLFreeSQLQueryVer110(&query, nullptr);
    // Turns CR LF into a plain LF. A CR that stands alone is kept.
    std::string lines;
    for (size_t i = 0; i < form.size(); ++i)
      if (!(form[i] == '\r' && i + 1 < form.size() && form[i + 1] == '\n'))
        lines += form[i];
    text += lines + "\n";
    return true;
  };
  if (!show(main_, true))
    return false;
  if (lookup_ != nullptr) {
    text += "\n-- for each record: the records of " + lookup_->asked->name + " whose " +
            report_.lookup->key + " equals " + main_[masterTable_]->alias() + "." +
            main_[masterTable_]->field(masterField_).columnName + "\n";
    if (!show({lookup_}, false))
      return false;
  }
  return true;
}

// Without a lookup, records go from the read straight to the output. With one, it takes two
// passes: all masters are read into the temporary file, then each is read back and its details are
// looked up. Either way the columns are written in the order of the tables, with the lookup's
// last.
bool ReportRun::run(const ProgressFn& progress, RecordWriter& out, RunOutcome& outcome,
                    RunFailure& failure) {
  std::vector<TableState*> all = main_;
  if (lookup_ != nullptr)
    all.push_back(lookup_);
  std::vector<std::string> columns;
  for (TableState* t : all) {
    for (uint16_t i : t->shown)
      columns.push_back(columnName(*t, i, false));
    for (uint16_t i : t->shownExtra)
      columns.push_back(columnName(*t, i, true));
  }
  for (TableState* t : all)
    plan(*t);
  SQLQuery query{};
  // The query runs before the output is begun, so a refused query leaves no header line behind.
  if (!build(main_, true, 1, 0, query, failure))
    return false;
  // What remains without the lookup's columns belongs to the master: of 10 columns in all and 3
  // from the lookup, the first 7.
  if (lookup_ != nullptr)
    out.setMasterColumns(columns.size() - lookup_->shown.size() - lookup_->shownExtra.size());
  if (!out.begin(columns))
    return fail(failure, 1, "cannot write the output");
  // Serves the whole run, so that a failed write ends it with the same message wherever it occurs.
  auto written = [&] { return out.endRecord() || fail(failure, 1, "cannot write the output"); };

  // Records go to the output as they are read, straight from the record buffers, except for a
  // report with a lookup: its master records are all read first (below), and only those are
  // held, as text cells in a temporary file (MasterSpill).
  uint64_t limit = report_.limit.value_or(0);
  uint64_t read = 0;
  uint64_t shown = 0;  // records written, masters and details
  auto counted = [&] {
    if (!written())
      return false;
    if (progress)
      progress(++shown);
    return true;
  };
  if (progress)
    progress(0);
  std::vector<Cell> row;
  // Made only for a report with a lookup. The file goes away when this function returns, whichever
  // way it does.
  std::optional<MasterSpill> masters;
  if (lookup_ != nullptr) {
    masters.emplace();
    if (!masters->ready())
      return fail(failure, 1, "cannot make a temporary file for the master records");
  }
  char message[MessageSize] = {};
  for (;;) {
    // One read past the limit tells whether the limit withheld a record.
    bool pastLimit = limit != 0 && read >= limit;
    row.clear();
    bool delivered = true;
    for (size_t i = 0; i < main_.size() && delivered; ++i) {
      TableState& t = *main_[i];
      std::fill(t.nulls.begin(), t.nulls.end(), 0);
      int16_t got = 0;
      int32_t recurring = 0;
      int32_t rc = api_.SQLReadNextRecurringRecord(
          driver_.session(), t.handle, t.recordBuffer.data(), t.nulls.data(), t.extraBuffer.data(),
          t.extraNulls.data(), &got, &recurring, message);
      // A read reports the end of the rows through `got`; any other result is not a read.
      if (rc != ResultOk)
        return fail(failure, 1,
                    explain(t.asked->name, "SQLReadNextRecurringRecord", rc, message, log_));
      if (got == 0) {
        // The first table decides whether there is another row. If it has one and a later table
        // does not, the tables are out of step, which is an error and not an end.
        if (i == 0) {
          delivered = false;
          break;
        }
        return fail(failure, 1, t.asked->name + ": no record for the current row");
      }
      // Held masters must be turned into text now, because the next read overwrites the record
      // buffers. Otherwise fetching the memos is enough, and writeCells() takes the rest from the
      // buffers.
      if (lookup_ != nullptr) {
        std::vector<Cell> part = cells(t);
        row.insert(row.end(), part.begin(), part.end());
      } else {
        fetchMemos(t);
      }
      if (!memoFailure_.empty())
        return fail(failure, 1, memoFailure_);
    }
    if (!delivered)
      break;
    if (pastLimit) {
      outcome.limitReached = true;
      break;
    }
    // Counts masters when there is a lookup, so the limit applies to them here and to the details
    // on their own further down.
    ++read;
    if (lookup_ != nullptr) {
      TableState& master = *main_[masterTable_];
      const FieldInfo& f = master.field(masterField_);
      // Stays empty when the master's value is null or cannot be converted. Nothing is looked up
      // for such a master, but it is still written.
      std::optional<std::vector<uint8_t>> key;
      if (master.nulls[masterPosition_] == 0)
        key = convertKey(f.fieldType, master.recordBuffer.data() + f.recordOffset,
                         lookup_->field(lookupKey_).fieldType);
      if (!masters->put(key, row))
        return fail(failure, 1, "cannot write the master records to a temporary file");
      continue;
    }
    out.startRecord();
    for (const TableState* t : main_)
      writeCells(*t, out);
    if (!counted())
      return false;
  }
  if (lookup_ == nullptr)
    return true;

  // The lookups replace the statement whose rows the masters came from, so every master record
  // is read first.
  SQLQuery unused{};
  // Built with runNow 0, since there is no key value yet; the keys come with the lookup calls
  // below.
  if (!build({lookup_}, false, 0, 0, unused, failure))
    return false;
  size_t width = lookup_->shown.size() + lookup_->shownExtra.size();
  uint16_t keyType = lookup_->field(lookupKey_).fieldType;
  uint64_t details = 0;  // over all lookups, as the driver counts them against the limit
  if (!masters->rewind())
    return fail(failure, 1, "cannot read the master records back from a temporary file");
  std::optional<std::vector<uint8_t>> key;
  std::vector<Cell> master;
  for (uint64_t m = 0; m < masters->records(); ++m) {
    if (!masters->get(key, master))
      return fail(failure, 1, "cannot read the master records back from a temporary file");
    bool any = false;
    if (key) {
      // Set for the first call of each master and cleared after it, so the driver can tell a new
      // key from a request for the next record of the same key.
      uint16_t newKey = 1;
      for (;;) {
        TableState& t = *lookup_;
        std::fill(t.nulls.begin(), t.nulls.end(), 0);
        int16_t got = 0;
        // Cleared so that a failure of this call is not explained with the text of an earlier one.
        std::memset(message, 0, sizeof message);
        int32_t rc = api_.SQLLookupMatchingRecurringRecord(
            driver_.session(), t.handle, key->data(), nullptr, keyValueType(keyType), newKey,
            t.recordBuffer.data(), t.nulls.data(), t.extraBuffer.data(), t.extraNulls.data(), &got,
            message);
        newKey = 0;
        if (rc != ResultOk)
          return fail(failure, 1,
                      explain(t.asked->name + " (lookup)", "SQLLookupMatchingRecurringRecord", rc,
                              message, log_));
        if (got == 0)
          break;
        // Checked after the read and before the record is counted. With a limit of 5, five details
        // are written, and a sixth that really exists stops the report; if there is no sixth, the
        // limit is not reported as reached.
        if (limit != 0 && details >= limit) {
          // The limit withholds this detail and everything after it: the report stops here,
          // so no later master is shown as if it had no details.
          outcome.limitReached = true;
          return true;
        }
        ++details;
        if (!fetchMemos(t))
          return fail(failure, 1, memoFailure_);
        // The master's cells are repeated in front of each of its details.
        out.startRecord();
        for (const Cell& cell : master)
          out.addCell(cell);
        writeCells(t, out);
        if (!counted())
          return false;
        any = true;
      }
    }
    // A master without details still gets one record, with nulls in all of the lookup's columns,
    // as in a left outer join.
    if (!any) {
      out.startRecord();
      for (const Cell& cell : master)
        out.addCell(cell);
      for (size_t i = 0; i < width; ++i)
        out.addNull();
      if (!counted())
        return false;
    }
  }
  return true;
}

}  // namespace

// Loads the module, checks its exports, starts the driver and reads its join types. On failure it
// returns null, and the destructor undoes what has been done up to then.
std::unique_ptr<DriverSession> DriverSession::open(const std::string& modulePath,
                                                   RunFailure& failure) {
  std::unique_ptr<DriverSession> driver(new DriverSession());
  std::string error;
  driver->module_ = host::DriverModule::open(modulePath, error);
  if (!driver->module_) {
    fail(failure, 1, "cannot load the driver module " + modulePath + ": " + error);
    return nullptr;
  }
  // Checked before the first call, since calling through a missing export would crash.
  if (!driver->module_->complete()) {
    std::string names;
    for (const auto& n : driver->module_->missingExports())
      names += (names.empty() ? "" : ", ") + n;
    fail(failure, 1, modulePath + " lacks exports: " + names);
    return nullptr;
  }
  const auto& api = driver->api();
  int32_t rc = api.SQLInitPhysicalDatabase(nullptr);
  if (rc != ResultOk) {
    fail(failure, 1, explain("start-up", "SQLInitPhysicalDatabase", rc, nullptr, nullptr));
    return nullptr;
  }
  // Set only after a successful start, so that the destructor does not end a driver that never
  // started.
  driver->started_ = true;
  // The driver writes one pointer per join option, as many as its texts say.
  std::vector<JoinOption*> options(65536, nullptr);
  uint16_t count = 0;
  // A failure here is not fatal. The list of codes then stays empty, and prepareRequest() does not
  // check join types.
  if (api.SQLFetchJoinOptionInfo(options.data(), nullptr, &count, nullptr) == ResultOk) {
    for (uint16_t i = 0; i < count; ++i)
      if (options[i] != nullptr)
        driver->joinCodes_.push_back(options[i]->code);
    // The codes have been copied by now, so the options can go back.
    api.SQLFreeJoinOptionInfo(options.data(), count, nullptr);
  }
  return driver;
}

// Goes backwards through the start: log off, end the driver, and then the module itself is
// released as a member after this body. The calls need the module's functions, so without a module
// there is nothing to do.
DriverSession::~DriverSession() {
  if (!module_)
    return;
  if (session_ != nullptr)
    api().SQLLogOffSQLServer(session_, nullptr);
  if (started_)
    api().SQLTermPhysicalDatabase(nullptr);
}

bool DriverSession::logon(const Connection& connection, const AgentLog* log, RunFailure& failure) {
  LogonInfo info{};
  copyBounded(info.serverName, sizeof info.serverName, connection.service);
  copyBounded(info.databaseName, sizeof info.databaseName, connection.database);
  copyBounded(info.userId, sizeof info.userId, connection.user);
  char password[256] = {};
  if (!connection.passwordEnv.empty()) {
    const char* value = std::getenv(connection.passwordEnv.c_str());
    // Without a dialog nobody can supply the password, so a missing variable is an error. With
    // one, the logon goes on with an empty password and the dialog can ask for it.
    if (value == nullptr && connection.silent)
      return fail(failure, 2,
                  "connection.passwordEnv: the environment variable " + connection.passwordEnv +
                      " is not set");
    if (value != nullptr) {
      // The buffer holds 255 characters and the terminator. Too long a password is refused here,
      // as copyBounded() would cut it and the server would then report a wrong password.
      if (std::strlen(value) > 255)
        return fail(failure, 2,
                    "connection.passwordEnv: the password is longer than 255 characters");
      copyBounded(password, sizeof password, value);
    }
  }
  char message[MessageSize] = {};
  int32_t rc =
      api().SQLLogOnSQLServerVer16(&info, &session_, password, connection.silent ? 1 : 0, message);
  // Comes directly after the call and before any of the returns below, so that no path skips it.
  wipe(password, sizeof password);
  if (rc == ResultOk && session_ != nullptr)
    return true;
  // The destructor logs off whatever session_ holds, so a pointer left by a failed call must not
  // stay.
  session_ = nullptr;
  std::string what = "logon as " + connectText(connection);
  // Errors recorded during the logon come first, as they tell more than the fact that it was given
  // up. After them comes the case that the answers did not suffice, with exit code 2.
  if (rc == ResultCancelled && log != nullptr && !log->loginErrors.empty())
    return fail(failure, 1, what + ": " + log->loginErrors.back());
  if (rc == ResultCancelled && log != nullptr && log->givenUpByAnswers)
    return fail(failure, 2, what + ": " + log->givenUp);
  if (rc == ResultLogonFailed)
    return fail(failure, 1, what + ": the server refused the user or password");
  return fail(failure, 1, explain(what, "SQLLogOnSQLServerVer16", rc, message, log));
}

// Decides by the name alone, without asking the server. All objects of SYS and SYSTEM count, but
// of the public ones only those with a known prefix or name: "PUBLIC.ALL_TABLES" does,
// "PUBLIC.ORDERS" and "SCOTT.ALL_ORDERS" do not.
bool isDictionaryObject(const std::string& name) {
  size_t dot = name.find('.');
  if (dot == std::string::npos)
    return false;
  std::string owner = upper(name.substr(0, dot)), object = upper(name.substr(dot + 1));
  if (owner == "SYS" || owner == "SYSTEM")
    return true;
  if (owner != "PUBLIC")
    return false;
  for (const char* prefix : {"ALL_", "USER_", "DBA_", "V$", "GV$", "V_$", "ROLE_", "SESSION_"})
    if (object.rfind(prefix, 0) == 0)
      return true;
  for (const char* view : {"DUAL",
                           "DICTIONARY",
                           "DICT",
                           "DICT_COLUMNS",
                           "PRODUCT_COMPONENT_VERSION",
                           "TAB",
                           "COL",
                           "CAT",
                           "SEQ",
                           "SYN",
                           "IND",
                           "OBJ",
                           "CLU",
                           "TABS",
                           "COLS",
                           "PUBLICSYN",
                           "SYSCATALOG",
                           "SYSFILES",
                           "TABQUOTAS",
                           "GLOBAL_NAME",
                           "NLS_SESSION_PARAMETERS",
                           "NLS_DATABASE_PARAMETERS",
                           "NLS_INSTANCE_PARAMETERS",
                           "RESOURCE_COST",
                           "TABLE_PRIVILEGES",
                           "COLUMN_PRIVILEGES"})
    if (object == view)
      return true;
  return false;
}

// Fetches the names in one call, leaves out dictionary objects unless they are wanted, and fills
// the result with name and kind. The summary may be null; otherwise it counts the names left out.
bool listTables(DriverSession& driver, const TableListOptions& options, const AgentLog* log,
                ResultTable& result, RunFailure& failure, TableListSummary* summary) {
  FetchOptions fetch{};
  fetch.tables = options.tables;
  fetch.views = options.views;
  fetch.systemTables = options.systemTables;
  fetch.synonyms = options.synonyms;
  fetch.procedures = options.procedures;
  // Patterns are cut to 127 characters, which leaves room for the terminator.
  copyBounded(fetch.tableNamePattern, 128, options.namePattern);
  copyBounded(fetch.creatorPattern, 128, options.ownerPattern);
  fetch.showDialog = options.showDialog;
  fetch.countFirst = options.countFirst ? 1 : 0;
  fetch.warnThreshold = options.countFirst.value_or(0);
  // The driver takes the capacity as a 16-bit number, so a larger one is brought down before the
  // arrays are made and not cut by the cast below.
  uint32_t capacity = std::min<uint32_t>(options.capacity, 65535);
  std::vector<char*> names(capacity, nullptr);
  std::vector<int16_t> kinds(capacity, 0);
  uint32_t count = 0;
  char message[MessageSize] = {};
  int32_t rc = driver.api().SQLFetchTableNameListVer19(
      driver.session(), nullptr, names.data(), kinds.data(), static_cast<uint16_t>(capacity),
      &count, &fetch, message);
  // The listing tells a procedure from a data object, but not a table from a view or a
  // synonym: the kind names what the asked kinds leave possible.
  std::string data;
  for (auto [asked, kind] :
       {std::pair{options.tables || options.systemTables, "table"},
        std::pair{options.views, "view"}, std::pair{options.synonyms, "synonym"}})
    if (asked)
      data += (data.empty() ? "" : " or ") + std::string(kind);
  // With three kinds, "table or view or synonym" becomes "table, view or synonym". With two there
  // is a single " or ", which both searches find, and nothing changes.
  if (data.find(" or ") != data.rfind(" or "))
    data.replace(data.find(" or "), 4, ", ");
  // Someone who asks for an owner gets that owner's objects, including SYS, without having to ask
  // for the dictionary as well.
  bool showDictionary = options.dictionary || !options.ownerPattern.empty();
  result.columns = {"NAME", "KIND"};
  // The count is checked against the capacity as well, since it is a 32-bit number from the driver
  // and the arrays end at the capacity.
  for (uint32_t i = 0; i < count && i < capacity; ++i) {
    if (names[i] == nullptr)
      continue;
    if (!showDictionary && isDictionaryObject(names[i])) {
      if (summary != nullptr)
        ++summary->dictionaryHidden;
      continue;
    }
    result.rows.push_back(
        {Cell::textual(names[i]), Cell::textual(kinds[i] == StoredProcedure ? "procedure" : data)});
  }
  // Called before the result code is looked at, so names delivered before a failure are handed
  // back too.
  driver.api().SQLFreeTableNameList(names.data(), static_cast<int32_t>(std::min(count, capacity)),
                                    nullptr);
  if (rc != ResultOk) {
    result.rows.clear();
    return fail(failure, 1, explain("table list", "SQLFetchTableNameListVer19", rc, message, log));
  }
  return true;
}

bool describeTable(DriverSession& driver, const ReportTable& table, const AgentLog* log,
                   ResultTable& result, RunFailure& failure) {
  ReportDefinition report;
  report.tables.push_back(table);
  {
    // Lives in a block of its own, so the table is closed again before declaredTypes() opens the
    // dictionary through the same session.
    ReportRun run(driver, report, log);
    if (!run.prepare(failure))
      return false;
    run.describe(result);
  }
  // What the driver's description leaves out (a NUMBER's precision) the dictionary says.
  std::map<std::string, std::string> declared = declaredTypes(driver, table, log);
  // Replaces the DECLARED TYPE cell, the fourth, by the dictionary's wording, matched by column
  // name. A column the dictionary does not list keeps the type from the driver's description.
  for (auto& row : result.rows) {
    auto it = declared.find(row[0].text);
    if (it != declared.end())
      row[3] = Cell::textual(it->second);
  }
  return true;
}

bool reportSql(DriverSession& driver, const ReportDefinition& report, const AgentLog* log,
               std::string& text, RunFailure& failure) {
  // The tables are closed when this returns, whether or not prepare() succeeded; display() is
  // reached only if it did.
  ReportRun run(driver, report, log);
  return run.prepare(failure) && run.display(text, failure);
}

bool runReport(DriverSession& driver, const ReportDefinition& report, const AgentLog* log,
               const ProgressFn& progress, RecordWriter& out, RunOutcome& outcome,
               RunFailure& failure) {
  // The run object lasts for this one report, so the session can be used for the next one
  // afterwards with no table left open.
  ReportRun run(driver, report, log);
  return run.prepare(failure) && run.run(progress, out, outcome, failure);
}

}  // namespace xo::runner
