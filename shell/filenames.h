// File names given on a command line: qualified by the DOS layer, with the
// interpreter's message when a name is refused.
#pragma once

#include <string>
#include <string_view>

#include "dos/drives.h"
#include "dos/names.h"

namespace corvelan::shell {

// A name as the interpreter takes it from a command: each component cut to
// 8 characters before its dot and 3 after it (ABCDEFGHI.TXT is ABCDEFGH.TXT,
// A.HTML is A.HTM). "." and "..", and components with a second dot, stay as
// written.
std::string cutToEightThree(std::string_view name);

// Qualifies `name` cut to 8.3; a drive without a mapping says "Invalid drive
// specification", any other refusal says `badName`; both give false.
bool qualifyOrSay(std::string_view name, const dos::Drives& drives, dos::QualifiedName& q, std::string_view badName);

// The directory part of a name as it was typed, letters upper case, up to
// and with its last "\", "/" or ":" ("c:\fbb\*.*" gives "C:\FBB\"); empty
// for a name in the current directory. Commands list the files they found
// by it and their own names.
std::string typedDirectory(std::string_view name);

}  // namespace corvelan::shell
