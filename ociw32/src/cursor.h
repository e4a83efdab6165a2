// A cursor: one statement of a session from parse to the end of its rows.
//
// Parse keeps the text; the statement is compiled at once, or at the first define, describe,
// bind check or execute when the parse was deferred (and so are its errors). A query's rows
// are stepped out of SQLite straight into the caller's defined buffers, row after row of the
// array, with the conversions of the external types; nothing is allocated per row.
#ifndef OCIW32_SRC_CURSOR_H
#define OCIW32_SRC_CURSOR_H

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oci7.h"
#include "../sql/frontend.h"
#include "date_text.h"
#include "ora_error.h"
#include "session.h"

namespace ociw32 {

struct Define {
  bool set = false;
  uint8_t* buf = nullptr;
  int32_t bufl = 0;
  int32_t ftype = 0;
  int16_t* ind = nullptr;
  uint16_t* rlen = nullptr;
  uint16_t* rcode = nullptr;
};

struct Bind {
  std::string name;  // upper case, without ':'
  int32_t ftype = 0;
  uint8_t* value = nullptr;
  int32_t length = 0;
  int16_t* ind = nullptr;
  Cda_Def* cursorArea = nullptr;  // type 102
  uint16_t* alen = nullptr;       // the value's actual length, read at execute

  // The length of the value to send: alen's for the types of varying length.
  int32_t valueLength() const {
    if (alen != nullptr &&
        (ftype == OCI7_EXT_VARCHAR2 || ftype == OCI7_EXT_LONG || ftype == OCI7_EXT_CHAR) &&
        *alen < length)
      return *alen;
    return length;
  }
};

// Writes a row's ROWID into the cursor area's rid: the table's object number, then the
// stand-in's ROWID value (the row's SQLite rowid) as block (value / 65536) and row (value % 65536).
void setRowid(Cda_Def* area, int64_t tableId, int64_t rowid);

// Every fetched value by the full conversion, none by the cursor's shortcuts for the usual
// pairs of column and define (tests compare the two ways); off unless set.
void setGeneralConversionOnly(bool on);
// Every query compiled in full, none from a cursor's kept shape (tests compare the two); off
// unless set.
void setFullCompileOnly(bool on);

class Cursor {
 public:
  Cursor(Session& session, Cda_Def* area);
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  Session* session() const { return session_; }
  Cda_Def* area() const { return area_; }

  OraError parse(const char* text, int32_t length, bool deferred);
  OraError define(int32_t pos, uint8_t* buf, int32_t bufl, int32_t ftype, int16_t* ind,
                  uint16_t* rlen, uint16_t* rcode);
  OraError describe(int32_t pos, sb4* dbsize, sb2* dbtype, sb1* cbuf, sb4* cbufl, sb4* dsize,
                    sb2* prec, sb2* scale, sb2* nullok);
  // array: an array of values (a PL/SQL table bind).
  OraError bind(const char* name, int32_t namel, uint8_t* value, int32_t valuel, int32_t ftype,
                int16_t* ind, uint16_t* alen = nullptr, bool array = false);
  OraError execute();
  // Fetches up to n rows into the defined buffers; 1403 when the rows end in this call.
  OraError fetch(uint32_t n);
  OraError exactCheck();
  OraError readLong(int32_t pos, uint8_t* buf, int32_t bufl, int32_t dtype, ub4* retl,
                    int32_t offset);
  OraError cancel();

  // The rows delivered so far (the area's rows-processed count).
  uint32_t rowsProcessed() const { return rows_; }

  // A procedure opened a result set into this cursor's cursor variable.
  void installResultSet(sqlite3_stmt* stmt, std::vector<sql::ResultColumn> columns,
                        std::shared_ptr<const AccessMap> rights);
  // The session went away or closes: statement and state are dropped.
  void abandon();
  void detachFromSession();

