/*
 * Computes a file's new text in memory and hands it to the host file functions to be put in place.
 * withTitlePart decides whether the last line can take the value and touches no file;
 * writeTitlePart wraps it in a loop of reading, changing and replacing. The identity noted by each
 * read goes along with the replacement, so a new text only replaces the file it was made from.
 */
#include "logreport/titlefiles.h"

#include <cstdio>

#include "logreport/hostfiles.h"

namespace corvelan::logreport {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A batch file or partner list is a few hundred bytes.
constexpr std::size_t kLargest = 1 << 24;

}  // namespace

std::string titlePartOf(TitlePart part, const Period& period) {
  const int value = part == TitlePart::number ? period.last.month : period.last.year % 100;
  // Two digits and the terminating null; January becomes "01".
  char text[3];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string withTitlePart(std::string_view text, TitlePart part, std::string_view value, std::string& error) {
  if (text.find('\x1A') != std::string_view::npos) {
    error = "it holds an end-of-file byte (0x1A), after which the run reads nothing";
    return {};
  }
  // The last line: what follows the line end before the file's own last line end.
  std::size_t end = text.size();
  // Only one line end is taken off, so "REM 10\r\n\r\n" has an empty last line and is refused.
  if (end > 0 && text[end - 1] == '\n') --end;
  if (end > 0 && text[end - 1] == '\r') --end;
  std::size_t start = end;
  while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') --start;
  const std::string_view last = text.substr(start, end - start);
  // The size is tested first, as the index would wrap round on a shorter line.
  const bool twoDigits = last.size() >= 2 && isDigit(last[last.size() - 2]) && isDigit(last.back());
  if (part == TitlePart::number && !twoDigits) {
    error = "its last line \"" + std::string(last) + "\" does not end in a two-digit report number";
    return {};
  }
  if (part == TitlePart::suffix && !(twoDigits && last.size() == 2)) {
    error = "its last line \"" + std::string(last) + "\" is not a two-digit report suffix";
    return {};
  }
  std::string out(text);
  // `end` is still the right offset in the copy, and two characters for two keep the length.
  out.replace(end - 2, 2, value);
  return out;
}

bool writeTitlePart(const std::string& given, TitlePart part, const std::string& value, bool& changed,
                    std::string& error, const std::function<void()>& beforeCompare) {
  changed = false;
  const std::string path = pathInAnyCase(given);
  for (int attempt = 1; attempt <= kTitleAttempts; ++attempt) {
    std::string text, why;
    FileIdentity read;
    if (!readStationFile(path, kLargest, text, why, &read)) {
      error = path + ": " + why;
      return false;
    }
    const std::string updated = withTitlePart(text, part, value, why);
    // A text that was accepted holds at least two digits, so empty can only mean refused.
    if (updated.empty()) {
      error = path + ": " + why;
      return false;
    }
    if (updated == text) return true;
    switch (replaceStationFile(path, updated, why, &read, beforeCompare)) {
      case Replaced::yes:
        changed = true;
        return true;
      case Replaced::changed:
        // Continues the for loop: the next attempt reads the text and its identity anew.
        continue;  // written meanwhile: read what it holds now
      case Replaced::stopped:
        error = path + ": stopped by a signal before it was rewritten, left as it was";
        return false;
      case Replaced::refused:
        error = path + ": " + why;
        return false;
    }
  }
  // Reached only when every attempt found the file changed.
  error = path + ": changed by another writer while it was being rewritten, " + std::to_string(kTitleAttempts) +
          " times: left as that writer left it";
  return false;
}

}  // namespace corvelan::logreport
