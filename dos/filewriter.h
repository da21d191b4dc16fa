// The file writer below COPY, XCOPY and MOVE: every file they make is
// written under a temporary name in its own directory (a name of the prefix
// below: no DOS name or wildcard reaches a host name that starts with a
// dot) and then takes its target's place in one step. So the BBS, which
// looks for its import file every minute, never sees a MAIL.IN that is only
// half written, and a write that fails leaves the target as it was. The new
// file is on the disk before it takes the target's name, and that name is
// on the disk before the writer reports success. A symbolic link at the
// target's name is replaced by the file, never written through. A writer
// ended before its rename leaves its temporary behind; the next write into
// that directory (and the run after a command line) removes it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "dos/filesystem.h"

namespace corvelan::dos {

inline constexpr std::string_view kCopyTemporaryPrefix = ".corvelan-copy.";

// Removes the temporaries that writers ended before their end left in
// `directory`: only ours, by their name (`prefix`: the writer's), and only
// those whose lock no running writer holds. The number removed.
int removeLeftTemporaries(FileSystem& fs, const std::string& directory,
                          std::string_view prefix = kCopyTemporaryPrefix);

// What writeFile returns when `fill` refused: the caller knows why.
inline constexpr int kFillRefused = 1;

// Makes the file `target` (a host path; `exists` when an entry is there, a
// link included): removes the temporaries left in its directory, creates a
// temporary there with the target's permission bits (those of a new file
// when the target is no regular file), lets `fill` write the bytes through
// the handle it is given, syncs the file, renames it onto the target
// (`replaces`), or to the target's name only while no entry has it (else),
// and syncs the directory. 0 when the file has its name, kFillRefused when
// `fill` returned false, else the -errno of the step that failed. No
// temporary is left; on a refusal before the rename the target is as it
// was (a refused sync of the directory comes after it).
[[nodiscard]] int writeFile(FileSystem& fs, const std::string& target, bool exists, bool replaces,
              const std::function<bool(int handle)>& fill);

// As writeFile, but the file is written into `through`, an existing regular
// file in the target's directory that the caller made and named before
// (the hand-off's witness in C:\FBB): it is opened (a link is refused), cut,
// filled, synced and renamed onto the target. It is never created nor
// removed here, so while the target has not got it, it is still there,
// with whatever part of the bytes was written; once renamed, it is gone.
[[nodiscard]] int writeFileThrough(FileSystem& fs, const std::string& target, const std::string& through, bool replaces,
                     const std::function<bool(int handle)>& fill);

// Appends the bytes of the file `from` (host path) to the open `handle`:
// 0, or the negated errno of the read or write that failed.
int appendFileTo(FileSystem& fs, const std::string& from, int handle);

// The internal setting that gives one command line's COPY the file to
// write a target through: "<target host path>/<name of the file in the
// target's directory>", e.g. /srv/c/FBB/mail.in/.corvelan-handoff.Ab12Cd.
// `through` gets the file's host path when `setting` names `target`.
bool writesThrough(std::string_view setting, const std::string& target, std::string& through);

}  // namespace corvelan::dos