 private:
  OraError compileIfNeeded();
  OraError compile();
  OraError applyDefine(int32_t pos, const Define& d);
  // Defines made after a deferred parse, applied when the statement is compiled.
  struct PendingDefine {
    int32_t pos;
    Define define;
  };
  std::vector<PendingDefine> pendingDefines_;
  OraError applyPending(const std::vector<PendingDefine>& pending);
  void clearStatement();
  OraError bindParameters(sqlite3_stmt* stmt, const std::vector<std::string>& names);
  // Settles, once per fetch call, how each column's values are converted (fetchPlan_).
  void planFetch();
  // Any value of column c, with every conversion and its errors.
  OraError convertValue(size_t c, uint32_t row, sqlite3_value* value, int vtype,
                        int32_t& statementCode);
  OraError runNonQuery();

  Session* session_;
  Cda_Def* area_;

  std::string text_;
  bool havePending_ = false;  // a deferred parse waits for its compile
  bool parsed_ = false;       // a statement is there (compiled)
  bool ddlDone_ = false;      // DDL runs at parse time unless deferred
  sql::Statement statement_;
  sql::CompiledStatement compiled_;
  // The shape cache: the compiled form of the last query this cursor compiled whose literals
  // could be told apart in it, like a server's shared statement cache. A query that differs
  // from it only in the values of its literals (integers and plain quoted texts, as a lookup
  // by key does) is not parsed or compiled again: when SQLite's program for the kept text
  // with a parameter in each literal's place is the literal text's own but for where each
  // literal is loaded, that statement is kept prepared and run with the new literals bound;
  // otherwise the kept SQLite text with the new literals put in is prepared afresh. The
  // kept form serves only while the session ran nothing but queries and DML (shapeStamp,
  // checked at the compile) and no other connection committed (dataVersion, checked in the
  // read transaction of the statement's first step, or at a describe before it: a form found
  // out of date then is compiled again in full), and only for a shape whose compiled form
  // was found to take its literals as written: compiled again with other literals, it
  // differs only in them.
  struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  struct Shape {
    bool valid = false;
    std::string key;  // the text with each literal's place marked
    uint64_t stamp = 0;
    int64_t dataVersion = -1;
    std::vector<std::string> pieces;  // the SQLite text around the literals
    std::vector<uint16_t> slots;      // per gap between pieces: which literal goes there
    std::vector<sql::ResultColumn> columns;
    std::vector<sql::QualifiedName> objects;
    std::shared_ptr<const AccessMap> rights;
    // The SQLite text with ?N in the place of the text's Nth literal, prepared (null when
    // its program differs from the literal text's), and the rights it was prepared with.
    std::string boundText;
    std::unique_ptr<sqlite3_stmt, StmtFinalizer> bound;
    std::shared_ptr<const AccessMap> boundRights;
  };
  Shape shape_;
  std::string lastShapeKey_;  // the shape of the last query compiled in full: a shape is
                              // kept (compiled twice) only when it comes again
  // A shape found not to take its literals as written, and the stamp it was tried under: not
  // tried again until the stamp moves.
  std::string refusedShapeKey_;
  uint64_t refusedStamp_ = 0;
  bool compileFromShape();
  // Keeps the shape of the query just compiled in full; version is the data version read
  // before that compile. False when the compiled form does not take its literals as written.
  bool keepShape(const std::vector<std::string>& literals, int64_t version);
  void prepareBound(Shape& shape, const std::vector<std::string>& literals);
  // The statement came from the shape and the data version is still to be checked.
  bool shapeUnchecked_ = false;
  // The kept form is out of date: the text compiled in full, the defines kept.
  OraError compileAgainInFull();
  // The names bound as CHAR or CHARZ (types 96, 97), sorted; the statement is compiled again
  // at execute when they differ from those it was compiled with.
  std::vector<std::string> charBinds() const;
  OraError compileForCharBinds();
  bool stmtKept_ = false;  // stmt_ is shape_.bound's: reset, never finalized, when done
  sqlite3_stmt* stmt_ = nullptr;
  std::shared_ptr<const AccessMap> rights_;  // what the statement was compiled with
  bool isQuery_ = false;
  std::vector<sql::ResultColumn> columns_;
  std::vector<Define> defines_;

