/*
 * Builds the files of a simulated station and plays the BBS's side of a mail.in: whether a lock
 * holds it back, and which messages it contains. One parser, eachMessage, walks the text line by
 * line and hands each partner and title to a callback; firstTitle stops it at once, while
 * ImportTally::take counts everything. Counts add up over successive takes, so differenceFromOnce
 * is asked after the last one.
 */
#include "testsupport/bbs_standin.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "testsupport/logt.h"

namespace corvelan::testsupport {

std::vector<std::pair<std::string, std::string>> crashStationFiles(const std::vector<std::string>& partners, int month) {
  std::vector<LogPartner> found;
  std::string list;
  for (const std::string& p : partners) {
    found.push_back({p, "7", "3000", "5", "456", "789"});
    list += p + "\r\n";
  }
  // Any month but 3 is treated as April, here and in the closing day below.
  const std::string mm = month == 3 ? "03" : "04";
  return {{"FBB/SYSTEM/LOG/FBBLOG.REP", logReport("EA4BBS", "01/" + mm, (month == 3 ? "31/" : "30/") + mm, found)},
          {"FBB/STATS/STATUS.BAT", "@ECHO OFF\r\nCOPY FBBLOG.REP LOG.T\r\nREM " + mm + "\r\n"},
          {"FBB/STATS/STATUS.2SA", list + "#\r\n"}};
}

// A lock exactly 3600 seconds old no longer holds: with now at 10000, a change at 6400 lets the
// mail in and one at 6401 does not.
bool bbsTakesMailIn(std::optional<std::int64_t> lockChanged, std::int64_t now) {
  return !lockChanged || *lockChanged <= now - 3600;
}

std::string asTheBbsReads(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return std::string(line);
}

namespace {

// Each (callsign, title) of a MAIL.IN's messages.
template <typename Visit>
void eachMessage(std::string_view mailIn, Visit visit) {
  std::istringstream in{std::string(mailIn)};
  std::string line, partner;
  bool title = false;
  while (std::getline(in, line)) {
    line = asTheBbsReads(line);
    // Tested before the SP check, so a title that itself begins with "SP " is still taken as a
    // title.
    if (title) {
      if (!visit(partner, line)) return;
      title = false;
    } else if (line.size() > 2 && (line[0] == 'S' || line[0] == 's') && (line[1] == 'P' || line[1] == 'p') &&
               line[2] == ' ') {
      std::istringstream words(line.substr(3));
      words >> partner;
      // Upper case makes "sp eb0001" and "SP EB0001" count for the same partner;
      // differenceFromOnce therefore needs its partners in upper case.
      for (char& c : partner) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      title = true;
    }
  }
}

}  // namespace

std::string firstTitle(std::string_view mailIn) {
  std::string first;
  eachMessage(mailIn, [&](const std::string&, const std::string& title) {
    first = title;
    return false;
  });
  return first;
}

void ImportTally::take(std::string_view mailIn) {
  eachMessage(mailIn, [&](const std::string& partner, const std::string& title) {
    ++got_[partner][title];
    return true;
  });
}

std::string ImportTally::differenceFromOnce(const std::vector<std::string>& partners,
                                            const std::vector<std::string>& titles) const {
  std::string out;
  const auto add = [&](const std::string& text) { out += (out.empty() ? "" : "; ") + text; };
  for (const std::string& p : partners) {
    const auto found = got_.find(p);
    // Stands in for a partner without messages, so that each title is reported as "never"; it must
    // outlive the reference bound below.
    const std::map<std::string, int> none;
    const std::map<std::string, int>& got = found == got_.end() ? none : found->second;
    for (const std::string& t : titles) {
      const int times = got.contains(t) ? got.at(t) : 0;
      if (times != 1) add(p + ": " + t + (times == 0 ? " never" : " " + std::to_string(times) + " times"));
    }
    for (const auto& [t, times] : got) {
      if (std::find(titles.begin(), titles.end(), t) == titles.end()) add(p + ": " + t + " unasked for");
    }
  }
  return out;
}

}  // namespace corvelan::testsupport
