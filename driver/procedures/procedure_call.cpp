/*
 * The describe of a procedure's arguments, the parameter prompt on the handle's own list, and
 * the run of the procedure block.
 */
#include "procedures/procedure_call.h"

#include <cstring>

#include "interface/allocator.h"
#include "oracle/oci_error.h"
#include "oracle/statement.h"
#include "handle/param_list.h"
#include "procedures/param_prompt.h"
#include "procedures/procedure_block.h"

namespace xo {
namespace {

static_assert(ProcedureArguments::NameSize == ParamNameMax);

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
  if (OraCursor::ifOpen(cursor) == nullptr) {
    writeMessage(errorText, CursorNotOpenMessage);
    return ResultError;
  }
  // Describing again starts afresh: the arguments appended twice would not match the
  // procedure.
  clearParamList(list);

  UniquePtr<ProcedureArguments> described = makeUnique<ProcedureArguments>();
  if (described == nullptr)
    return ResultNoMemory;
  ProcedureArguments& d = *described;
  std::memset(&d, 0, sizeof d);
  Lda_Def* logon = cursor->logonArea();
  uint16_t code = describeProcedure(logon, name, d);
  if (code != OraSuccess) {
    if (errorText != nullptr)
      oracleMessage(logon, code, errorText, MessageBufferSize);
    return ResultError;
  }

  const std::size_t entries = d.count < ProcedureArguments::Max ? d.count : ProcedureArguments::Max;
  for (std::size_t i = 0; i < entries; ++i) {
    // Components of record and table arguments sit at deeper levels. An entry without a
    // name is no argument: the describe gives one for a procedure without arguments.
    std::size_t length = d.nameLength[i] < ParamNameMax ? d.nameLength[i] : ParamNameMax;
    if (d.level[i] != 0 || length == 0)
      continue;
    char argumentName[ParamNameMax + 1];
    std::memcpy(argumentName, d.names[i], length);
    argumentName[length] = '\0';
    int16_t typeCode = TypeCodeFromOracle(d.dataType[i], d.precision[i], d.scale[i]);
    ParameterPtr parameter(makeParameter(typeCode, d.precision[i], d.scale[i], argumentName));
    if (parameter == nullptr || takeFailed(*parameter) != 0)
      return ResultNoMemory;
    if (!appendParameter(list, parameter.get()))
      return ResultNoMemory;
    parameter.release();
  }
  if (list.count == 0)
    return ResultOk;

  const INT_PTR shown = showParameterDialog(list);
  if (shown == 0 || shown == ParameterDialogNoMemory) {
    dropValues(list);
    return shown == 0 ? ResultCancelled : ResultNoMemory;
  }
  return ResultOk;
}

int32_t openProcedureCursor(OraCursor& cursor, const char* name, const ParamList& list,
                            Cda_Def& resultArea) noexcept {
  UniqueBlock<char> block;
  int32_t built = BuildProcedureBlock(name, list, block);
  if (built == ResultFailed)
    return ResultRejected;
  if (built != ResultOk)
    return built;

  Statement run = Statement::onSecondary(cursor);
  if (run.parse(block.get(), ParseMode::Immediate) != OraSuccess)
    return ResultFailed;
  if (const ProcParameter* cursorParameter = firstCursorParameter(list)) {
    // The placeholder was checked to be a plain identifier of at most the name's length.
    char placeholder[ParamNameMax + 2 + 1];
    const char* parameterName = cursorParameter->name;
    std::size_t length = std::strlen(parameterName);
    if (length > ParamNameMax + 1)
      return ResultRejected;
    placeholder[0] = ':';
    std::memcpy(placeholder + 1, parameterName, length + 1);
    if (run.bindCursorVariable(placeholder, resultArea) != OraSuccess)
      return ResultFailed;
  }
  if (run.execute() != OraSuccess)
    return ResultFailed;
  return ResultOk;
}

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
