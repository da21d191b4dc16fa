// Fuzzes a whole run in process: the input gives STATUS.2SA, STATUS.BAT and
// LOG.T of a station whose drives C: and D: are scratch directories; the
// stages run from the stats directory with the command lines recorded, not
// run. Whatever the files hold, the run ends normally or with a failure of
// the table that its inputs can cause, runs only its own command lines, and
// changes nothing outside the stats directory.
//
// Input: two bytes (little endian) for the length of STATUS.2SA, one byte
// for the length of STATUS.BAT, then STATUS.2SA, STATUS.BAT, and LOG.T (the
// rest).
#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/filesystem.h"
#include "fuzz/harness.h"
#include "sequence/sequence.h"
#include "testsupport/commands.h"
#include "textio/ending.h"

using namespace corvelan;
namespace fs = std::filesystem;

namespace {

class QuietConsole : public Console {
 public:
  void write(std::string_view bytes) override { output.append(bytes); }
  bool interactive() override { return false; }
  void waitForKey() override {}
  std::string output;
};

// What the run may write in the stats directory and nowhere else; the
// files around it stay as they are.
struct Station {
  Station() {
    for (const char* dir : {"C/FBB/STATS", "C/FBB/SYSTEM/LOG", "D/FBB/STATS"}) fs::create_directories(root.below(dir));
    for (const char* file : {"C/FBB/KEEP.TXT", "C/FBB/SYSTEM/LOG/FBBLOG.001", "C/KEEP.TXT", "D/KEEP.TXT",
                             "D/FBB/STATS/KEEP.TXT"}) {
      fuzz::writeWholeFile(root.below(file), file);
    }
    outside = entriesOutsideStats();
  }

  // Every entry below the scratch root but inside the stats directory, with
  // the contents of the files.
  std::map<std::string, std::string> entriesOutsideStats() const {
    std::map<std::string, std::string> entries;
    const fs::path stats = root.below("C/FBB/STATS");
    for (auto it = fs::recursive_directory_iterator(root.path()); it != fs::recursive_directory_iterator(); ++it) {
      if (it->path() == stats) {
        it.disable_recursion_pending();
        continue;
      }
      std::string contents = "<directory>";
      if (!it->is_directory()) contents = readFile(it->path());
      entries[fs::relative(it->path(), root.path()).string()] = contents;
    }
    return entries;
  }

  static std::string readFile(const fs::path& p) {
    std::string bytes;
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
      std::fclose(f);
    }
    return bytes;
  }

  void clearStats() const {
    for (const auto& e : fs::directory_iterator(root.below("C/FBB/STATS"))) fs::remove_all(e.path());
  }

  fuzz::ScratchDirectory root;
  std::map<std::string, std::string> outside;
};

// Failures that the contents of the three files can cause: a line too long
// or a text operation out of range, a figure too large or with a suffix it
// does not fit, a STATUS.BAT with as many lines as bytes, a partner name
// that is no file name or names a drive that is not there.
bool causedByInputs(int number) {
  constexpr std::array<int, 7> kCaused = {failure::illegalFunctionCall, failure::overflow,    failure::outOfMemory,
                                          failure::typeMismatch,        failure::fileAlreadyOpen, failure::badFileName,
                                          failure::deviceUnavailable};
  return std::find(kCaused.begin(), kCaused.end(), number) != kCaused.end();
}

const std::set<std::string> kRunCommandLines = {
    "CD C:\\FBB",  "CD C:\\FBB\\STATS", "DEL LOG.WRI", "DEL FBBLOG.*", "COPY C:\\FBB\\SYSTEM\\LOG\\*.* C:\\FBB\\STATS",
    "STATUS.BAT",  "DEL *.A",           "DEL *.B",     "DEL *.C",      "DEL *.D",
    "DEL *.E",     "DEL *.@",           "COPY *.PMI MAIL.IN", "REN LOG.T LOG.WRI", "COPY *.IN C:\\FBB",
    "DEL *.PMI",   "DEL *.IN",
};

std::string_view take(std::string_view& rest, std::size_t n) {
  const std::string_view part = rest.substr(0, std::min(n, rest.size()));
  rest.remove_prefix(part.size());
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Station station;
  std::string_view rest = fuzz::bytesOf(data, size);
  const std::string_view head = take(rest, 3);
  if (head.size() < 3) return 0;
  const std::size_t listLength = static_cast<unsigned char>(head[0]) | (static_cast<unsigned char>(head[1]) << 8);
  const std::size_t batchLength = static_cast<unsigned char>(head[2]);
  const std::string_view list = take(rest, listLength);
  const std::string_view batch = take(rest, batchLength);

  station.clearStats();
  fuzz::writeWholeFile(station.root.below("C/FBB/STATS/STATUS.2SA"), list);
  fuzz::writeWholeFile(station.root.below("C/FBB/STATS/status.bat"), batch);
  fuzz::writeWholeFile(station.root.below("C/FBB/STATS/log.t"), rest);

  // Where the two CD command lines leave the program.
  dos::Drives drives = dos::Drives::fromEnvironment(
      {"CORVELAN_DRIVE_C=" + station.root.below("C"), "CORVELAN_DRIVE_D=" + station.root.below("D")},
      station.root.below("C/FBB/STATS"));
  FUZZ_CHECK(drives.currentDrive() == 'C' && drives.currentDirectory('C') == "FBB\\STATS");
  ChannelTable channels(dos::hostFileSystem(), drives);
  testsupport::RecordedCommands commands;
  QuietConsole console;
  Run run{channels, commands};
  const RunEnding end = runToEnd(run, console);
  const int status = end.status;
  if (end.failure) {
    FUZZ_CHECK(fuzz::isTableFailure(*end.failure));
    FUZZ_CHECK(causedByInputs(end.failure->number));
    FUZZ_CHECK(console.output.find(" in module CORVELAN at address 000") != std::string::npos);
  }
  FUZZ_CHECK(status == 0 || status == 255);
  FUZZ_CHECK(status == 0 || !console.output.empty());
  for (const std::string& line : commands.lines) FUZZ_CHECK(kRunCommandLines.count(line) == 1);

  FUZZ_CHECK(station.entriesOutsideStats() == station.outside);
  for (const auto& e : fs::directory_iterator(station.root.below("C/FBB/STATS"))) {
    FUZZ_CHECK(e.is_regular_file());
    const std::string name = e.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pmi") == 0) {
      FUZZ_CHECK(Station::readFile(e.path()).compare(0, 3, "SP ") == 0);
    }
  }
  return 0;
}
