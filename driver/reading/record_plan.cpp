// The choice of a plan to fill; see record_plan.h.
#include "reading/record_plan.h"

namespace xo {

RecordPlan& RecordPlans::fresh(const void* owner, uint32_t stamp) noexcept {
  unsigned chosen = Count;
  for (unsigned i = 0; i < Count && chosen == Count; ++i) {
    // A plan never filled has stamp 0, so it is taken here like an outdated one.
    if (plans[i].stamp != stamp || plans[i].owner == owner)
      chosen = i;
  }
  if (chosen == Count) {
    // All four are current and belong to other owners, so slots are replaced in turn: 0, 1, 2, 3,
    // then 0 again.
    chosen = next;
    next = static_cast<uint8_t>((next + 1) % Count);
  }
  RecordPlan& plan = plans[chosen];
  plan.owner = owner;
  plan.map = nullptr;
  plan.stamp = stamp;
  plan.size = 0;
  plan.general = true;
  plan.trimBlanks = false;
  // Copies the plan's owner and stamp, so both must be set before this.
  remember(plan);
  return plan;
}

}  // namespace xo
