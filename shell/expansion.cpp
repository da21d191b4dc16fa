/*
 * Keeps the environment as a list of NAME=VALUE strings and puts their values into batch lines.
 * Lookup and change find an entry by the same name test, and a change replaces the string it finds
 * instead of adding a second. Expansion makes one pass over the line and leaves the list as it is.
 */
#include "shell/expansion.h"

#include "base/text.h"
#include "dos/names.h"
#include "shell/commandline.h"

namespace corvelan::shell {

namespace {

bool nameIs(std::string_view entry, std::string_view name) {
  // The size test must come first, as it keeps the index in range. The "=" must follow at once, so
  // PAT does not match "PATH=X".
  return entry.size() > name.size() && entry[name.size()] == '=' && sameWord(entry.substr(0, name.size()), name);
}

}  // namespace

bool environmentValue(const std::vector<std::string>& environment, std::string_view name, std::string& value) {
  for (const std::string& e : environment) {
    if (nameIs(e, name)) {
      value = e.substr(name.size() + 1);
      return true;
    }
  }
  return false;
}

bool setEnvironmentValue(std::vector<std::string>& environment, std::string_view name, std::string_view value) {
  // The 2 covers the "=" and one byte to end the string: PATH with "C:\" takes 4 + 3 + 2 = 9. The
  // string being replaced is not counted.
  std::size_t space = name.size() + value.size() + 2;
  for (const std::string& e : environment) {
    if (!nameIs(e, name)) space += e.size() + 1;
  }
  // A removal passes even when the environment is over the limit.
  if (!value.empty() && space > kEnvironmentSpace) return false;
  std::string entry;
  for (char c : name) entry += upperCase(c);
  entry += '=';
  entry.append(value);
  for (auto it = environment.begin(); it != environment.end(); ++it) {
    if (!nameIs(*it, name)) continue;
    if (value.empty()) {
      environment.erase(it);
    } else {
      *it = std::move(entry);
    }
    return true;
  }
  if (!value.empty()) environment.push_back(std::move(entry));
  return true;
}

std::string expandBatchLine(std::string_view line, const std::vector<std::string>& parameters,
                            const std::vector<std::string>& environment) {
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size() && out.size() < kLongestExpansion) {
    const char c = line[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= line.size()) break;  // a "%" at the end: dropped
    const char next = line[i + 1];
    if (next == '%') {
      out += '%';
      i += 2;
    } else if (next >= '0' && next <= '9') {
      const std::size_t n = static_cast<std::size_t>(next - '0');
      if (n < parameters.size()) out += parameters[n];
      i += 2;
    } else {
      const std::size_t close = line.find('%', i + 1);
      if (close == std::string_view::npos) {
        ++i;  // no closing "%": the sign is dropped, the rest stays
        continue;
      }
      std::string value;
      // The value goes straight to the output and is not scanned again, so a "%" inside it stays.
      if (environmentValue(environment, line.substr(i + 1, close - i - 1), value)) out += value;
      i = close + 1;
    }
  }
  // The loop tests the length only before each step, so the last parameter or value can run past
  // the limit.
  if (out.size() > kLongestExpansion) out.resize(kLongestExpansion);
  return out;
}

}  // namespace corvelan::shell
