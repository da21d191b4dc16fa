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

}  // namespace

void setNoticeProgram(std::string_view name) { programName().assign(name); }

void notice(std::string_view message) {
  std::string line;
  line.reserve(programName().size() + message.size() + 3);
  line.append(programName()).append(": ").append(message).push_back('\n');
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace corvelan
