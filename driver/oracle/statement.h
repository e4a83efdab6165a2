/*
 * Statements on one of the cursor's data areas, in the words of the subsystems that run them:
 * the counts, dictionary look-ups and describes on the `secondary` area, the block that opens
 * a cursor variable, the description of the result set in the `primary` area, and the
 * describe of a stored procedure's arguments on the logon area. With OraCursor this is the
 * only code of the driver that calls the OCI; every call goes through ociCall().
 *
 * Results are Oracle's return codes (0 for success), as the cursor's are.
 */
#ifndef XO_DRIVER_ORACLE_STATEMENT_H
#define XO_DRIVER_ORACLE_STATEMENT_H

#include <cstddef>
#include <cstdint>

#include "oci7.h"

namespace xo {

class OraCursor;

// When the server parses a statement: at once, or with its execution (one round trip less).
// Both parse with Oracle 7 behaviour.
enum class ParseMode : int16_t { Immediate = 0, Deferred = 1 };

// The language flag of every parse: Oracle 7 behaviour.
constexpr int16_t Version7Behaviour = 2;

// One select-list column as the server describes it.
struct DescribedColumn {
  static constexpr std::size_t NameSize = 35;
  sb4 size = 0;
  sb2 type = 0;
  sb1 name[NameSize] = {};
  sb4 nameLength = 0;  // bytes of `name` used
  sb4 displaySize = 0;
  sb2 precision = 0;
  sb2 scale = 0;
  sb2 nullable = 0;
};

// The arguments of a stored procedure as the server describes them: up to Max entries,
// each a top-level argument (level 0) or a component of one.
struct ProcedureArguments {
  static constexpr std::size_t Max = 100;
  static constexpr std::size_t NameSize = 30;
  ub2 overload[Max];
  ub2 position[Max];
  ub2 level[Max];
  char names[Max][NameSize];
  ub2 nameLength[Max];
  ub2 dataType[Max];
  ub1 hasDefault[Max];
  ub1 mode[Max];
  ub4 size[Max];
  sb2 precision[Max];
  sb2 scale[Max];
  ub1 radix[Max];
  ub4 spare[Max];
  ub4 count;  // entries described (may exceed Max: only Max are filled)
};

// Describes the arguments of the procedure `name` (owner.name or owner.package.name) on the
// logon area. 0, or the logon area's code.
uint16_t describeProcedure(Lda_Def* logon, const char* name, ProcedureArguments& out) noexcept;

// A statement on one data area. The area stays the cursor's; the statement drives it. A
// statement whose area must not be left holding it asks for cancelOnExit(): the cancel then
// runs on every way out of the statement's scope.
class Statement {
 public:
  // On `area`; `logon` gives Oracle's message texts.
  Statement(Cda_Def& area, Lda_Def* logon) noexcept : area_(area), logon_(logon) {}
  // On the secondary area of `cursor` (which must be open).
  static Statement onSecondary(OraCursor& cursor) noexcept;
  // On the primary area of `cursor`, for a result set the cursor's own operations did not
  // parse (one a cursor variable opened).
  static Statement onPrimary(OraCursor& cursor) noexcept;
  ~Statement() {
    if (cancelOnExit_)
      (void)cancel();
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept
      : area_(other.area_), logon_(other.logon_), cancelOnExit_(other.cancelOnExit_) {
    other.cancelOnExit_ = false;
  }

  uint16_t parse(const char* sql, ParseMode mode) noexcept;
  // Output column `position` (from 1) into `buffer` of `size` bytes in `externalType`; the
  // indicator and the column's return code when asked for.
  uint16_t define(sword position, void* buffer, sword size, sword externalType,
                  sb2* indicator = nullptr, ub2* columnCode = nullptr) noexcept;
  // Binds `placeholder` (":NAME") to a cursor variable that opens its result set in
  // `resultArea`.
  uint16_t bindCursorVariable(const char* placeholder, Cda_Def& resultArea) noexcept;
  uint16_t execute() noexcept;
  // Executes and fetches the first `rows` rows in one round trip.
  uint16_t executeAndFetch(ub4 rows) noexcept;
  // The next row into the defined buffers: 0, 1403 after the last, or Oracle's code.
  uint16_t fetch() noexcept;
  // Select-list column `position` (from 1): 0, 1007 past the last column, or Oracle's code.
  uint16_t describeColumn(sword position, DescribedColumn& column) noexcept;
  // Ends the area's statement. The cancel asked for by cancelOnExit() has run.
  uint16_t cancel() noexcept;
  void cancelOnExit() noexcept { cancelOnExit_ = true; }

  // The area's code after the last call, and Oracle's message for a code.
  uint16_t returnCode() const noexcept { return area_.rc; }
  void message(uint16_t code, char* buffer, std::size_t size) const noexcept;

 private:
  Cda_Def& area_;
  Lda_Def* logon_;
  bool cancelOnExit_ = false;
};

// A query of one text value on `area`: parsed at once, column 1 defined as text of `size`
// bytes, executed, its first row fetched. 0 with the value (empty when no row came, always
// terminated), or the code of the parse, define or execution that failed.
uint16_t queryText(Cda_Def& area, Lda_Def* logon, const char* sql, char* value,
                   std::size_t size) noexcept;

}  // namespace xo

#endif
