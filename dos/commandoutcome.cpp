/*
 * Turns a command's outcome into one line of text and back, and joins that line to the drive state
 * in a report. Writing goes through reportText and outcomeLine, reading through splitReport and
 * parseOutcomeLine. The reading side does not fail on malformed text: it gives an untold outcome
 * instead.
 */
#include "dos/commandoutcome.h"

#include <charconv>

namespace corvelan::dos {

namespace {

constexpr std::string_view kCompleted = "COMPLETED";
constexpr std::string_view kFailed = "FAILED ";

// A line feed left in a cause would end the outcome line early and cut the cause short when the
// report is read back.
std::string oneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = ' ';
  }
  return line;
}

}  // namespace

CommandOutcome CommandOutcome::failedWith(int failure, std::string cause) {
  return {End::failed, failure, oneLine(cause)};
}

std::string outcomeLine(const CommandOutcome& outcome) {
  switch (outcome.end) {
    case CommandOutcome::End::completed:
      return std::string(kCompleted);
    case CommandOutcome::End::failed: {
      std::string line = std::string(kFailed) + std::to_string(outcome.failure);
      // Cleaned again here because `cause` is a public field and may have been set without
      // failedWith.
      if (!outcome.cause.empty()) line += " " + oneLine(outcome.cause);
      return line;
    }
    case CommandOutcome::End::untold:
      break;
  }
  return std::string();
}

CommandOutcome parseOutcomeLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line == kCompleted) return CommandOutcome::completed();
  if (line.substr(0, kFailed.size()) != kFailed) return {};
  line.remove_prefix(kFailed.size());
  int failure = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), failure);
  // from_chars accepts a minus sign, so "-5" is turned away by the range, and a number too large
  // for int by the error code.
  if (error != std::errc() || end == line.data() || failure < 1 || failure > 255) return {};
  line.remove_prefix(static_cast<std::size_t>(end - line.data()));
  // Refuses "61x", where the number runs straight into other text.
  if (!line.empty() && line.front() != ' ') return {};
  if (!line.empty()) line.remove_prefix(1);
  return CommandOutcome::failedWith(failure, std::string(line));
}

std::string reportText(std::string_view state, const CommandOutcome& outcome) {
  std::string text(state);
  const std::string line = outcomeLine(outcome);
  if (!line.empty()) text += "\n" + line + "\n";
  return text;
}

void splitReport(std::string_view report, std::string& state, CommandOutcome& outcome) {
  const std::size_t lf = report.find('\n');
  state = std::string(report.substr(0, lf));
  outcome = {};
  if (lf == std::string_view::npos) return;
  std::string_view rest = report.substr(lf + 1);
  // Only the line right after the state counts; later lines are ignored.
  outcome = parseOutcomeLine(rest.substr(0, rest.find('\n')));
}

}  // namespace corvelan::dos
