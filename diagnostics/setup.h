// corvelan --setup: a complete station made from the BBS's configuration.
// At the C: root CORVELAN_DRIVE_C names it makes what is missing of
//
//   C:\FBB, C:\FBB\STATS, C:\FBB\SYSTEM   directories, mode 0755
//   C:\FBB\SYSTEM\LOG                     a link to the BBS's log folder (data = .../log)
//   C:\COMMAND.COM                        a link to the installed corvelan-command
//   C:\FBB\STATS\STATUS.BAT               LOG.T for the station's callsign and the
//                                         previous calendar month, numbered from it
//   C:\FBB\STATS\STATUS.2SA               the partner stations of forward.sys, then
//                                         the report suffix
//
// with CR LF line ends, files mode 0644. What exists already is never
// changed: it is named as kept, with the reason and, where it differs from
// what the BBS's configuration asks, the command that would change it. The
// BBS's own files are only read, and each is read and judged before
// anything is made. It holds the station's lock while it makes the station,
// so that two at once end as one would. It ends with the next steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/filesystem.h"

namespace corvelan {

// The partner stations of forward.sys, in its order, each once: the
// callsign of every "A CALL" block, blocks that forward into a file
// ("P @") left out, "< FILE" include files followed (relative to the
// configuration folder, "\" as "/", the name in any case). `notes` gets a
// line for an include file that cannot be read.
std::vector<std::string> forwardingPartners(dos::FileSystem& fs, const std::string& forwardFile,
                                            const std::string& configDirectory, std::vector<std::string>& notes);

// The whole --setup; its exit status (0 done, 1 something could not be
// made or read). `configPath`: fbb.conf as the BBS finds it; `interpreter`:
// the host path of corvelan-command to link; `user`: the user it runs as.
int setUpStation(dos::FileSystem& fs, const std::vector<std::string>& environment, const std::string& configPath,
                 const std::string& interpreter, std::uint32_t user);

}  // namespace corvelan
