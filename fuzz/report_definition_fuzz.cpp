// qlnhost's reader of report definitions and answer files on any text. Every text is either
// accepted or refused with one error (qlnhost then exits with code 2): a text that is not JSON
// is refused as "not valid JSON" with no path, and any other refusal names, by its JSON path
// ("tables[1].fields[0]"), a value that is there in the document, with a message. No other
// exception leaves the reader.
//
// Input: the first byte chooses the reader (even: definition, odd: answers), the rest is the
// text.
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_target.h"
#include "report_definition.h"

namespace {

using nlohmann::json;

// The value at a path of the reader's form: members joined by ".", elements as "[n]", keys
// that are not plain names as ["key"].
const json* resolve(const json& document, const std::string& path) {
  const json* at = &document;
  size_t i = 0;
  while (i < path.size()) {
    if (path.compare(i, 2, "[\"") == 0) {  // ["key"]: a key quoted as in JSON
      size_t end = i + 2;
      while (end < path.size() && path[end] != '"')
        end += path[end] == '\\' ? 2 : 1;
      if (end + 1 >= path.size() || path[end + 1] != ']')
        return nullptr;
      std::string key = json::parse(path.substr(i + 1, end - i)).get<std::string>();
      if (!at->is_object() || !at->contains(key))
        return nullptr;
      at = &(*at)[key];
      i = end + 2;
      continue;
    }
    if (path[i] == '[') {
      size_t end = path.find(']', i);
      if (end == std::string::npos || !at->is_array())
        return nullptr;
      size_t index = std::stoul(path.substr(i + 1, end - i - 1));
      if (index >= at->size())
        return nullptr;
      at = &(*at)[index];
      i = end + 1;
      continue;
    }
    if (path[i] == '.')
      ++i;
    size_t end = path.find_first_of(".[", i);
    std::string key = path.substr(i, end == std::string::npos ? std::string::npos : end - i);
    if (!at->is_object() || !at->contains(key))
      return nullptr;
    at = &(*at)[key];
    i = end == std::string::npos ? path.size() : end;
  }
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const bool answers = data[0] & 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  xo::runner::DefinitionError error;
  bool accepted = answers ? xo::runner::parseAnswers(text, error).has_value()
                          : xo::runner::parseDefinition(text, error).has_value();
  json document;
  bool isJson = true;
  try {
    document = json::parse(text);
  } catch (const json::exception&) {
    isJson = false;
  }
  if (accepted) {
    XO_FUZZ_CHECK(isJson, "a text that is not JSON was accepted");
    return 0;
  }
  XO_FUZZ_CHECK(!error.message.empty(), "refused without a message (path '%s')",
                error.path.c_str());
  if (!isJson) {
    XO_FUZZ_CHECK(error.path.empty() && error.message.rfind("not valid JSON", 0) == 0,
                  "a text that is not JSON refused as '%s'", error.text().c_str());
    return 0;
  }
  XO_FUZZ_CHECK(error.message.rfind("not valid JSON", 0) != 0, "JSON refused as '%s'",
                error.text().c_str());
  XO_FUZZ_CHECK(resolve(document, error.path) != nullptr,
                "the refusal '%s' names a path that is not in the document", error.text().c_str());
  return 0;
}
