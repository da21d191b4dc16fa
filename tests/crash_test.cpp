// Whole-run crash tests: build/corvelan on a throwaway station, stopped
// right after its Nth change of the file system, for every N, by the
// interposed library testsupport/stop_after.c (deterministic: the same
// station makes the same changes in the same order). After each stop a
// stand-in for the BBS looks at C:\FBB, the run is started again within
// the hour, the stand-in looks again, an hour passes, the run is started
// once more and the stand-in looks; then the next month's run, and the
// stand-in looks a last time. Each partner must have got each report
// exactly once.
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/limited_run.h"
#include "tests/station.h"
#include "testsupport/bbs_standin.h"
#include "testsupport/temp_directory.h"

namespace corvelan {
namespace {

using testsupport::Limits;
using testsupport::LimitedResult;
using testsupport::Station;

using testsupport::kSanitized;

const std::vector<std::string> kPartners = {"EB0001", "EB0002"};

std::string program() {
  return std::filesystem::absolute(testsupport::buildDirectory() + "/corvelan").string();
}

// One change the library counted: its number, who made it (the run, or a
// program the run started) and the call with its path.
struct Change {
  int n = 0;
  bool byRun = true;
  std::string call;

  std::string text() const { return std::to_string(n) + " (" + (byRun ? "run: " : "command: ") + call + ")"; }
};

// The changes of a trail, with the station's directory shown as C: and the
// random part of temporary names as XXXXXX, so that two runs compare.
std::vector<Change> changesIn(std::string trail, const std::string& root) {
  for (std::size_t at; (at = trail.find(root)) != std::string::npos;) trail.replace(at, root.size(), "C:");
  trail = std::regex_replace(trail, std::regex("(\\.corvelan-[a-z]+\\.)[A-Za-z0-9]{6}"), "$1XXXXXX");
  std::vector<Change> out;
  std::istringstream in(trail);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Change c;
    std::string who;
    fields >> c.n >> who;
    std::getline(fields >> std::ws, c.call);
    c.byRun = who == "run";
    out.push_back(c);
  }
  return out;
}

// The BBS as it takes its import file (testsupport/bbs_standin.h), on the
// station's C:\FBB.
class BbsStandIn {
 public:
  explicit BbsStandIn(const Station& station) : station_(station) {}

  void look() {
    if (!station_.exists("FBB/mail.in")) return;
    struct stat lock {};
    const bool locked = ::lstat(station_.path("FBB/mail.lck").c_str(), &lock) == 0;
    if (!testsupport::bbsTakesMailIn(locked ? std::optional<std::int64_t>(lock.st_mtime) : std::nullopt,
                                     ::time(nullptr))) {
      return;
    }
    if (locked) station_.remove("FBB/mail.lck");
    tally.take(station_.read("FBB/mail.in"));
    station_.remove("FBB/mail.in");
  }

  testsupport::ImportTally tally;

 private:
  const Station& station_;
};

// A station of two partners whose runs find March's period (then April's,
// once told); the hand-off never waits.
class CrashStation {
 public:
  CrashStation() { monthIs(3); }
  void monthIs(int month) const {
    for (const auto& [path, bytes] : testsupport::crashStationFiles(kPartners, month)) station.write(path, bytes);
  }

