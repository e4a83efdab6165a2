// Call counters and planned faults; see include/ociw32_faults.h.
#include "faults.h"

#include <cstring>

#include "../include/ociw32_faults.h"
#include "cursor.h"
#include "registry.h"
#include "session.h"

namespace ociw32 {
namespace {

// Counts calls per OCI function and decides when a planned fault is due. The exported functions
// set or clear plans in gPlans while holding apiLock; countCall advances the same counters and
// answers with a code to fail with, a request to drop the session, both or neither. Plans are
// reached by name through indexOf and by enum value in countCall.
constexpr const char* kNames[] = {"orlon",  "ologof", "oopen",  "oclose", "oparse", "odefin",
                                  "odescr", "oexec",  "oexfet", "ofen",   "ofetch", "oflng",
                                  "ocan",   "oerhms", "obndra", "odessp"};
// Checks only how many names there are: each name's position must also equal its OciFunction
// value, or a plan would land on another function.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(OciFunction::count));

struct FunctionPlan {
  unsigned calls = 0;
  unsigned failAt = 0;
  int32_t failCode = 0;
  bool persistent = false;
  unsigned dropAt = 0;
};

FunctionPlan gPlans[static_cast<size_t>(OciFunction::count)];

int indexOf(const char* name) {
  if (name == nullptr)
    return -1;
  for (size_t i = 0; i < static_cast<size_t>(OciFunction::count); ++i) {
    if (std::strcmp(kNames[i], name) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// Expects apiLock to be held by the caller, since it changes gPlans without locking.
FaultDecision countCall(OciFunction f) {
  FunctionPlan& p = gPlans[static_cast<size_t>(f)];
  ++p.calls;
  FaultDecision d;
  if (p.dropAt != 0 && p.calls == p.dropAt)
    d.dropSession = true;
  // A one-time fault hits only call number failAt; a persistent one also hits later calls until
  // the plan is replaced or reset.
  if (p.failAt != 0 && (p.calls == p.failAt || (p.persistent && p.calls > p.failAt))) {
    d.failCode = p.failCode;
  }
  return d;
}

}  // namespace ociw32

using namespace ociw32;

extern "C" {

OCI7EXPORT void OCI7API ociw32_fault_reset(void) {
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  for (auto& p : gPlans)
    p = FunctionPlan{};
  setGeneralConversionOnly(false);
  setFullCompileOnly(false);
}

OCI7EXPORT void OCI7API ociw32_fault_full_compile(int on) {
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  setFullCompileOnly(on != 0);
}

OCI7EXPORT void OCI7API ociw32_fault_general_conversion(int on) {
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  setGeneralConversionOnly(on != 0);
}

OCI7EXPORT int OCI7API ociw32_fault_fail_call(const char* function, unsigned nth, int code,
                                              int persistent) {
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  int i = indexOf(function);
  if (i < 0 || nth == 0 || code == 0)
    return -1;
  // nth counts from now: after 5 calls, nth 1 gives failAt 6, the very next call. The function's
  // dropAt is left alone.
  gPlans[i].failAt = gPlans[i].calls + nth;
  gPlans[i].failCode = code;
  gPlans[i].persistent = persistent != 0;
  return 0;
}

OCI7EXPORT int OCI7API ociw32_fault_drop_at_call(const char* function, unsigned nth) {
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  int i = indexOf(function);
  if (i < 0 || nth == 0)
    return -1;
  gPlans[i].dropAt = gPlans[i].calls + nth;
  return 0;
}

OCI7EXPORT int OCI7API ociw32_fault_drop_session(Lda_Def* lda) {
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  auto* s = static_cast<Session*>(findArea(lda, AreaKind::Logon));
  if (s == nullptr)
    return -1;
  s->drop();
  return 0;
}

// An unknown name answers 0, as does a function not called since the last reset.
OCI7EXPORT unsigned OCI7API ociw32_fault_call_count(const char* function) {
  std::lock_guard<std::recursive_mutex> lock(apiLock());
  int i = indexOf(function);
  return i < 0 ? 0 : gPlans[i].calls;
}
}
