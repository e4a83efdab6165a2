/*
 * odessp, the parameter prompt on the handle's own list, and the run of the procedure block.
 */
#include "procedures/procedure_run.h"

#include <cstring>

#include "interface/allocator.h"
#include "oracle/oci_error.h"
#include "procedures/param_list.h"
#include "procedures/param_prompt.h"
#include "procedures/procedure_block.h"

namespace xo {
namespace {

// The output arrays of one odessp call.
struct ArgumentDescription {
  // The arrays are parallel: index i in each describes the same entry. Names are fixed-width and
  // carry no terminator, so a name can only be read together with its nameLength.
  ub2 overload[DescribedArgumentsMax];
  ub2 position[DescribedArgumentsMax];
  ub2 level[DescribedArgumentsMax];
  char names[DescribedArgumentsMax][ParamNameMax];
  ub2 nameLength[DescribedArgumentsMax];
  ub2 dataType[DescribedArgumentsMax];
  ub1 hasDefault[DescribedArgumentsMax];
  ub1 mode[DescribedArgumentsMax];
  ub4 size[DescribedArgumentsMax];
  sb2 precision[DescribedArgumentsMax];
  sb2 scale[DescribedArgumentsMax];
  ub1 radix[DescribedArgumentsMax];
  ub4 spare[DescribedArgumentsMax];
  // In and out: the capacity of the arrays before the call, the number of entries described after
  // it.
  ub4 count;
};

// A null errorText drops the message; any other must have room for MessageBufferSize bytes.
void writeMessage(char* errorText, const char* message) noexcept {
  if (errorText != nullptr)
    copyBounded(errorText, MessageBufferSize, message);
}

// After a Cancel the values the dialog converted before it are dropped.
void dropValues(ParamList& list) noexcept {
  for (uint32_t i = 0; i < list.count; ++i) {
    if (list.items[i] != nullptr)
      clearValue(*list.items[i]);
  }
}

}  // namespace

// List order decides when there are several cursor variables; null entries are skipped.
const ProcParameter* firstCursorParameter(const ParamList& list) noexcept {
  for (uint32_t i = 0; i < list.count; ++i) {
    const ProcParameter* parameter = list.items[i];
    if (parameter != nullptr && parameter->typeCode == ParamCursor)
      return parameter;
  }
  return nullptr;
}

int32_t describeProcedureParameters(OraCursor* cursor, const char* name, ParamList& list,
                                    char* errorText) noexcept {
  // This precedes clearParamList, so a closed cursor leaves the list as it was.
  if (OraCursor::ifOpen(cursor) == nullptr) {
    writeMessage(errorText, CursorNotOpenMessage);
    return ResultError;
  }
  // Describing again starts afresh: the arguments appended twice would not match the
  // procedure.
  clearParamList(list);

  // Allocated on the heap, which keeps the arrays off the stack.
  UniquePtr<ArgumentDescription> described = makeUnique<ArgumentDescription>();
  if (described == nullptr)
    return ResultNoMemory;
  ArgumentDescription& d = *described;
  std::memset(&d, 0, sizeof d);
  // Must follow the memset, which would otherwise tell odessp that the arrays have no room.
  d.count = DescribedArgumentsMax;
  Lda_Def* logon = cursor->logonArea();
  char objectName[1] = {'\0'};
  text* object = reinterpret_cast<text*>(name != nullptr ? const_cast<char*>(name) : objectName);
  // The length -1 marks the name as NUL-terminated. Errors are reported in the logon area, so the
  // code and its message are both taken from there.
  sword result =
      odessp(logon, object, static_cast<size_t>(-1), nullptr, 0, nullptr, 0, d.overload, d.position,
             d.level, reinterpret_cast<text**>(d.names), d.nameLength, d.dataType, d.hasDefault,
             d.mode, d.size, d.precision, d.scale, d.radix, d.spare, &d.count);
  uint16_t code = ociCall(*logon, result);
  if (code != OraSuccess) {
    if (errorText != nullptr)
      oracleMessage(logon, code, errorText, MessageBufferSize);
    return ResultError;
  }

  // Bounds the loop by the arrays, whatever count comes back.
  const std::size_t entries = d.count < DescribedArgumentsMax ? d.count : DescribedArgumentsMax;
  for (std::size_t i = 0; i < entries; ++i) {
    // Components of record and table arguments sit at deeper levels. An entry without a
    // name is no argument: the describe gives one for a procedure without arguments.
    std::size_t length = d.nameLength[i] < ParamNameMax ? d.nameLength[i] : ParamNameMax;
    // A record argument with two fields arrives as levels 0, 1, 1 and yields one parameter.
    if (d.level[i] != 0 || length == 0)
      continue;
    // For P_ID with nameLength 4, bytes 0 to 3 are copied and the terminator goes to index 4; the
    // extra byte serves a name of full length.
    char argumentName[ParamNameMax + 1];
    std::memcpy(argumentName, d.names[i], length);
    argumentName[length] = '\0';
    int16_t typeCode = TypeCodeFromOracle(d.dataType[i], d.precision[i], d.scale[i]);
    ParameterPtr parameter(makeParameter(typeCode, d.precision[i], d.scale[i], argumentName));
    if (parameter == nullptr || takeFailed(*parameter) != 0)
      return ResultNoMemory;
    if (!appendParameter(list, parameter.get()))
      return ResultNoMemory;
    // The list owns the parameter once the append succeeded; until then the smart pointer frees it
    // on an early return.
    parameter.release();
  }
  if (list.count == 0)
    return ResultOk;

  // The dialog edits the list itself, so a Cancel has to clear values but keeps the described
  // parameters.
  if (showParameterDialog(list) == 0) {
    dropValues(list);
    return ResultCancelled;
  }
  return ResultOk;
}

int32_t openProcedureCursor(OraCursor& cursor, const char* name, const ParamList& list,
                            Cda_Def& resultArea) noexcept {
  UniqueBlock<char> block;
  int32_t built = BuildProcedureBlock(name, list, block);
  // The builder's ResultFailed means text that cannot be written, while here that code stands for
  // a refusal by the server, hence the translation.
  if (built == ResultFailed)
    return ResultRejected;
  if (built != ResultOk)
    return built;

  Cda_Def& area = cursor.secondaryArea();
  // Length -1 again means NUL-terminated, and the 0 asks for an undeferred parse, so a bad block
  // fails here and not at the execute.
  if (ociCall(area, oparse(&area, reinterpret_cast<text*>(block.get()), -1, 0, 2)) != 0) {
    return ResultFailed;
  }
  // Without a cursor variable the block still runs, and resultArea is left alone.
  if (const ProcParameter* cursorParameter = firstCursorParameter(list)) {
    // The placeholder was checked to be a plain identifier of at most the name's length.
    char placeholder[ParamNameMax + 2 + 1];
    const char* parameterName = cursorParameter->name;
    std::size_t length = std::strlen(parameterName);
    // The longest name accepted, ParamNameMax + 1 characters, fills the buffer exactly with its
    // colon and terminator.
    if (length > ParamNameMax + 1)
      return ResultRejected;
    placeholder[0] = ':';
    std::memcpy(placeholder + 1, parameterName, length + 1);
    // The bind keeps the address of resultArea, which must stay valid until oexec opens the result
    // set in it.
    sword bound =
        obndra(&area, reinterpret_cast<text*>(placeholder), -1, reinterpret_cast<ub1*>(&resultArea),
               -1, OCI7_EXT_CURSOR, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, 0);
    if (ociCall(area, bound) != 0)
      return ResultFailed;
  }
  if (ociCall(area, oexec(&area)) != 0)
    return ResultFailed;
  return ResultOk;
}

// The confirmed values stay in handle.parameters, where OpenProcedureCursor picks them up, so this
// runs first.
int32_t DescribeProcedureParameters(DataFileHandle& handle, char* errorText) noexcept {
  return describeProcedureParameters(handle.cursor, handle.name, handle.parameters, errorText);
}

int32_t OpenProcedureCursor(DataFileHandle& handle, Cda_Def& resultArea) noexcept {
  OraCursor* cursor = OraCursor::ifOpen(handle.cursor);
  if (cursor == nullptr)
    return ResultFailed;
  return openProcedureCursor(*cursor, handle.name, handle.parameters, resultArea);
}

}  // namespace xo