  LimitedResult run(const std::vector<std::string>& arguments, const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = {
        "CORVELAN_DRIVE_C=" + station.root(), "CORVELAN_HANDOFF_WAIT=0",
        "PATH=" + std::filesystem::absolute(testsupport::buildDirectory()).string() + ":/usr/local/bin:/usr/bin:/bin"};
    env.insert(env.end(), extra.begin(), extra.end());
    env = testsupport::withOwnBbsConfig(env, station.root() + "/..");
    std::vector<std::string> argv = {program()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Limits limits;
    limits.seconds = 60;
    LimitedResult r = testsupport::runLimited(argv, env, station.root(), limits);
    EXPECT_FALSE(r.hung) << "killed after " << r.seconds << " s";
    return r;
  }

  // The lock in C:\FBB, if any, an hour older.
  void anHourPasses() const {
    const std::string lock = station.path("FBB/mail.lck");
    struct stat s {};
    if (::lstat(lock.c_str(), &s) != 0) return;
    const timeval back[2] = {{s.st_atime - 3600, 0}, {s.st_mtime - 3600, 0}};
    ::lutimes(lock.c_str(), back);
  }

  Station station;
};

// How a run is stopped: the value of CORVELAN_STOP_HOW.
struct Kind {
  const char* how;
  const char* what;
  int signal;         // the signal the run ends by; 0: the run goes on
  bool commandsOnly;  // only the changes a program of the run makes
};
const Kind kKinds[] = {
    {"term", "SIGTERM to the run and the program at work", SIGTERM, false},
    {"hup", "SIGHUP to the run and the program at work", SIGHUP, false},
    {"kill", "SIGKILL of the run and the program at work", SIGKILL, false},
    {"kill-command", "SIGKILL of the program at work alone", 0, true},
};

// A run on `s` under the library: counting only (at 0), or stopped at the
// Nth change. `trail` gets the changes made.
LimitedResult runStopped(const CrashStation& s, const std::vector<std::string>& arguments, const Kind& kind, int at,
                         std::string* trail = nullptr, long* counted = nullptr) {
  testsupport::TempDirectory work("corvelan-crash");
  testsupport::writeFile(work.path("counter"), std::string(16, '\0'));
  std::vector<std::string> env = {"LD_PRELOAD=" CORVELAN_STOP_AFTER_LIBRARY,
                                  "CORVELAN_STOP_COUNTER=" + work.path("counter"),
                                  "CORVELAN_STOP_AT=" + std::to_string(at), std::string("CORVELAN_STOP_HOW=") + kind.how,
                                  "CORVELAN_STOP_TRAIL=" + work.path("trail")};
  // The sanitizers' runtime comes second in the list of libraries then;
  // it works so, but checks by default that it comes first.
  if (kSanitized) env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  LimitedResult r = s.run(arguments, env);
  if (trail != nullptr) *trail = testsupport::readFile(work.path("trail"));
  if (counted != nullptr) {
    const std::string bytes = testsupport::readFile(work.path("counter"));
    std::int64_t n = 0;
    if (bytes.size() >= sizeof n) std::memcpy(&n, bytes.data(), sizeof n);
    *counted = static_cast<long>(n);
  }
  return r;
}

// What the station's timer starts, and so every start of these tests.
const std::vector<std::string> kTimersRun = {"--once"};

// The changes of a whole run of the station, and the titles of March's
// report and of April's.
struct Reference {
  std::vector<Change> changes;
  std::vector<std::string> titles;
};

Reference reference() {
  CrashStation s;
  std::string trail;
  const LimitedResult r = runStopped(s, kTimersRun, kKinds[0], 0, &trail);
  EXPECT_EQ(r.status, 0) << r.errors;
  Reference ref;
  ref.changes = changesIn(trail, s.station.root());
  ref.titles.push_back(testsupport::firstTitle(s.station.read("FBB/mail.in")));
  s.station.remove("FBB/mail.in");
  s.monthIs(4);
  EXPECT_EQ(s.run(kTimersRun).status, 0);
  ref.titles.push_back(testsupport::firstTitle(s.station.read("FBB/mail.in")));
  return ref;
}

TEST(StopAfter, CountsTheSameChangesOnEveryRunAndStopsAtTheNth) {
  const Reference first = reference();
  const Reference second = reference();
  ASSERT_FALSE(first.changes.empty()) << "nothing counted: the library was not loaded";
  if (kSanitized && first.changes.size() < 5) GTEST_SKIP() << "the sanitizers' runtime hides the calls";
  ASSERT_EQ(first.changes.size(), second.changes.size());
  for (std::size_t i = 0; i < first.changes.size(); ++i) EXPECT_EQ(first.changes[i].text(), second.changes[i].text());
  // The interpreter's changes are counted too, the hand-off's placing of mail.in among them.
  bool byCommand = false, placed = false;
  for (const Change& c : first.changes) {
    byCommand = byCommand || !c.byRun;
    placed = placed || c.call.find("-> C:/FBB/mail.in") != std::string::npos;
  }
  EXPECT_TRUE(byCommand);
  EXPECT_TRUE(placed);
  EXPECT_FALSE(first.titles[0].empty());
  EXPECT_NE(first.titles[0], first.titles[1]);

  // A kill stops both at once: exactly N changes were made.
  const int middle = static_cast<int>(first.changes.size() / 2);
  for (const Kind& kind : kKinds) {
    int at = middle;
    while (kind.commandsOnly && at <= static_cast<int>(first.changes.size()) && first.changes[at - 1].byRun) ++at;
    ASSERT_LE(at, static_cast<int>(first.changes.size()));
    CrashStation s;
    long counted = 0;
    const LimitedResult r = runStopped(s, {}, kind, at, nullptr, &counted);
    if (kind.signal == SIGKILL) {
      EXPECT_EQ(r.status, 128 + SIGKILL) << kind.how;
      EXPECT_EQ(counted, at) << kind.how;
    } else if (kind.signal != 0) {
      EXPECT_EQ(r.status, 128 + kind.signal) << kind.how << "\n" << r.errors;
      EXPECT_GE(counted, at) << kind.how;  // what the run does on its way out
    } else {
      EXPECT_NE(r.errors.find("SIGKILL"), std::string::npos) << kind.how << "\n" << r.errors;
    }
  }
}

// The stops of one kind whose N leaves `shard` when divided by kShards: a
// few tests that ctest runs side by side.
constexpr int kShards = 4;

class EveryStop : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(EveryStop, EachPartnerGetsTheReportOnce) {
  const Kind& kind = kKinds[std::get<0>(GetParam())];
  const int shard = std::get<1>(GetParam());
  const Reference ref = reference();
  ASSERT_FALSE(ref.changes.empty());
  int stops = 0;
  std::vector<std::string> wrong;
  for (const Change& change : ref.changes) {
    if (change.n % kShards != shard || (kind.commandsOnly && change.byRun)) continue;
    ++stops;
    CrashStation s;
    BbsStandIn bbs(s.station);
    const LimitedResult stopped = runStopped(s, kTimersRun, kind, change.n);
    EXPECT_FALSE(stopped.hung);
    bbs.look();
    s.run(kTimersRun);  // started again within the hour
    bbs.look();
    s.anHourPasses();
    bbs.look();
    s.run(kTimersRun);  // and once more an hour later
    bbs.look();
    s.monthIs(4);
    s.run(kTimersRun);  // the next month's run
    bbs.look();
    std::string difference = bbs.tally.differenceFromOnce(kPartners, ref.titles);
    // And nothing of the hand-off is left in C:\FBB.
    for (const std::string& name : s.station.list("FBB")) {
      if (name != "STATS" && name != "SYSTEM") difference += (difference.empty() ? "" : "; ") + name + " left in C:\\FBB";
    }
    if (!difference.empty()) wrong.push_back("stopped after change " + change.text() + ": " + difference);
  }
  std::string list;
  for (const std::string& w : wrong) list += "\n  " + w;
  std::printf("%s, shard %d of %d: %zu of %d stops end with a partner getting the report twice or never%s\n",
              kind.what, shard, kShards, wrong.size(), stops, list.c_str());
  EXPECT_TRUE(wrong.empty()) << list;
}

INSTANTIATE_TEST_SUITE_P(Stops, EveryStop,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kKinds))),
                                            ::testing::Range(0, kShards)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                           std::string how = kKinds[std::get<0>(info.param)].how;
                           for (char& c : how) c = c == '-' ? '_' : c;
                           return how + "_" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace corvelan
