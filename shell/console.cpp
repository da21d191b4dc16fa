/*
 * Writes text to standard output and holds one outcome for the command line being run. Refusals
 * print their message and then try to record it; an adopted outcome goes through the same test
 * without printing. The first failure stays until the outcome is taken, which also clears it for
 * what runs next.
 */
#include "shell/console.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/failure.h"

namespace corvelan::shell {

namespace {

// One process runs one command line: its outcome is the process's.
dos::CommandOutcome lineOutcome = dos::CommandOutcome::completed();

}  // namespace

void writeOut(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(1, bytes.data(), bytes.size());
    // A signal that interrupts the call before a byte went out is no failure: the same bytes are
    // tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to write: the message is lost, the command goes on
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string countLine(std::size_t count, std::string_view what) {
  std::string line = std::to_string(count);
  // The test keeps the unsigned subtraction from wrapping: 12 gets 7 blanks, a number of 9 digits
  // or more none.
  if (line.size() < 9) line.insert(0, 9 - line.size(), ' ');
  line += ' ';
  line += what;
  return line;
}

void say(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line += "\r\n";
  writeOut(line);
}

void refuse(std::string_view text, int failure, std::string_view name) {
  say(text);
  // A later refusal is still said, but does not replace the first cause.
  if (lineOutcome.failed()) return;
  std::string cause(text);
  if (!name.empty()) {
    cause += " - ";
    cause += name;
  }
  lineOutcome = dos::CommandOutcome::failedWith(failure, std::move(cause));
}

void refuseExtraParameter(std::string_view word) {
  std::string text(message::tooManyParameters);
  text += " - ";
  text += word;
  refuse(text, failure::illegalFunctionCall);
}

void adoptOutcome(const dos::CommandOutcome& outcome) {
  if (!lineOutcome.failed()) lineOutcome = outcome;
}

dos::CommandOutcome takeOutcome() {
  dos::CommandOutcome outcome = std::move(lineOutcome);
  // The move leaves the old value unspecified, so it is set afresh before the next use.
  lineOutcome = dos::CommandOutcome::completed();
  return outcome;
}

}  // namespace corvelan::shell
