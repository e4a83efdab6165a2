// Planned faults for tests (the public side is include/ociw32_faults.h).
#ifndef OCIW32_SRC_FAULTS_H
#define OCIW32_SRC_FAULTS_H

#include <cstdint>

namespace ociw32 {

enum class OciFunction : int {
  orlon,
  ologof,
  oopen,
  oclose,
  oparse,
  odefin,
  odescr,
  oexec,
  oexfet,
  ofen,
  ofetch,
  oflng,
  ocan,
  oerhms,
  obndra,
  odessp,
  count
};

struct FaultDecision {
  int32_t failCode = 0;      // nonzero: fail the call with this code
  bool dropSession = false;  // drop the session of this call first
};

// Counts a call and answers what the plan wants of it.
FaultDecision countCall(OciFunction f);

}  // namespace ociw32

#endif