  std::vector<Bind> binds_;
  std::vector<std::string> compiledCharBinds_;
  // The object number a fetched binary ROWID carries: of the one table the query reads (0
  // for a join, a view or a procedure's result set).
  int64_t queryTableId();
  int64_t queryTableId_ = 0;
  // The statement text's placeholders (upper case, without ':'), read at the first bind.
  void readPlaceholders();
  std::vector<std::string> placeholders_;
  bool placeholdersRead_ = false;
  bool placeholdersKnown_ = false;  // the text could be read
  bool plsqlBlock_ = false;         // BEGIN or DECLARE
  FastDateFormat fastDate_;
  // One column as a fetch call converts it: where row 0's value, indicator, length and
  // return code go, and how far apart the rows' values are. A column of the usual kinds is
  // written by fetch itself when its value is of the expected storage class and fits; NULLs,
  // other classes, truncation, overflow and every other define go to convertValue, as do
  // LONG columns (kept for oflng whether defined or not). Columns not defined are left out.
  enum : uint8_t {
    kFetchGeneral,
    kFetchInt16,
    kFetchInt32,
    kFetchInt64,
    kFetchDouble,
    kFetchDateFixed,  // the session's usual date form, with room for it
    kFetchDateText,   // another date form the cursor writes itself
    kFetchText,       // a text without lengths
    kFetchTextLength  // a text whose lengths are stored, in a buffer of at most 65536 bytes
  };
  struct FetchColumn {
    uint8_t* buf;
    uint8_t* next;  // where the next row's value of the call goes
    size_t size;    // the define's buffer length: bytes from one row's value to the next
    int16_t* ind;
    uint16_t* rlen;
    uint16_t* rcode;
    int32_t bufl;
    int32_t fixedLength;  // the length of every value fetch writes itself, -1 when it varies
    int column;           // from 0
    uint8_t kind;
  };
  std::vector<FetchColumn> fetchPlan_;
  // The indicators, return codes and fixed lengths of the values fetch wrote itself are
  // written for the whole batch when it ends (finishBatch), in one pass per column. A value
  // of such a column that convertValue wrote is kept here with what convertValue left in its
  // row, and put back after that pass.
  struct SlowValue {
    uint32_t plan;  // index in fetchPlan_
    uint32_t row;
    int16_t ind;
    uint16_t rlen;
    uint16_t rcode;
  };
  std::vector<SlowValue> slowValues_;
  // A value fetch does not write itself: convertValue's, and kept in slowValues_ when its
  // column's others are fetch's. False with fetchError_ when the fetch fails there.
  // The value is read again from the statement's row.
  bool convertSlow(size_t p, uint32_t row);
  // Steps and converts up to n rows of a fetch call. status is SQLITE_ROW when the n rows
  // are done or a NULL or cut value without an indicator ends the call after its row,
  // SQLITE_DONE at the end of the rows, -1 when a value's conversion failed (fetchError_, in
  // the plan's column failedPlan_ of row `rows`), else the step's failure.
  struct BatchEnd {
    uint32_t rows;
    int status;
  };
  BatchEnd fetchBatch(uint32_t n);
  size_t failedPlan_ = 0;
  OraError fetchError_;
  // The fetch call's code for a NULL or a cut value without an indicator.
  int32_t statementCode_ = 0;
  // Rows [0, rows) are done, and in row `rows` the plan's columns [0, partial).
  void finishBatch(uint32_t rows, size_t partial);
  std::vector<std::string> longCache_;  // current row's LONG / LONG RAW values, for oflng
  std::vector<uint8_t> longValid_;
  bool executed_ = false;
  bool endOfData_ = false;
  bool haveRow_ = false;
  uint32_t rows_ = 0;
  // The physical table a DML statement writes and its object number, found at its first
  // execute, for the cursor area's ROWID.
  bool rowTableKnown_ = false;
  std::string rowTable_;
  int64_t rowTableId_ = 0;
};

}  // namespace ociw32

#endif
