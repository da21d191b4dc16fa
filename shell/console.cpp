#include "shell/console.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace corvelan::shell {

void writeOut(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(1, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to write: the message is lost, the command goes on
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void say(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line += "\r\n";
  writeOut(line);
}

}  // namespace corvelan::shell
