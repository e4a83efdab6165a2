// Host records for builder tests, made from the lines of a case (see cases/README.txt):
// tables with their descriptions and field choices, links, conditions, sort order and
// overrides, all owned by the fixture.
#ifndef XO_TESTS_DRIVER_QUERY_BUILDER_FIXTURE_H
#define XO_TESTS_DRIVER_QUERY_BUILDER_FIXTURE_H

#include <cstring>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interface/driver_api.h"
#include "query/query_builder.h"
#include "handle/read_state.h"

namespace xo {

// Works in two stages. parse first collects the lines into tables, links, conditions and sort
// entries, then finish turns them into the records and pointer arrays that buildRequest hands out.
// Nothing may be added after finish, because the records point into the fixture's own containers.
// Use one parse per object: finish appends to the pointer arrays without clearing them.
class RequestFixture {
 public:
  RequestFixture() = default;
  // A copy would hold pointers into the original's containers and release the same reading states
  // a second time.
  RequestFixture(const RequestFixture&) = delete;
  RequestFixture& operator=(const RequestFixture&) = delete;
  ~RequestFixture() { releaseStates(); }

  // Empty on success, else what is wrong with the lines.
  std::string parse(const std::vector<std::string>& lines) {
    // Stops at the first bad line, in which case finish does not run and the pointer arrays stay
    // empty.
    for (const std::string& line : lines) {
      std::istringstream words(line);
      std::string keyword;
      words >> keyword;
      std::string problem;
      if (keyword == "table") {
        problem = addTable(rest(words), true);
      } else if (keyword == "othertable") {
        problem = addTable(rest(words), false);
      } else if (keyword == "alias") {
        if (tables.empty())
          return "alias before table";
        // Replaces the name that addTable derived. The earlier text stays in texts, unused, until
        // the fixture goes.
        tables.back().tableName = text(rest(words));
      } else if (keyword == "field") {
        problem = addField(words);
      } else if (keyword == "link") {
        problem = addLink(words);
      } else if (keyword == "condition") {
        problem = addCondition(words);
      } else if (keyword == "range") {
        problem = addRange(words, false);
      } else if (keyword == "value") {
        problem = addRange(words, true);
      } else if (keyword == "sort") {
        problem = addSort(words);
      } else if (keyword == "override") {
        problem = addOverride(words);
      } else {
        problem = "unknown line: " + line;
      }
      if (!problem.empty())
        return problem;
    }
    // Runs only once all lines are in, since later lines could still move the vectors whose
    // addresses it takes.
    finish();
    return "";
  }

  // The request holds plain pointers into the fixture, so it must not outlive it. The overrides
  // record is passed even if no override line was given; it is then all zeros.
  BuildRequest buildRequest(bool display, bool withMemoStores = false) {
    BuildRequest request;
    request.tables = buildTables.data();
    request.tableCount = static_cast<uint16_t>(buildTables.size());
    request.conditions = conditionPointers.data();
    request.conditionCount = static_cast<uint16_t>(conditionPointers.size());
    request.links = linkPointers.data();
    request.linkCount = static_cast<uint16_t>(linkPointers.size());
    // A case without sort lines passes a null list, while "sort none" passes a list with zero
    // entries.
    request.sortList = hasSort ? &sortList : nullptr;
    request.overrides = &overrides;
    request.display = display;
    request.withMemoStores = withMemoStores;
    return request;
  }

  // Table numbers count from 1 over "table" and "othertable" lines alike. The name is read from
  // the description record that the build was given, so it shows any alias the build put there. A
  // number without a table throws std::out_of_range.
  std::string tableName(int number) const {
    return infos.at(static_cast<std::size_t>(number - 1)).tableName;
  }
  ReadState* readState(int number) const { return states.at(static_cast<std::size_t>(number - 1)); }
  int16_t isFirst(int number) const { return firstFlags.at(static_cast<std::size_t>(number - 1)); }
  int16_t isLast(int number) const { return lastFlags.at(static_cast<std::size_t>(number - 1)); }
  DataFileInfo& info(int number) { return infos.at(static_cast<std::size_t>(number - 1)); }
  // Gives the slot itself, the same one the build writes to, so a caller can set or take over a
  // state.
  ReadState*& stateSlot(int number) { return states.at(static_cast<std::size_t>(number - 1)); }

