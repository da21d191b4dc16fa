// The report's title kept in the station's own files without hand edits:
// the report number is the last two characters of STATUS.BAT's last line,
// the report suffix the last line of STATUS.2SA. With --report-number and
// --report-suffix, corvelan-logreport writes there the month and the
// two-digit year of the period it reports (its last day), so that the
// report of November 2026 is titled 11/26.
//
// STATUS.BAT is rewritten while the interpreter runs it, and the
// interpreter reads a batch file by opening it again at the offset of its
// next line: the new file is made beside it (a locked `.corvelan-title.*`
// temporary), synced, and renamed over it in one step, and only the two
// digits at the end of its last line differ, so every line before them
// lies at the same offset with the same bytes. An edit of the sysop that
// lands while this runs is not lost: just before the rename the file is
// compared with the one read (inode, size, times), and a changed one is
// read again. Only an edit within the instant between that look and the
// rename can still be replaced.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "logreport/calendar.h"

namespace corvelan::logreport {

enum class TitlePart {
  number,  // the last two characters of the last line, two digits already
  suffix,  // the whole last line, two digits already
};

// The two characters of the title part for a period: its last day's month
// ("11") or the two last digits of its year ("26").
std::string titlePartOf(TitlePart part, const Period& period);

// The text with the title part set to `value` (two digits). Empty, with
// `error` set, when the text's last line does not hold such a part (it
// must end in two digits; a suffix line must be those two digits alone).
// Everything but those two digits stays as it is, line ends included.
std::string withTitlePart(std::string_view text, TitlePart part, std::string_view value, std::string& error);

// How often the part is set again when the file is written by someone
// else between its reading and its replacement.
inline constexpr int kTitleAttempts = 3;

// Sets the part in the file `path` (its name matched in any case in its
// directory when it is not there as written). `changed` tells whether the
// file was rewritten (not when it holds the value already). A file that
// another writer (the sysop's editor) changed between its reading and the
// replacement is read again and the part set in what it then holds, up to
// kTitleAttempts times; then it is left as that writer left it. A stop
// (SIGTERM, SIGHUP, noted by base/stop.h) before the replacement leaves it
// as it was. False with `error` when it cannot be done; the file is then
// as it was, or as the other writer made it. `beforeCompare` runs before
// each look at the file that precedes a replacement.
bool writeTitlePart(const std::string& path, TitlePart part, const std::string& value, bool& changed,
                    std::string& error, const std::function<void()>& beforeCompare = {});

}  // namespace corvelan::logreport
