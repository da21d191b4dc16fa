// The report's title kept in the station's own files without hand edits:
// the report number is the last two characters of STATUS.BAT's last line,
// the report suffix the last line of STATUS.2SA. With --report-number and
// --report-suffix, corvelan-logreport writes there the month and the
// two-digit year of the period it reports (its last day), so that the
// report of November 2026 is titled 11/26.
//
// STATUS.BAT is rewritten while the interpreter runs it, and the
// interpreter reads a batch file by opening it again at the offset of its
// next line: the new file is made beside it, synced, and renamed over it in
// one step, and only the two digits at the end of its last line differ, so
// every line before them lies at the same offset with the same bytes.
#pragma once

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

// Sets the part in the file `path` (its name matched in any case in its
// directory when it is not there as written). `changed` tells whether the
// file was rewritten (not when it holds the value already). False with
// `error` when it cannot be done; the file is then as it was.
bool writeTitlePart(const std::string& path, TitlePart part, const std::string& value, bool& changed,
                    std::string& error);

}  // namespace corvelan::logreport
