// The link between a caller's 64-byte data area and the library's object behind it.
//
// The library's own bytes of an area (its last 16) hold a magic number, the kind of object, a slot
// number and the slot's generation. An area is only believed when all four match a live slot that
// was made for that very area, so an area that was never opened, was closed, copied or overwritten
// answers "invalid" instead of leading to a stale or foreign pointer.
#ifndef OCIW32_SRC_REGISTRY_H
#define OCIW32_SRC_REGISTRY_H

#include <cstdint>
#include <mutex>

#include "oci7.h"

namespace ociw32 {

enum class AreaKind : uint32_t { Logon = 1, Cursor = 2 };

// Every OCI call holds this lock for its whole run: sessions may be used from several threads,
// one call at a time.
std::recursive_mutex& apiLock();

void attachArea(Cda_Def* area, AreaKind kind, void* object);
void* findArea(const Cda_Def* area, AreaKind kind);
void detachArea(Cda_Def* area);
// Clears the tag of an area that holds no object (a failed logon).
void clearAreaTag(Cda_Def* area);
// Frees the slot of an object without touching its area (whose memory may be gone): the area's
// tag no longer matches any live slot.
void detachObject(const void* object);

}  // namespace ociw32

#endif
