/*
 * Takes lines, keys and single bytes from standard input with direct read calls, so no buffer here
 * holds back input meant for a later reader. ask rests on the two others: readKey for one key at a
 * terminal, readAnswerLine for everything else. A read broken off by a signal is begun again, not
 * taken for the end of the input.
 */
#include "shell/answers.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "base/text.h"
#include "shell/console.h"

namespace corvelan::shell {

bool readAnswerLine(std::string& line) {
  line.clear();
  // Tells an empty line from the end of the input: a lone line feed gives true with an empty text.
  bool any = false;
  for (;;) {
    char c;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

char ask(std::string_view question, std::string_view choices, bool oneKey) {
  const bool terminal = isatty(STDIN_FILENO) == 1;
  while (oneKey && terminal) {
    // A key, shown once it is one of the choices.
    const int key = readKey(question);
    if (key < 0) {
      say("");
      return 0;
    }
    const char answer = upperCase(static_cast<char>(key));
    if (choices.find(answer) != std::string_view::npos) {
      say(std::string(1, static_cast<char>(key)));
      return answer;
    }
    // A wrong key is passed over silently; the question is not written a second time.
    question = {};
  }
  for (;;) {
    writeOut(question);
    std::string line;
    if (!readAnswerLine(line)) {
      say("");
      return 0;
    }
    if (!terminal) say(line);
    std::size_t first = line.find_first_not_of(" \t");
    // A blank line is no answer: the question is written again and the next line read, which in a
    // pipe uses up one more line.
    if (first == std::string::npos) continue;
    const char answer = upperCase(line[first]);
    if (choices.find(answer) != std::string_view::npos) return answer;
  }
}

int readKey(std::string_view prompt, int timeoutMs) {
  if (isatty(STDIN_FILENO) != 1) {
    writeOut(prompt);
    return -1;
  }
  termios saved;
  // Only settings that were read may be put back; otherwise `saved` holds nothing usable.
  const bool raw = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (raw) {
    termios oneKey = saved;
    // Without ICANON a key arrives before the line end, and without ECHO it is not shown. ISIG is
    // left alone, so the interrupt key still works.
    oneKey.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    oneKey.c_cc[VMIN] = 1;
    oneKey.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &oneKey);
  }
  writeOut(prompt);
  int key = -1;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int ready;
  while ((ready = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
  }
  if (ready > 0) {
    unsigned char c;
    ssize_t n;
    while ((n = ::read(STDIN_FILENO, &c, 1)) < 0 && errno == EINTR) {
    }
    // Unsigned, so the byte 0xFF gives 255 and cannot be mistaken for -1.
    if (n == 1) key = c;
  }
  if (raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return key;
}

int readInputByte(int timeoutMs) {
  if (timeoutMs >= 0) {
    // Fixed once: with 1000 ms and a signal after 300, the next poll waits only the remaining 700.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd p{STDIN_FILENO, POLLIN, 0};
      // Held at 0, since a negative time would make poll wait without limit.
      const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
      if (ready > 0) break;  // a byte, the end of the input or an error: the read tells
      if (ready == 0 || errno != EINTR) return -1;
    }
  }
  unsigned char c;
  ssize_t n;
  while ((n = ::read(STDIN_FILENO, &c, 1)) < 0 && errno == EINTR) {
  }
  return n == 1 ? c : -1;
}

bool interactive() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

int terminalRows() {
  winsize size{};
  // A height of 2 rows or less counts as not told.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 2) return size.ws_row;
  return 25;
}

}  // namespace corvelan::shell
