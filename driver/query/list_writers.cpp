/*
 * The select list (which also sets up every table's ReadState), the FROM list and the sort
 * list.
 */
#include <cstring>

#include "query/build_context.h"
#include "handle/memo_store.h"

namespace xo {
namespace {

// Undoes the reading states the writing pass has made so far, tables 0 to count - 1.
void releaseCreatedStates(const BuildRequest& request, uint16_t count) noexcept {
  for (uint16_t i = 0; i < count; ++i) {
    ReadState** slot = request.tables[i].readState;
    Deleter()(*slot);
    *slot = nullptr;
  }
}

uint16_t fieldCountOf(const DataFileInfo& info) noexcept {
  return info.fields != nullptr ? info.fieldCount : 0;
}

// Separators between the items of the select list: ", " inside a table, the form's item
// separator between tables.
class ItemSeparator {
 public:
  ItemSeparator(ClauseText& out, const FormTexts& form) noexcept : out(out), form(form) {}
  void startTable() noexcept { tableHasItem = false; }
  void beforeItem() noexcept {
    if (tableHasItem) {
      out.put(", ", 2);
    } else if (anyItem) {
      out.put(form.betweenItems);
    }
    tableHasItem = anyItem = true;
  }

 private:
  ClauseText& out;
  const FormTexts& form;
  bool anyItem = false;
  bool tableHasItem = false;
};

}  // namespace

void substituteBlanks(char* text, char substitute) noexcept {
  if (text == nullptr)
    return;
  for (; *text != '\0'; ++text) {
    if (*text == ' ')
      *text = substitute;
  }
}

int32_t writeSelectList(BuildContext& context, ClauseText& out) noexcept {
  const BuildRequest& request = context.request;
  ItemSeparator separator(out, context.form);
  uint32_t position = 0;  // select-list position of the last item, across all tables
  for (uint16_t i = 0; i < request.tableCount; ++i) {
    const BuildTable& table = request.tables[i];
    const DataFileInfo& info = *table.info;
    const bool isLast = i + 1 == request.tableCount;
    const uint16_t fieldCount = fieldCountOf(info);
    const char* alias = textOrEmpty(info.tableName);

    ReadState* state = nullptr;
    if (context.writing) {
      *table.isFirstTable = i == 0 ? 1 : 0;
      *table.isLastTable = isLast ? 1 : 0;
      // The maps are sized by the fields actually chosen, so that a host count that
      // disagrees with its flags can neither leave entries unset nor be written past.
      uint16_t recordFields = 0;
      uint16_t extraFields = 0;
      for (uint16_t f = 0; f < fieldCount; ++f) {
        if (info.fields[f].inRecord != 0)
          ++recordFields;
        if (isLast && info.fields[f].inExtra != 0)
          ++extraFields;
      }
      UniquePtr<ReadState> fresh =
          createReadState(recordFields, extraFields, info.fieldCount, request.withMemoStores);
      Deleter()(*table.readState);
      *table.readState = nullptr;
      if (!fresh) {
        releaseCreatedStates(request, i);
        return ResultNoMemory;
      }
      state = fresh.release();
      *table.readState = state;
    }

    separator.startTable();
    uint16_t k = 0;
    for (uint16_t f = 0; f < fieldCount; ++f) {
      const FieldInfo& field = info.fields[f];
      if (field.inRecord == 0)
        continue;
      separator.beforeItem();
      out.put(alias);
      out.put(".\"", 2);
      out.put(textOrEmpty(field.columnName));
      out.put('"');
      ++position;
      if (field.fieldType == MemoField)
        context.selectsMemo = true;
      if (state != nullptr) {
        state->fieldMap[k] = FieldMapEntry{static_cast<uint16_t>(position),
                                           static_cast<uint16_t>(f + 1),
                                           field.recordOffset,
                                           field.fieldLength,
                                           field.fieldType,
                                           static_cast<uint16_t>(field.oracleType)};
        if (field.fieldType == MemoField && state->memoStores != nullptr &&
            state->memoStores[k] == nullptr) {
          UniquePtr<MemoStore> store = MemoStore::create();
          if (!store) {
            releaseCreatedStates(request, static_cast<uint16_t>(i + 1));
            return ResultNoMemory;
          }
          state->memoStores[k] = store.release();
        }
      }
      ++k;
    }

    if (!isLast)
      continue;
    uint16_t m = 0;
    for (uint16_t f = 0; f < fieldCount; ++f) {
      const FieldInfo& field = info.fields[f];
      if (field.inExtra == 0)
        continue;
      separator.beforeItem();
      out.put('"');
      out.put(alias);
      out.put("\".\"", 3);
      out.put(textOrEmpty(field.columnName));
      out.put('"');
      ++position;
      // One LONG buffer per column serves one row only, wherever the column goes.
      if (field.fieldType == MemoField)
        context.selectsMemo = true;
      if (state != nullptr) {
        state->extraMap[m] = FieldMapEntry{static_cast<uint16_t>(position),
                                           static_cast<uint16_t>(f + 1),
                                           field.extraOffset,
                                           static_cast<uint16_t>(field.size + 1),
                                           field.fieldType,
                                           static_cast<uint16_t>(field.oracleType)};
      }
      ++m;
    }
  }
  return ResultOk;
}

int32_t writeFromList(BuildContext& context, ClauseText& out) noexcept {
  const BuildRequest& request = context.request;
  for (uint16_t i = 0; i < request.tableCount; ++i) {
    if (i != 0)
      out.put(context.form.betweenItems);
    out.putQualifiedName(request.tables[i].name);
    out.put(' ');
    out.put(textOrEmpty(request.tables[i].info->tableName));
  }
  return ResultOk;
}

int32_t writeSortList(BuildContext& context, ClauseText& out) noexcept {
  const SortList* list = context.request.sortList;
  if (list == nullptr || list->sortEntries == nullptr)
    return ResultOk;
  for (uint16_t i = 0; i < list->sortCount; ++i) {
    const SortEntry& entry = list->sortEntries[i];
    if (i != 0)
      out.put(context.form.betweenItems);
    // The host's sort table text is not changed: a copy of it is.
    char table[256];
    std::strncpy(table, textOrEmpty(entry.sortTable), sizeof table - 1);
    table[sizeof table - 1] = '\0';
    substituteBlanks(table, context.aliasBlank);
    out.put(table);
    out.put('.');
    out.putQualifiedName(entry.sortField);
    out.put(entry.ascending != 0 ? " ASC" : " DESC");
  }
  return ResultOk;
}

}  // namespace xo
