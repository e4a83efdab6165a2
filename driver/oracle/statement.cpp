/*
 * Statements on the cursor's data areas: each operation one OCI call through ociCall().
 */
#include "oracle/statement.h"

#include <cstring>

#include "oracle/cursor.h"
#include "oracle/oci_error.h"

namespace xo {

// Both the failure code and the message come from the logon area, since this describe runs without
// a cursor area.
uint16_t describeProcedure(Lda_Def* logon, const char* name, ProcedureArguments& out) noexcept {
  // The count goes in as the capacity of the arrays and comes back as the number of entries
  // described, so it is set before each call.
  out.count = ProcedureArguments::Max;
  char empty[1] = {'\0'};
  sword result =
      odessp(logon, oraText(name != nullptr ? name : empty), static_cast<size_t>(-1), nullptr, 0,
             nullptr, 0, out.overload, out.position, out.level, reinterpret_cast<text**>(out.names),
             out.nameLength, out.dataType, out.hasDefault, out.mode, out.size, out.precision,
             out.scale, out.radix, out.spare, &out.count);
  return ociCall(*logon, result);
}

// The statement keeps a reference to the cursor's area, so the cursor must outlive it.
Statement Statement::onSecondary(OraCursor& cursor) noexcept {
  return Statement(cursor.secondaryArea(), cursor.logonArea());
}

Statement Statement::onPrimary(OraCursor& cursor) noexcept {
  return Statement(cursor.primaryArea(), cursor.logonArea());
}

// With Deferred, an error in the SQL can surface only at a later call, such as execute().
uint16_t Statement::parse(const char* sql, ParseMode mode) noexcept {
  return ociCall(area_,
                 oparse(&area_, oraText(sql), -1, static_cast<sword>(mode), Version7Behaviour));
}

uint16_t Statement::define(sword position, void* buffer, sword size, sword externalType,
                           sb2* indicator, ub2* columnCode) noexcept {
  return ociCall(area_, odefin(&area_, position, static_cast<ub1*>(buffer), size, externalType, -1,
                               indicator, nullptr, -1, -1, nullptr, columnCode));
}

// The address of `resultArea` itself is bound, so the area must stay in place until the block has
// executed.
uint16_t Statement::bindCursorVariable(const char* placeholder, Cda_Def& resultArea) noexcept {
  return ociCall(area_,
                 obndra(&area_, oraText(placeholder), -1, reinterpret_cast<ub1*>(&resultArea), -1,
                        OCI7_EXT_CURSOR, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, 0));
}

uint16_t Statement::execute() noexcept {
  return ociCall(area_, oexec(&area_));
}

uint16_t Statement::executeAndFetch(ub4 rows) noexcept {
  // The two ones are the cancel and exact flags: the query is cancelled after the fetch, and a row
  // count other than `rows` comes back as an error code.
  return ociCall(area_, oexfet(&area_, rows, 1, 1));
}

uint16_t Statement::fetch() noexcept {
  return ociCall(area_, ofetch(&area_));
}

uint16_t Statement::describeColumn(sword position, DescribedColumn& column) noexcept {
  // Capacity going in, length coming out: without the reset, a column reused after a 4-byte name
  // would offer only 4 bytes for the next.
  column.nameLength = static_cast<sb4>(sizeof column.name);
  return ociCall(
      area_, odescr(&area_, position, &column.size, &column.type, column.name, &column.nameLength,
                    &column.displaySize, &column.precision, &column.scale, &column.nullable));
}

uint16_t Statement::cancel() noexcept {
  // Cleared first, so the destructor does not cancel a second time, even when this cancel fails.
  cancelOnExit_ = false;
  return ociCall(area_, ocan(&area_));
}

void Statement::message(uint16_t code, char* buffer, std::size_t size) const noexcept {
  oracleMessage(logon_, code, buffer, size);
}

uint16_t queryText(Cda_Def& area, Lda_Def* logon, const char* sql, char* value,
                   std::size_t size) noexcept {
  Statement statement(area, logon);
  // Leaves an empty text on the early returns below; `size` must be at least 1.
  std::memset(value, 0, size);
  if (uint16_t code = statement.parse(sql, ParseMode::Immediate))
    return code;
  if (uint16_t code = statement.define(1, value, static_cast<sword>(size), OCI7_EXT_STRING))
    return code;
  if (uint16_t code = statement.execute())
    return code;
  // Any fetch code, 1403 or another, yields the empty text and still a result of 0.
  if (statement.fetch() != 0)
    value[0] = '\0';
  value[size - 1] = '\0';
  return 0;
}

}  // namespace xo
