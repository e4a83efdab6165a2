/*
 * The options dialog of the table-name list: which kinds of object to offer, LIKE patterns
 * for the object name and the owner, and whether to count first with a warning threshold.
 * It edits the host's FetchOptions record through a working copy, so Cancel leaves the
 * record exactly as it was.
 */
#ifndef XO_DRIVER_CATALOGUE_FETCH_OPTIONS_DIALOG_H
#define XO_DRIVER_CATALOGUE_FETCH_OPTIONS_DIALOG_H

#include <cstdint>

struct FetchOptions;

namespace xo {

// Runs the dialog over `options`. ResultOk (the record holds the user's choices) or
// ResultCancelled (the record is unchanged). `proceduresAvailable` enables the Procedures box.
int32_t showFetchOptionsDialog(FetchOptions& options, bool proceduresAvailable) noexcept;

}  // namespace xo

#endif
