// The scratch copy of a station for corvelan --dry-run: every mapped
// drive's tree copied into a new directory (links followed, so that nothing
// in the copy leads back into the station or the BBS), and the environment
// that maps the drives onto the copy. Removed again afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/filesystem.h"

namespace corvelan {

// The most a scratch copy may hold, over all drives.
inline constexpr std::uint64_t kScratchLimitBytes = 256ULL << 20;
inline constexpr std::uint64_t kScratchLimitEntries = 100000;

struct ScratchCopy {
  std::string top;                       // the scratch directory; empty: none made
  std::vector<std::string> environment;  // CORVELAN_DRIVE_<L> of the copy
  std::uint64_t bytes = 0, entries = 0;
};

// Copies every mapped drive of `drives` below a new directory of
// `temporaryDirectory`, but for the directories `leftOut` (host paths; the
// reports earlier runs left, which no run sends and whose size counts for
// no limit). False with `reason` when it cannot (too large, a refusal of
// the host); what was copied is removed again then.
bool makeScratchCopy(dos::FileSystem& fs, const dos::Drives& drives, const std::vector<std::string>& environment,
                     const std::string& temporaryDirectory, ScratchCopy& copy, std::string& reason,
                     const std::vector<std::string>& leftOut = {});

// Removes a tree without following any link in it.
void removeTree(dos::FileSystem& fs, const std::string& path);

// The whole content of a host file; false when it cannot be read.
bool readHostFile(dos::FileSystem& fs, const std::string& path, std::string& bytes);

}  // namespace corvelan
