// Finding where a run of ordinary line bytes stops, many bytes at a time:
// the scan that splits text into lines as readLine does.
#pragma once

namespace corvelan {

// The first byte at or after `p` that stops a run of ordinary line bytes
// (0x00, 0x0A, 0x0D, 0x1A), or `end`.
const char* findLineStop(const char* p, const char* end);

}  // namespace corvelan
