#include "textio/ending.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/stop.h"

namespace corvelan {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kPrompt = "Hit any key to return to system";
constexpr std::string_view kModuleName = "CORVELAN";
constexpr int kExitFailed = 255;

void appendHex4(std::string& out, std::uint16_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(value >> shift) & 0xF]);
}

void pause(long milliseconds) {
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// The brief wait of the closing pause: keys typed before it ends are
// discarded, not taken for the key that ends the pause.
constexpr long kBriefWaitMilliseconds = 500;

class StandardConsole final : public Console {
 public:
  StandardConsole() = default;
  // `briefWait` in place of the wait of kBriefWaitMilliseconds.
  explicit StandardConsole(std::function<void()> briefWait) : briefWait_(std::move(briefWait)) {}

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // nowhere left to report to
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  bool interactive() override { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

  void waitForKey() override {
    termios saved{};
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
      // One key at a time, not echoed; keys typed during the wait are not
      // echoed either.
      termios raw = saved;
      raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
      raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    if (briefWait_) {
      briefWait_();
    } else {
      pause(kBriefWaitMilliseconds);
    }
    tcflush(STDIN_FILENO, TCIFLUSH);
    // A stop (SIGTERM, SIGHUP: base/stop.h) ends the wait as a key does.
    pollfd key[2] = {{STDIN_FILENO, POLLIN, 0}, {stopDescriptor(), POLLIN, 0}};
    const nfds_t watched = stopDescriptor() >= 0 ? 2 : 1;
    while (stopSignal() == 0 && poll(key, watched, -1) < 0 && errno == EINTR) {
    }
    char typed = 0;
    while (stopSignal() == 0 && ::read(STDIN_FILENO, &typed, 1) < 0 && errno == EINTR) {
    }
    // The rest of a key that sends several bytes arrives with its first one.
    pollfd rest{STDIN_FILENO, POLLIN, 0};
    poll(&rest, 1, 30);
    tcflush(STDIN_FILENO, TCIFLUSH);
    if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }

 private:
  std::function<void()> briefWait_;
};

bool hasPlace(const RunFailure& failure) {
  return failure.kind == FailureKind::numbered || failure.kind == FailureKind::storage;
}

// Closes every channel; each failure met while closing is reported in turn,
// its channel already freed, and the closing goes on with the others.
// Returns whether any closing failed.
bool closeReportingFailures(FailurePlace place, ChannelTable& channels, Console& console, bool& pauseWanted) {
  bool failed = false;
  for (;;) {
    try {
      channels.closeAllChannels();
      return failed;
    } catch (const RunError& e) {
      failed = true;
      pauseWanted = pauseWanted || hasPlace(e.failure());
      console.write(failureReport(e.failure(), place));
    }
  }
}

int finishFailedRun(bool pauseWanted, Console& console) {
  if (pauseWanted && console.interactive()) {
    std::string prompt(kLineEnd);
    prompt.append(kPrompt);
    console.write(prompt);
    console.waitForKey();
    console.write(kLineEnd);
  }
  return kExitFailed;
}

}  // namespace

Console& standardConsole() {
  static StandardConsole console;
  return console;
}

std::unique_ptr<Console> standardConsoleWaiting(std::function<void()> briefWait) {
  return std::make_unique<StandardConsole>(std::move(briefWait));
}

std::string failureReport(const RunFailure& failure, FailurePlace place) {
  std::string report(kLineEnd);
  if (failure.kind == FailureKind::startup) {
    char code[16];
    std::snprintf(code, sizeof code, "R%d", failure.number);
    report.append("run-time error ").append(code).append(kLineEnd).append("- ").append(failureText(failure));
    // The version failure ends without a line end.
    if (failure.number != startupFailure::dosVersionTooOld) report.append(kLineEnd);
    return report;
  }
  report.append(failureText(failure));
  if (hasPlace(failure)) {
    report.append(" in ").append("module ").append(kModuleName).append(" at address ");
    appendHex4(report, place.high);
    report.push_back(':');
    appendHex4(report, place.low);
  }
  report.append(kLineEnd);
  return report;
}

int failRun(const RunFailure& failure, FailurePlace place, ChannelTable& channels, Console& console) {
  console.write(failureReport(failure, place));
  bool pauseWanted = hasPlace(failure);
  closeReportingFailures(place, channels, console, pauseWanted);
  return finishFailedRun(pauseWanted, console);
}

int endRun(FailurePlace place, ChannelTable& channels, Console& console) {
  bool pauseWanted = false;
  if (!closeReportingFailures(place, channels, console, pauseWanted)) return 0;
  return finishFailedRun(pauseWanted, console);
}

}  // namespace corvelan
