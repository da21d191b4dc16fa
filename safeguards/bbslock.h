// The BBS's import lock C:\FBB\mail.lck as a run of ours meets it: what
// this run writes in it (safeguards/stationstate.h), and which lock found
// there a run may remove.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "safeguards/stationstate.h"

namespace corvelan {

// A lock older than this is taken for one left behind, and removed: no
// import holds the lock that long (the BBS itself breaks a lock it has found
// over a mail.in after five minutes).
inline constexpr std::int64_t kStaleLockSeconds = 3600;
// True when a lock last changed at `modified` is older than that at `now`
// (seconds since 1970).
bool olderThanTheBbsWaits(std::int64_t modified, std::int64_t now);

// This process, as its lock names it.
station::LockOwner thisRun();
// True when the process the lock names runs now: in this boot, a process
// of that id that started when it did.
bool runIsAlive(const station::LockOwner& owner);

// True when a lock of this content is one a run of ours left when it was
// killed: the content is ours, the run it names is not alive, and this run
// holds the station, so that no other run of ours is under way on it, nor a
// command a killed run left behind (the commands keep the station's lock).
// A lock of the BBS or of anyone else is never one.
bool leftByAKilledRun(std::string_view content, bool stationHeld,
                      const std::function<bool(const station::LockOwner&)>& alive = runIsAlive);

}  // namespace corvelan
