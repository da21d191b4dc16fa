/*
 * Ties a lock to one process by its id, start time and boot, so that a lock whose run is gone can
 * be told from one in use.
 */
#include "safeguards/bbslock.h"

#include <unistd.h>

#include <string>

#include "dos/processidentity.h"

namespace corvelan {

bool olderThanTheBbsWaits(std::int64_t modified, std::int64_t now) { return now - modified > kStaleLockSeconds; }

station::LockOwner thisRun() {
  station::LockOwner me;
  me.pid = ::getpid();
  me.start = dos::processStartTime(me.pid);
  me.boot = dos::bootId();
  if (me.boot.empty()) me.boot = "unknown";
  return me;
}

bool runIsAlive(const station::LockOwner& owner) {
  const std::string boot = dos::bootId();
  // Without a boot id to compare, the id and start time decide alone.
  if (!boot.empty() && owner.boot != boot) return false;
  return dos::processStartTime(owner.pid) == owner.start;
}

bool leftByAKilledRun(std::string_view content, bool stationHeld,
                      const std::function<bool(const station::LockOwner&)>& alive) {
  station::LockOwner owner;
  // The owner is filled in by the parse, so `alive` must be asked last.
  return stationHeld && station::parseLockContent(content, owner) && !alive(owner);
}

}  // namespace corvelan
