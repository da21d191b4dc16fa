/*
 * Builds each notice as one complete line from the process-wide program name and rewrite list,
 * then writes it straight to the standard error descriptor. Changes to either setting affect later
 * notices only.
 */
#include "base/notice.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace corvelan {
namespace {

std::string& programName() {
  static std::string name = "corvelan";
  return name;
}

std::vector<std::pair<std::string, std::string>>& rewrites() {
  static std::vector<std::pair<std::string, std::string>> list;
  return list;
}

}  // namespace

void setNoticeRewrites(std::vector<std::pair<std::string, std::string>> list) { rewrites() = std::move(list); }

void setNoticeProgram(std::string_view name) { programName().assign(name); }

void notice(std::string_view text) {
  std::string rewritten;
  if (!rewrites().empty()) {
    rewritten.assign(text);
    for (const auto& [from, to] : rewrites()) {
      // An empty `from` is found at every position and would keep the inner loop running for ever.
      if (from.empty()) continue;
      // The search resumes behind the inserted text, so a `to` that contains its `from` is not
      // rewritten again.
      for (std::size_t at = rewritten.find(from); at != std::string::npos; at = rewritten.find(from, at + to.size())) {
        rewritten.replace(at, from.size(), to);
      }
    }
    text = rewritten;
  }
  const std::string_view message = text;
  std::string line;
  line.reserve(programName().size() + message.size() + 3);
  line.append(programName()).append(": ").append(message).push_back('\n');
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    // An interrupted write is retried, and a partial one continues with the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace corvelan
