#include "safeguards/bbslock.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <string>

namespace corvelan {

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

std::string bootId() {
  std::string id = kernelText("/proc/sys/kernel/random/boot_id");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

// When the process started (field 22 of its stat line, after the name in
// parentheses); 0 when there is no such process.
std::uint64_t processStart(std::int64_t pid) {
  const std::string stat = kernelText("/proc/" + std::to_string(pid) + "/stat");
  std::size_t at = stat.rfind(')');
  if (at == std::string::npos) return 0;
  for (int field = 2; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
  if (at == std::string::npos) return 0;
  std::uint64_t start = 0;
  std::from_chars(stat.data() + at + 1, stat.data() + stat.size(), start);
  return start;
}

}  // namespace

bool olderThanTheBbsWaits(std::int64_t modified, std::int64_t now) { return now - modified > kStaleLockSeconds; }

station::LockOwner thisRun() {
  station::LockOwner me;
  me.pid = ::getpid();
  me.start = processStart(me.pid);
  me.boot = bootId();
  if (me.boot.empty()) me.boot = "unknown";
  return me;
}

bool runIsAlive(const station::LockOwner& owner) {
  const std::string boot = bootId();
  if (!boot.empty() && owner.boot != boot) return false;
  return processStart(owner.pid) == owner.start;
}

bool leftByAKilledRun(std::string_view content, bool stationHeld,
                      const std::function<bool(const station::LockOwner&)>& alive) {
  station::LockOwner owner;
  return stationHeld && station::parseLockContent(content, owner) && !alive(owner);
}

}  // namespace corvelan
