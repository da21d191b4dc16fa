// What tells one host process from another that later gets its id: the
// boot the machine is in and when the process started. Read from the
// kernel's /proc files.
#pragma once

#include <cstdint>
#include <string>

namespace corvelan::dos {

// The id of the machine's current boot; empty when it cannot be read.
std::string bootId();

// When the process of id `pid` started, in clock ticks since the boot;
// 0 when there is no such process.
std::uint64_t processStartTime(std::int64_t pid);

}  // namespace corvelan::dos
