/*
 * What the clause writers of one build share: the request, the form, the pass, and the
 * texts of the two forms.
 */
#ifndef XO_DRIVER_QUERY_BUILD_CONTEXT_H
#define XO_DRIVER_QUERY_BUILD_CONTEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "query/clause_text.h"
#include "query/query_builder.h"

namespace xo {

// The connecting texts of the two forms.
struct FormTexts {
  const char* betweenItems;  // select, FROM and sort lists
  const char* andText;
  const char* orText;
};

constexpr FormTexts CompactTexts{", ", " AND ", " OR "};
constexpr FormTexts DisplayTexts{",\r\n    ", " AND\r\n    ", " OR\r\n    "};

struct BuildContext {
  const BuildRequest& request;
  const FormTexts& form;
  char aliasBlank;           // replaces blanks in aliases
  bool writing;              // false in the counting pass
  bool selectsMemo = false;  // set by the select-list writer
  char* errorText;
};

// The clause writers. Each appends to `out` (which counts in the counting pass) and returns
// 0 or a result code.
int32_t writeSelectList(BuildContext& context, ClauseText& out) noexcept;
int32_t writeFromList(BuildContext& context, ClauseText& out) noexcept;
int32_t writeSortList(BuildContext& context, ClauseText& out) noexcept;
int32_t writeJoinText(BuildContext& context, ClauseText& out) noexcept;
int32_t writeSelectionText(BuildContext& context, ClauseText& out) noexcept;

// Replaces every blank of `text` by `substitute`, in place.
void substituteBlanks(char* text, char substitute) noexcept;

// Copies a message into the host's 255-byte message buffer, cut and terminated.
inline void copyMessage(char* errorText, const char* message) noexcept {
  if (errorText == nullptr)
    return;
  std::size_t length = std::strlen(message);
  if (length > MessageBufferSize - 1)
    length = MessageBufferSize - 1;
  std::memcpy(errorText, message, length);
  errorText[length] = '\0';
}

// A text pointer the host may have left null, as a text.
inline const char* textOrEmpty(const char* text) noexcept {
  return text != nullptr ? text : "";
}

}  // namespace xo

#endif
