/*
 * The anonymous PL/SQL block that runs a stored procedure: "BEGIN name( args); END;", the
 * cursor variable as a bind placeholder and every other argument as a literal made from the
 * parameter's text form.
 *
 * What reaches the server is either the driver's own text or a literal it quoted: a name that
 * is a plain upper-case identifier path is written as it is (the form the catalogue lists),
 * any other name is written as quoted identifiers, and a name that no quoting can make safe
 * (a double quote, a control character, an empty part) is refused, as is a placeholder name
 * that is not a plain identifier.
 */
#ifndef XO_DRIVER_PROCEDURES_PROCEDURE_BLOCK_H
#define XO_DRIVER_PROCEDURES_PROCEDURE_BLOCK_H

#include <cstdint>

#include "interface/allocator.h"
#include "handle/data_file_handle.h"
#include "interface/driver_api.h"

namespace xo {

// Builds the block for the procedure `name` (OWNER.NAME or OWNER.PACKAGE.NAME) with the
// arguments of `list`. ResultOk with the text in `block`; ResultNoMemory; ResultFailed when
// the name or a placeholder cannot be written safely (`block` then empty).
int32_t BuildProcedureBlock(const char* name, const ParamList& list,
                            UniqueBlock<char>& block) noexcept;

// The same for the procedure of an opened handle (its name already unwrapped).
int32_t BuildProcedureBlock(const DataFileHandle& handle, const ParamList& list,
                            UniqueBlock<char>& block) noexcept;

// Whether `text` is an Oracle number literal: an optional sign, digits with at most one
// decimal point and at least one digit, then optionally E or e, an optional sign and digits.
bool isNumberLiteral(const char* text) noexcept;

}  // namespace xo

#endif
