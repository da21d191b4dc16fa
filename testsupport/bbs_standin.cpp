#include "testsupport/bbs_standin.h"

#include <cctype>
#include <sstream>

namespace corvelan::testsupport {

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
    if (title) {
      if (!visit(partner, line)) return;
      title = false;
    } else if (line.size() > 2 && (line[0] == 'S' || line[0] == 's') && (line[1] == 'P' || line[1] == 'p') &&
               line[2] == ' ') {
      std::istringstream words(line.substr(3));
      words >> partner;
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

std::string ImportTally::differenceFromOnce(const std::vector<std::string>& partners, const std::string& title) const {
  std::string out;
  for (const std::string& p : partners) {
    const auto found = got_.find(p);
    const int times = found == got_.end() || !found->second.contains(title) ? 0 : found->second.at(title);
    const std::size_t titles = found == got_.end() ? 0 : found->second.size();
    if (times == 1 && titles == 1) continue;
    out += (out.empty() ? "" : "; ") + p + ": " + (times == 0 ? "never" : std::to_string(times) + " times");
    if (titles > (times > 0 ? 1u : 0u)) out += " (and other titles)";
  }
  return out;
}

}  // namespace corvelan::testsupport
