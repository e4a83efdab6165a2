/*
 * Every export body runs inside guardExport, so that no exception crosses the export
 * boundary: running out of memory inside a container (XoAllocator throws std::bad_alloc)
 * becomes the export's memory code. The body must leave its outputs as the host expects on
 * that path before it starts allocating (null pointers, counts unwritten).
 */
#ifndef XO_DRIVER_INTERFACE_EXPORT_GUARD_H
#define XO_DRIVER_INTERFACE_EXPORT_GUARD_H

#include <cstdint>
#include <new>

#include "interface/driver_api.h"

namespace xo {

// Runs body() and returns its result; std::bad_alloc (or any other escaping exception, which
// the driver never throws on purpose) gives `onNoMemory` instead.
template <class Result, class Body>
Result guardExport(Result onNoMemory, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return onNoMemory;
  } catch (...) {
    return onNoMemory;
  }
}

// The common case: an export whose memory code is ResultNoMemory.
template <class Body>
int32_t guardExport(Body&& body) noexcept {
  return guardExport<int32_t>(ResultNoMemory, static_cast<Body&&>(body));
}

}  // namespace xo

#endif
