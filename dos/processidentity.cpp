#include "dos/processidentity.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>

namespace corvelan::dos {

namespace {

// The first bytes of a file of the kernel's, or empty.
std::string kernelText(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  char buffer[1024];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::string bootId() {
  std::string id = kernelText("/proc/sys/kernel/random/boot_id");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

// Field 22 of the process's stat line, counted after the name in
// parentheses (a name may hold blanks and parentheses itself).
std::uint64_t processStartTime(std::int64_t pid) {
  const std::string stat = kernelText("/proc/" + std::to_string(pid) + "/stat");
  std::size_t at = stat.rfind(')');
  if (at == std::string::npos) return 0;
  for (int field = 2; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
  if (at == std::string::npos) return 0;
  std::uint64_t start = 0;
  std::from_chars(stat.data() + at + 1, stat.data() + stat.size(), start);
  return start;
}

}  // namespace corvelan::dos
