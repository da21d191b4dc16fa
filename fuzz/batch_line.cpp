// Fuzzes the reading and taking apart of batch lines: any bytes as a batch
// file. Its lines come out the same whether the file is scanned whole or
// handed over a few bytes at a time, hold no line end and no 0x1A, and
// together take no more bytes than the file has. Each line, expanded with
// parameters and an environment, stays within its bound; its parts between
// "|" signs joined again give it back; taken apart as a command, its word
// and built-in arguments hold no delimiter, its program arguments no blank
// or tab; and every name cut to 8.3 is cut again to itself.
#include <string>
#include <vector>

#include "base/text.h"
#include "fuzz/harness.h"
#include "shell/batchlines.h"
#include "shell/commandline.h"
#include "shell/expansion.h"
#include "shell/filenames.h"

using namespace corvelan;
using namespace corvelan::shell;

namespace {

// The lines of `bytes` scanned with at most `step` more bytes each time.
std::vector<std::string> linesOf(std::string_view bytes, std::size_t step) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  std::size_t seen = std::min(step, bytes.size());
  for (;;) {
    std::string line;
    std::size_t consumed = 0;
    const bool atEnd = at + seen >= bytes.size();
    const LineScan scan = scanBatchLine(bytes.substr(at, seen), atEnd, line, consumed);
    if (scan == LineScan::end) break;
    if (scan == LineScan::more) {
      FUZZ_CHECK(!atEnd);
      seen = std::min(seen + step, bytes.size() - at);
      continue;
    }
    FUZZ_CHECK(consumed > 0 && consumed <= seen);
    FUZZ_CHECK(line.find_first_of("\r\n\x1a") == std::string::npos);
    lines.push_back(line);
    at += consumed;
    seen = std::min(step, bytes.size() - at);
  }
  return lines;
}

void checkLine(const std::string& line) {
  static const std::vector<std::string> parameters = {"STATUS", "07", "EA4BBS"};
  static const std::vector<std::string> environment = {"PATH=/bin", "LOGS=C:\\FBB\\SYSTEM\\LOG", "P=%1"};
  const std::string expanded = expandBatchLine(line, parameters, environment);
  FUZZ_CHECK(expanded.size() <= kLongestExpansion);

  const std::vector<std::string> parts = splitPipeline(expanded);
  std::string joined = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) joined += "|" + parts[i];
  FUZZ_CHECK(joined == expanded);

  const CommandLine command = parseCommandLine(expanded);
  if (!sameWord(command.word, "ECHO.")) {
    for (char c : command.word) FUZZ_CHECK(!isDelimiter(c));
  }
  for (const std::string& a : command.arguments) {
    FUZZ_CHECK(!a.empty());
    for (char c : a) FUZZ_CHECK(!isDelimiter(c));
  }
  for (const std::string& a : command.programArguments) {
    FUZZ_CHECK(!a.empty());
    for (char c : a) FUZZ_CHECK(!isBlank(c));
  }
  for (const std::string& a : command.arguments) FUZZ_CHECK(cutToEightThree(cutToEightThree(a)) == cutToEightThree(a));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::bytesOf(data, size);
  const std::vector<std::string> whole = linesOf(bytes, bytes.size() + 1);
  FUZZ_CHECK(linesOf(bytes, 1) == whole);
  FUZZ_CHECK(linesOf(bytes, 7) == whole);
  std::size_t total = 0;
  for (const std::string& line : whole) {
    total += line.size();
    checkLine(line);
  }
  FUZZ_CHECK(total <= bytes.size());
  return 0;
}