  // The request as the export's arguments carry it.
  std::vector<DataFileInfo*> infoArray() {
    std::vector<DataFileInfo*> out;
    for (std::size_t i = 0; i < tables.size(); ++i) {
      // Tables from "othertable" lines have a description but are not part of the request, so they
      // are skipped here and in tableNames, which keeps the two lists parallel.
      if (tables[i].inRequest)
        out.push_back(&infos[i]);
    }
    return out;
  }
  std::vector<std::string> tableNames() const {
    std::vector<std::string> out;
    for (const Table& table : tables) {
      if (table.inRequest)
        out.push_back(table.name);
    }
    return out;
  }
  SortList* sort() { return hasSort ? &sortList : nullptr; }
  SelectionCondition** conditionArray() { return conditionPointers.data(); }
  uint16_t conditionCount() const { return static_cast<uint16_t>(conditionPointers.size()); }
  TableLink** linkArray() { return linkPointers.data(); }
  uint16_t linkCount() const { return static_cast<uint16_t>(linkPointers.size()); }
  ClauseOverrides* overridesRecord() { return &overrides; }

  void releaseStates() {
    // Each slot is cleared after its release, so a second call, such as the destructor's after an
    // explicit one, does not free a state twice.
    for (ReadState*& state : states) {
      Deleter()(state);
      state = nullptr;
    }
  }

 private:
  // The description made in finish points at fields and tableName, and the request at the
  // characters of name, so the tables vector must not grow after that.
  struct Table {
    std::string name;
    bool inRequest = true;
    char* tableName = nullptr;
    std::vector<FieldInfo> fields;
  };

  // Takes the remainder of the line without its leading blanks, so names with blanks inside come
  // through whole.
  static std::string rest(std::istringstream& words) {
    std::string text;
    std::getline(words >> std::ws, text);
    return text;
  }

  // Host texts the builder may change in place live as long as the fixture.
  char* text(const std::string& value) {
    // A deque does not move its elements when it grows at the end, so pointers handed out earlier
    // stay valid. The closing null is added before data() is taken, because that push can still
    // move the characters.
    texts.emplace_back(value.begin(), value.end());
    texts.back().push_back('\0');
    return texts.back().data();
  }

