// corvelan-logreport: LOG.T, the forwarding log report of the station, from
// the BBS's weekly system logs. STATUS.BAT runs it in the stats directory
// on the copied logs: "corvelan-logreport FBBLOG*.* > LOG.T".

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "base/environmentsettings.h"
#include "base/stop.h"
#include "base/version.h"
#include "logreport/config.h"
#include "logreport/hostfiles.h"
#include "logreport/layout.h"
#include "logreport/logfiles.h"
#include "logreport/options.h"
#include "logreport/tally.h"
#include "logreport/titlefiles.h"

namespace {

using namespace corvelan::logreport;

constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

void say(const std::string& message) { std::fprintf(stderr, "corvelan-logreport: %s\n", message.c_str()); }

Date today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

bool writeOutput(const std::string& path, const std::string& text) {
  std::string error;
  if (writeReport(path, text, error)) return true;
  say(error);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedOptions parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  const Options& options = parsed.options;
  if (options.help) {
    std::fputs((std::string(kUsage) + "\n" + corvelan::settings::environmentHelp(corvelan::settings::Program::logreport)).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : kFailed;
  }
  if (options.version) {
    std::printf("corvelan-logreport %s\n", std::string(corvelan::kVersion).c_str());
    return std::fflush(stdout) == 0 ? 0 : kFailed;
  }
  if (!parsed.error.empty()) {
    say(parsed.error);
    std::fputs("Try 'corvelan-logreport --help'.\n", stderr);
    return kBadUsage;
  }

  // The logs named on the command line are found first, so that a wrong
  // argument is told as such before the configuration is looked at.
  std::vector<LogFile> files;
  try {
    std::vector<std::string> notes;
    files = collectLogFiles(options.inputs, notes);
    for (const std::string& note : notes) say(note);
  } catch (const InputError& e) {
    say(e.what());
    return kFailed;
  }
  if (files.empty()) {
    // A report without a single log behind it would look like a quiet period.
    say("no log file found: nothing written");
    return kFailed;
  }

  ReportHeading heading;
  heading.period = periodOf(options, today());
  heading.station = options.callsign;
  if (heading.station.empty()) {
    const std::string config =
        options.configPath.empty() ? defaultConfigPath(std::getenv(std::string(corvelan::settings::kBbsConfig).c_str())) : options.configPath;
    std::string text;
    if (!readWholeFile(config, text)) {
      say(config + ": " + std::strerror(errno) + " (give the station callsign with --callsign)");
      return kFailed;
    }
    heading.station = stationFromConfig(text);
    if (heading.station.empty()) {
      say(config + ": no callsign line (give the station callsign with --callsign)");
      return kFailed;
    }
  }

  ForwardingTally tally(heading.period);
  try {
    for (const LogFile& file : files) readLogFile(file, tally);
    heading.filesRead = static_cast<int>(files.size());
  } catch (const InputError& e) {
    say(e.what());
    return kFailed;
  }
  tally.endOfLogs();
  heading.linesSkipped = tally.linesSkipped();

  std::vector<CappedFigure> capped;
  const std::string report = logReportText(heading, tally.partners(), &capped);
  for (const CappedFigure& c : capped) {
    say(c.callsign + ": " + c.what + " " + std::to_string(c.value) + " does not fit its columns, written as " +
        std::to_string(c.written));
  }
  say(std::to_string(heading.filesRead) + " log file(s) read, " + std::to_string(heading.linesSkipped) +
      " damaged line(s) skipped");
  if (!writeOutput(options.outputPath, report)) return kFailed;
  // The title's number and suffix for this period, once its report exists.
  // A stop from now on is noted, so that no temporary of the rewriting
  // stays behind: the program ends by that signal once it is tidy.
  if (!options.numberFile.empty() || !options.suffixFile.empty()) corvelan::catchStopSignals();
  bool titled = true;
  for (const auto& [file, part] : {std::pair{options.numberFile, TitlePart::number},
                                   std::pair{options.suffixFile, TitlePart::suffix}}) {
    if (file.empty()) continue;
    bool changed = false;
    std::string error;
    if (!writeTitlePart(file, part, titlePartOf(part, heading.period), changed, error)) {
      say(error + " (the report " + std::string(part == TitlePart::number ? "number" : "suffix") + " is not set)");
      titled = false;
    }
  }
  if (corvelan::stopSignal() != 0) corvelan::endBySignal(corvelan::stopSignal());
  return titled ? 0 : kFailed;
}
