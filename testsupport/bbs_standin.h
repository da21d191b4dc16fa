// The crash tests' station and what a stand-in for the BBS does with C:\FBB\mail.in in the crash tests:
// when it takes the file (no mail.lck, or a lock it may break), and what
// each partner got of the files it took. The BBS breaks a lock it has
// found over a mail.in for five minutes; at its start it does nothing else
// with one. In the tests' time, which knows only "within the hour" and "an
// hour later", a lock whose last change is an hour old is one it broke.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvelan::testsupport {

// The files of a station of `partners` whose STATUS.BAT copies LOG.T from
// the logs, for the month of March (3) or April (4): (path below C: with
// "/", bytes). Every run finds that month's period; the report number is the
// month's.
std::vector<std::pair<std::string, std::string>> crashStationFiles(const std::vector<std::string>& partners, int month);

// Whether the BBS takes a mail.in now, given the last change of mail.lck
// (none: no lock) and the time, in seconds since 1970.
bool bbsTakesMailIn(std::optional<std::int64_t> lockChanged, std::int64_t now);

// A line of MAIL.IN as the BBS reads it: without CR and trailing blanks.
std::string asTheBbsReads(std::string_view line);

// The title of the first message of a MAIL.IN (the line after its first
// SP line), as the BBS stores it.
std::string firstTitle(std::string_view mailIn);

class ImportTally {
 public:
  // Counts each message of `mailIn` for its partner (the callsign of its SP
  // line, as the BBS reads it) and its title.
  void take(std::string_view mailIn);
  // Empty when each of `partners` got each of `titles` once and nothing
  // else; else what they got, e.g. "EB0001: 03/ 2 times; EB0002: 04/ never".
  std::string differenceFromOnce(const std::vector<std::string>& partners,
                                 const std::vector<std::string>& titles) const;

 private:
  std::map<std::string, std::map<std::string, int>> got_;
};

}  // namespace corvelan::testsupport