  // A backslash before a character not listed gives that character itself, so two backslashes give
  // one. A lone backslash at the end is kept.
  static std::string unescape(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) {
        char next = value[++i];
        out += next == 'n'   ? '\n'
               : next == 'r' ? '\r'
               : next == 't' ? '\t'
               : next == 'f' ? '\f'
               : next == 'v' ? '\v'
               : next == 'b' ? '\b'
                             : next;
      } else {
        out += value[i];
      }
    }
    return out;
  }

  // Accepts a type name or a plain decimal number, which lets a case use codes that have no name
  // here: "99" gives 99. Returns false without touching the code if the text is neither.
  static bool typeCode(const std::string& name, uint16_t* code) {
    static const std::pair<const char*, uint16_t> types[] = {
        {"int16", Int16Field},      {"int32", Int32Field},   {"number", NumberField},
        {"date", DateField},        {"string", StringField}, {"memo", MemoField},
        {"datetime", DateTimeField}};
    for (const auto& [typeName, value] : types) {
      if (name == typeName) {
        *code = value;
        return true;
      }
    }
    char* end = nullptr;
    long number = std::strtol(name.c_str(), &end, 10);
    // The first test catches text without a leading number, the second one with something after
    // it, such as "12x".
    if (end == name.c_str() || *end != '\0')
      return false;
    *code = static_cast<uint16_t>(number);
    return true;
  }

  std::string addTable(const std::string& name, bool inRequest) {
    Table table;
    table.name = name;
    table.inRequest = inRequest;
    // Only the part after the last period becomes the table name: "S.EMP" gives "EMP". A name
    // without a period is used whole.
    std::size_t period = name.rfind('.');
    table.tableName = text(period == std::string::npos ? name : name.substr(period + 1));
    tables.push_back(std::move(table));
    return "";
  }

  // Adds a field to the latest table line. Lengths and the Oracle type are first set from the
  // field type, and then the options that follow can replace them.
  std::string addField(std::istringstream& words) {
    if (tables.empty())
      return "field before table";
    std::string name, type;
    words >> name >> type;
    FieldInfo field{};
    field.columnName = text(name);
    if (!typeCode(type, &field.fieldType))
      return "unknown type " + type;
    // In the builder tests fieldLength comes out as the width of a record column, and size + 1 as
    // that of an extra column. An int32 field thus gets 4 in one place and 23 in the other.
    switch (field.fieldType) {
      case Int16Field:
        field.fieldLength = 2;
        field.size = 22;
        break;
      case Int32Field:
        field.fieldLength = 4;
        field.size = 22;
        break;
      case NumberField:
        field.fieldLength = 8;
        field.size = 22;
        break;
      case DateField:
        field.fieldLength = 4;
        field.size = 7;
        break;
      case DateTimeField:
        field.fieldLength = 8;
        field.size = 7;
        break;
      case MemoField:
        field.fieldLength = 10;
        field.size = 10;
        break;
      // Strings end up here, and so do types given as a bare number that matches no case above.
      default:
        field.fieldLength = 21;
        field.size = 20;
        break;
    }
    field.oracleType = field.fieldType == MemoField                                       ? 8
                       : field.fieldType == StringField                                   ? 1
                       : field.fieldType == DateField || field.fieldType == DateTimeField ? 12
                                                                                          : 2;
    field.reserved14 = 1;
    std::string option;
    // Options are pairs of a word and a number in any order, and a repeated one replaces the
    // earlier. "record 0 extra 0" selects the field twice, once for each buffer; with neither
    // option it is described but not selected.
    while (words >> option) {
      long value = 0;
      if (!(words >> value))
        return "option " + option + " needs a number";
      if (option == "record") {
        field.inRecord = 1;
        field.recordOffset = static_cast<uint16_t>(value);
      } else if (option == "extra") {
        field.inExtra = 1;
        field.extraOffset = static_cast<uint16_t>(value);
      } else if (option == "length") {
        field.fieldLength = static_cast<uint16_t>(value);
      } else if (option == "size") {
        field.size = static_cast<uint16_t>(value);
      } else if (option == "oracle") {
        field.oracleType = static_cast<int16_t>(value);
      } else {
        return "unknown field option " + option;
      }
    }
    tables.back().fields.push_back(field);
    return "";
  }

  // Finds a field by name, counting from 0. A name that is not found may be written "#N" to give
  // the index N directly, even one outside the table. Anything else gives -1, which becomes 65535
  // in the 16-bit link fields.
  int fieldIndex(std::size_t table, const std::string& name) const {
    const std::vector<FieldInfo>& fields = tables[table].fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (name == fields[i].columnName)
        return static_cast<int>(i);
    }
    if (!name.empty() && name[0] == '#')
      return std::atoi(name.c_str() + 1);
    return -1;
  }

  // link FROM TO type N pairs F=T ...  |  link null
  std::string addLink(std::istringstream& words) {
    std::string first;
    words >> first;
    // The entry is added before the rest of the line is read, so a null link also keeps its place
    // in the order.
    links.emplace_back();
    PendingLink& link = links.back();
    if (first == "null") {
      link.isNull = true;
      return "";
    }
    link.from = std::atoi(first.c_str());
    std::string keyword;
    // "link 1 2 type 4 pairs EMPNO=DEPTNO" gives from 1, to 2, joinType 4 and one pair.
    words >> link.to >> keyword >> link.record.joinType;
    if (keyword != "type")
      return "link: expected type";
    words >> keyword;
    if (keyword != "pairs")
      return "link: expected pairs";
    std::string pair;
    while (words >> pair) {
      std::size_t equals = pair.find('=');
      if (equals == std::string::npos)
        return "link pair without =";
      // The pair is kept as names and resolved in finish, so a link line may come before the
      // tables it refers to.
      link.pairs.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    }
    return "";
  }

  // condition TYPE include|exclude FIELD ALIAS...  |  condition null
  std::string addCondition(std::istringstream& words) {
    std::string type;
    words >> type;
    conditions.emplace_back();
    PendingCondition& condition = conditions.back();
    if (type == "null") {
      condition.isNull = true;
      return "";
    }
    // The type must be known before any range or value line, because it decides how their bounds
    // are stored.
    if (!typeCode(type, &condition.record.valueType))
      return "unknown type " + type;
    std::string mode, field;
    words >> mode >> field;
    if (mode != "include" && mode != "exclude")
      return "condition: include or exclude";
    condition.record.include = mode == "include" ? 1 : 0;
    condition.record.fieldName = text(field);
    // The alias takes the rest of the line and may contain blanks.
    condition.record.tableAlias = text(rest(words));
    return "";
  }

  // A bound value in the host's representation for the condition's type.
  std::string boundValue(uint16_t type, const std::string& written, void** out) {
    // Every bound has its own block in a deque, so the pointer given out stays valid as more
    // bounds are added.
    auto& block = values.emplace_back();
    switch (type) {
      case Int16Field: {
        int16_t v = static_cast<int16_t>(std::atoi(written.c_str()));
        block.assign(reinterpret_cast<char*>(&v), reinterpret_cast<char*>(&v) + sizeof v);
        break;
      }
      // Dates are held as a 32-bit whole number, written in the case as that number.
      case Int32Field:
      case DateField: {
        int32_t v = static_cast<int32_t>(std::atol(written.c_str()));
        block.assign(reinterpret_cast<char*>(&v), reinterpret_cast<char*>(&v) + sizeof v);
        break;
      }
      case NumberField: {
        double v = std::strtod(written.c_str(), nullptr);
        block.assign(reinterpret_cast<char*>(&v), reinterpret_cast<char*>(&v) + sizeof v);
        break;
      }
      case DateTimeField: {
        // "2450000,3600" is stored as two 32-bit numbers in a row, the day first and then the
        // seconds.
        int32_t v[2] = {0, 0};
        std::size_t comma = written.find(',');
        if (comma == std::string::npos)
          return "datetime value needs day,seconds";
        v[0] = static_cast<int32_t>(std::atol(written.substr(0, comma).c_str()));
        v[1] = static_cast<int32_t>(std::atol(written.substr(comma + 1).c_str()));
        block.assign(reinterpret_cast<char*>(v), reinterpret_cast<char*>(v) + sizeof v);
        break;
      }
      // Strings, memos and unnamed type codes are stored as text with a closing null. An empty
      // value still occupies one byte, so the bound points at an empty string and is not null.
      default: {
        std::string unescaped = unescape(written);
        block.assign(unescaped.begin(), unescaped.end());
        block.push_back('\0');
        break;
      }
    }
    *out = block.data();
    return "";
  }

  // range [>=L|>L] [<=H|<H]  |  value V (the rest of the line, both bounds)
  std::string addRange(std::istringstream& words, bool single) {
    // Ranges belong to the latest condition line, and a null condition has no record to hold them.
    if (conditions.empty() || conditions.back().isNull)
      return "range without condition";
    PendingCondition& condition = conditions.back();
    SelectionRange range{};
    if (single) {
      std::string value = rest(words);
      void* bound = nullptr;
      std::string problem = boundValue(condition.record.valueType, value, &bound);
      if (!problem.empty())
        return problem;
      // One value serves as both bounds, shared through the same pointer and inclusive on both
      // sides, which describes equality.
      range.low = range.high = bound;
      range.lowInclusive = range.highInclusive = 1;
    } else {
      std::string bound;
      // ">=5 <10" gives an inclusive low of 5 and an exclusive high of 10. A side that is not
      // written stays null, so a bare "range" adds a range open at both ends. Values are split at
      // blanks here; one with blanks needs a "value" line.
      while (words >> bound) {
        bool inclusive = bound.size() > 1 && bound[1] == '=';
        std::string value = bound.substr(inclusive ? 2 : 1);
        if (bound[0] != '>' && bound[0] != '<')
          return "range bound " + bound;
        void* slot = nullptr;
        std::string problem = boundValue(condition.record.valueType, value, &slot);
        if (!problem.empty())
          return problem;
        if (bound[0] == '>') {
          range.low = slot;
          range.lowInclusive = inclusive ? 1 : 0;
        } else {
          range.high = slot;
          range.highInclusive = inclusive ? 1 : 0;
        }
      }
    }
    condition.ranges.push_back(range);
    return "";
  }

  // sort asc|desc|N FIELD TABLE...  |  sort none (a list with no entries)
  std::string addSort(std::istringstream& words) {
    std::string direction, field;
    words >> direction;
    // Set before "none" is tested, so that "sort none" still yields a list.
    hasSort = true;
    if (direction == "none")
      return "";
    words >> field;
    SortEntry entry{};
    // A number passes through unchanged, so a case can try values other than 0 and 1. A word that
    // is neither asc, desc nor a number gives 0.
    entry.ascending = direction == "asc"    ? 1
                      : direction == "desc" ? 0
                                            : static_cast<int16_t>(std::atoi(direction.c_str()));
    entry.sortField = text(field);
    entry.sortTable = text(rest(words));
    sortEntries.push_back(entry);
    return "";
  }

  // The three omit flags take no text. The others store the rest of the line with its escapes
  // resolved; if nothing follows the name, the pointer leads to an empty string and is not null.
  std::string addOverride(std::istringstream& words) {
    std::string which;
    words >> which;
    if (which == "omitFromList") {
      overrides.omitFromList = 1;
    } else if (which == "omitWhere") {
      overrides.omitWhere = 1;
    } else if (which == "omitOrderBy") {
      overrides.omitOrderBy = 1;
    } else {
      std::string value = unescape(rest(words));
      char* copy = text(value);
      if (which == "fromBefore")
        overrides.fromBefore = copy;
      else if (which == "fromAfter")
        overrides.fromAfter = copy;
      else if (which == "whereBefore")
        overrides.whereBefore = copy;
      else if (which == "whereAfter")
        overrides.whereAfter = copy;
      else if (which == "orderByBefore")
        overrides.orderByBefore = copy;
      else if (which == "orderByAfter")
        overrides.orderByAfter = copy;
      else
        return "unknown override " + which;
    }
    return "";
  }

  // Sizes each vector to its final length before taking addresses into it, since growing later
  // would leave the request with dangling pointers.
  void finish() {
    infos.resize(tables.size());
    states.assign(tables.size(), nullptr);
    // Starting with first = 1 and last = 0 makes the build's work visible: in a request of two
    // tables, the second must end up with the opposite values.
    firstFlags.assign(tables.size(), 1);
    lastFlags.assign(tables.size(), 0);
    for (std::size_t i = 0; i < tables.size(); ++i) {
      DataFileInfo& info = infos[i];
      info = DataFileInfo{};
      info.kind = static_cast<uint16_t>(DataFileKind::Table);
      info.tableName = tables[i].tableName;
      info.fieldCount = static_cast<uint16_t>(tables[i].fields.size());
      info.fields = tables[i].fields.data();
      for (const FieldInfo& field : tables[i].fields) {
        // A field with both options counts in both totals.
        if (field.inRecord != 0)
          ++info.recordFieldCount;
        if (field.inExtra != 0)
          ++info.extraFieldCount;
      }
      // The request gets pointers to the flags and the state slot, so the build writes its results
      // straight into the fixture.
      if (tables[i].inRequest) {
        buildTables.push_back(
            BuildTable{tables[i].name.c_str(), &info, &firstFlags[i], &lastFlags[i], &states[i]});
      }
    }
    linkRecords.resize(links.size());
    for (std::size_t l = 0; l < links.size(); ++l) {
      PendingLink& link = links[l];
      if (link.isNull) {
        // The null goes into the array and is counted, so the build meets it at its place among
        // the links.
        linkPointers.push_back(nullptr);
        continue;
      }
      TableLink& record = linkRecords[l];
      record = link.record;
      // Table numbers outside the request name a description of their own.
      record.fromTable = infoFor(link.from);
      record.toTable = infoFor(link.to);
      // The count is that of all pairs written, while at most ten are copied into the record.
      record.fieldPairCount = static_cast<uint16_t>(link.pairs.size());
      for (std::size_t i = 0; i < link.pairs.size() && i < 10; ++i) {
        record.fromFields[i] =
            static_cast<uint16_t>(fieldIndex(tableIndex(link.from), link.pairs[i].first));
        record.toFields[i] =
            static_cast<uint16_t>(fieldIndex(tableIndex(link.to), link.pairs[i].second));
      }
      linkPointers.push_back(&record);
    }
    for (PendingCondition& condition : conditions) {
      if (condition.isNull) {
        conditionPointers.push_back(nullptr);
        continue;
      }
      condition.record.rangeCount = static_cast<uint16_t>(condition.ranges.size());
      // Taken only now because adding ranges can move the vector.
      condition.record.ranges = condition.ranges.empty() ? nullptr : condition.ranges.data();
      conditionPointers.push_back(&condition.record);
    }
    sortList.sortEntries = sortEntries.data();
    sortList.sortCount = static_cast<uint16_t>(sortEntries.size());
  }

  // Table numbers start at 1. Number 0 wraps to a huge index, which infoFor turns into an
  // exception through at().
  std::size_t tableIndex(int number) const { return static_cast<std::size_t>(number - 1); }
  DataFileInfo* infoFor(int number) { return &infos.at(tableIndex(number)); }

  // A link as written, with table numbers and field names in place of the pointers and indexes of
  // the final record.
  struct PendingLink {
    bool isNull = false;
    int from = 0;
    int to = 0;
    TableLink record{};
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  // A condition with its ranges still growing. The record is used in place, so the deque must not
  // change once finish has taken its address.
  struct PendingCondition {
    bool isNull = false;
    SelectionCondition record{};
    std::vector<SelectionRange> ranges;
  };

  std::deque<std::vector<char>> texts;
  std::deque<std::vector<char>> values;
  std::vector<Table> tables;
  std::vector<DataFileInfo> infos;
  std::vector<ReadState*> states;
  std::vector<int16_t> firstFlags;
  std::vector<int16_t> lastFlags;
  std::vector<BuildTable> buildTables;
  std::deque<PendingLink> links;
  // Separate from the pending links, so the pending entries keep what was written.
  std::vector<TableLink> linkRecords;
  std::vector<TableLink*> linkPointers;
  std::deque<PendingCondition> conditions;
  std::vector<SelectionCondition*> conditionPointers;
  std::vector<SortEntry> sortEntries;
  SortList sortList{};
  bool hasSort = false;
  ClauseOverrides overrides{};
};

}  // namespace xo

#endif
