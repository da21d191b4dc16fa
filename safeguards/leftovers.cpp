#include "safeguards/leftovers.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/cause.h"
#include "base/failure.h"
#include "base/notice.h"
#include "base/text.h"
#include "base/shellquote.h"
#include "dos/hosterrors.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "dos/filewriter.h"
#include "dos/uniquefd.h"
#include "logreport/hostfiles.h"
#include "safeguards/handoffs.h"
#include "safeguards/safeguards.h"
#include "safeguards/stationstate.h"

namespace corvelan {

namespace {

constexpr std::string_view kStatsDirectory = "C:\\FBB\\STATS";
constexpr std::string_view kBbsDirectory = "C:\\FBB";
// What is kept of a line while a file is looked through: enough for a
// title line.
constexpr std::size_t kLineKept = 128;
// The kept reports a run tells one by one.
constexpr std::size_t kKeptReportsTold = 5;

bool hasExtension(std::string_view name, std::string_view extension) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot - 1 != extension.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (upperCase(name[dot + 1 + i]) != extension[i]) return false;
  }
  return true;
}

// Calls `line` for every line of the file (ended by LF, a CR before it
// dropped), each cut to kLineKept bytes; false when it cannot be read.
template <typename Visit>
bool eachLine(dos::FileSystem& fs, const std::string& path, Visit line) {
  const dos::UniqueFd fd(fs, fs.openForReading(path));
  if (!fd) return false;
  std::string current;
  bool any = false;
  char buffer[65536];
  for (;;) {
    const long got = fs.readBytes(fd.get(), buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) break;
    for (long i = 0; i < got; ++i) {
      any = true;
      if (buffer[i] == '\n') {
        if (!current.empty() && current.back() == '\r') current.pop_back();
        line(std::string_view(current));
        current.clear();
      } else if (current.size() < kLineKept) {
        current.push_back(buffer[i]);
      }
    }
  }
  if (any && !current.empty()) {
    if (current.back() == '\r') current.pop_back();
    line(std::string_view(current));
  }
  return true;
}

}  // namespace

bool sameFileBytes(dos::FileSystem& fs, const std::string& a, const std::string& b) {
  dos::EntryStatus sa, sb;
  if (fs.entryStatus(a, sa) != 0 || fs.entryStatus(b, sb) != 0 || sa.type != dos::HostEntry::Type::regular ||
      sb.type != dos::HostEntry::Type::regular || sa.size != sb.size) {
    return false;
  }
  const dos::UniqueFd fa(fs, fs.openForReading(a));
  const dos::UniqueFd fb(fs, fs.openForReading(b));
  if (!fa || !fb) return false;
  std::string ba(65536, '\0'), bb(65536, '\0');
  for (;;) {
    const long na = fs.readBytes(fa.get(), ba.data(), ba.size());
    if (na < 0) return false;
    long nb = 0;
    while (nb < na) {
      const long got = fs.readBytes(fb.get(), bb.data() + nb, static_cast<std::size_t>(na - nb));
      if (got <= 0) return false;
      nb += got;
    }
    if (na == 0) {
      char one;
      return fs.readBytes(fb.get(), &one, 1) == 0;
    }
    if (std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) != 0) return false;
  }
}

namespace {

// A title line as it can be shown on one line: a byte outside printable
// ASCII (the 0xA7 of "Reporte N\xA7") as "?".
std::string shown(std::string_view bytes) {
  std::string out(bytes);
  std::replace_if(out.begin(), out.end(), [](char c) { return c < 0x20 || c > 0x7E; }, '?');
  return out;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

std::string keptFolderName(std::int64_t seconds) {
  const auto t = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
  return text;
}

std::vector<KeptReport> keptReports(dos::FileSystem& fs, const std::string& statsHostDirectory) {
  std::vector<KeptReport> reports;
  std::vector<dos::HostEntry> folders;
  const std::string kept = station::keptDirectory(statsHostDirectory);
  if (fs.listDirectory(kept, folders) < 0) return reports;
  std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const dos::HostEntry& folder : folders) {
    if (folder.type != dos::HostEntry::Type::directory) continue;
    KeptReport r;
    r.name = folder.name;
    r.folder = kept + "/" + folder.name;
    r.handedOver = folder.name.ends_with(station::kHandedOverSuffix);
    std::vector<dos::HostEntry> files;
    if (const int listed = fs.listDirectory(r.folder, files); listed < 0 && listed != -ENOENT) {
      r.error = -listed;  // still a kept report, though what it holds cannot be told
      reports.push_back(std::move(r));
      continue;
    }
    for (const dos::HostEntry& f : files) {
      if (f.type == dos::HostEntry::Type::regular) r.files.push_back(f.name);
    }
    std::sort(r.files.begin(), r.files.end());
    if (r.files.empty()) continue;  // dropped by hand but for its folder
    for (const std::string& f : r.files) {
      const std::string path = r.folder + "/" + f;
      if (fs.isSymbolicLink(path) == 1) {
        r.incomplete.push_back(f);  // a link planted at a message's name: not read, never sent
        continue;
      }
      if (hasExtension(f, "IN") && r.mailIn.empty()) {
        r.mailIn = f;
        bool titleNext = false;
        eachLine(fs, path, [&](std::string_view line) {
          if (titleNext) r.title = std::string(line);
          titleNext = false;
          if (line.starts_with("SP ")) {
            titleNext = r.messages++ == 0;
          }
        });
      } else if (hasExtension(f, "PMI")) {
        std::string last;
        eachLine(fs, path, [&](std::string_view line) {
          if (!line.empty()) last = std::string(line);
        });
        (last == "/EX" ? r.complete : r.incomplete).push_back(f);
      }
    }
    reports.push_back(std::move(r));
  }
  return reports;
}

std::string keptReportAdvice(const KeptReport& r, const std::string& bbsHostDirectory) {
  std::string text = "a report kept from an earlier run is in " + r.folder + ": ";
  if (r.error != 0) {
    return text + "it cannot be read (" + std::strerror(r.error) + "), so what it holds is not known; to read it: " +
           "chmod -R u+rwX " + shellQuoted(r.folder) + ". To drop it: rm -r -- " + shellQuoted(r.folder);
  }
  if (!r.mailIn.empty()) {
    text += r.mailIn + " with " + std::to_string(r.messages) + " message(s)";
    if (!r.title.empty()) text += " \"" + shown(r.title) + "\"";
  } else {
    text += "no import file";
  }
  const std::size_t others = r.files.size() - (r.mailIn.empty() ? 0 : 1);
  if (others > 0) text += ", " + std::to_string(others) + " other file(s)";
  if (!r.incomplete.empty()) text += " (" + joined(r.incomplete) + ": no whole message, without its closing /EX)";
  const std::string drop = "rm -r -- " + shellQuoted(r.folder);
  if (r.handedOver) {
    return text + "; it was handed over to the BBS already (a run stopped after its copy into C:\\FBB, before its "
                  "deletes): do not send it again. Drop it: " + drop;
  }
  text += "; no run sends it";
  const std::string target = bbsHostDirectory + "/mail.in";
  const std::string temporary = shellQuoted(target + ".new");
  std::string source;
  if (!r.mailIn.empty()) {
    source = "cp -- " + shellQuoted(r.folder + "/" + r.mailIn) + " " + temporary;
  } else if (!r.complete.empty()) {
    source = "cat --";
    for (const std::string& f : r.complete) source += " " + shellQuoted(r.folder + "/" + f);
    source += " > " + temporary;
  }
  if (!source.empty()) {
    // ln refuses a mail.in that is there: the one the BBS has not taken yet.
    text += ". To hand it over by hand once " + bbsHostDirectory + " holds no mail.in: " + source + " && ln -- " +
            temporary + " " + shellQuoted(target) + " && rm -- " + temporary + " && " + drop;
  }
  return text + ". To drop it: " + drop;
}

void Safeguards::keepLeftovers() {
  dos::HostName stats;
  if (!hostPathOf(kStatsDirectory, stats) || !stats.exists || stats.type != dos::HostEntry::Type::directory) return;
  // What a stopped renumbering of STATUS.BAT or STATUS.2SA left: no writer
  // holds its lock, as the station is this run's.
  dos::removeLeftTemporaries(fs_, stats.path, logreport::kTitleTemporaryPrefix);
  std::vector<dos::FoundFile> found, more;
  filesMatching(std::string(kStatsDirectory) + "\\*.PMI", found);
  filesMatching(std::string(kStatsDirectory) + "\\*.IN", more);
  found.insert(found.end(), more.begin(), more.end());

  dos::HostName bbs;
  const std::string bbsPath = hostPathOf(kBbsDirectory, bbs) ? bbs.path : std::string(kBbsDirectory);
  if (!found.empty()) {
    // Handed over already when C:\FBB still holds the same bytes, or when
    // the last line of the record of hand-offs names the same messages.
    bool handedOver = false;
    dos::HostName waiting;
    const bool bbsHolds = hostPathOf(std::string(kBbsDirectory) + "\\MAIL.IN", waiting) && waiting.exists;
    const std::optional<HandOff> last = lastHandOff(fs_, stats.path);
    for (const dos::FoundFile& f : found) {
      if (f.dosName != "MAIL.IN") continue;
      if (bbsHolds && sameFileBytes(fs_, f.hostPath, waiting.path)) handedOver = true;
      MailContents contents;
      if (last && readMailContents(fs_, f.hostPath, contents) == 0 && contents.messages == last->messages &&
          contents.bytes == last->bytes && contents.partners == last->partners) {
        handedOver = true;
      }
    }
    const std::string state = station::stateDirectory(stats.path);
    const std::string kept = station::keptDirectory(stats.path);
    const auto refuse = [&](const std::string& path, int error) {
      noteFailureFile(kStatsDirectory, stats.path);
      noteHostError(error);
      notice("the message and import files an earlier run left in " + stats.path + " cannot be moved aside into " +
             kept + " (" + path + ": " + std::strerror(error) + "); this run stops before it changes anything");
      raiseFailure(dos::failureForHostError(dos::HostOperation::writeOut, error));
    };
    for (const std::string& d : {state, kept}) {
      if (const int r = fs_.createDirectory(d); r < 0 && r != -EEXIST) refuse(d, -r);
    }
    const std::string base = keptFolderName(clock_.wallSeconds());
    std::string folder;
    for (int n = 1;; ++n) {
      folder = kept + "/" + base + (n > 1 ? "-" + std::to_string(n) : "") +
               (handedOver ? std::string(station::kHandedOverSuffix) : std::string());
      const int r = fs_.createDirectory(folder);
      if (r == 0) break;
      if (r != -EEXIST || n == 100) refuse(folder, -r);
    }
    fs_.syncDirectory(kept);
    for (const dos::FoundFile& f : found) {
      const std::string name = f.hostPath.substr(f.hostPath.rfind('/') + 1);
      if (const int r = fs_.renameNoReplace(f.hostPath, folder + "/" + name); r < 0) refuse(f.hostPath, -r);
    }
    // On the disk before the run goes on: a power cut leaves them kept, or
    // where they were, never lost.
    fs_.syncDirectory(folder);
    fs_.syncDirectory(stats.path);
  }
  // A run's log stays readable: the newest are told, the rest counted.
  const std::vector<KeptReport> reports = keptReports(fs_, stats.path);
  const std::size_t first = reports.size() > kKeptReportsTold ? reports.size() - kKeptReportsTold : 0;
  if (first > 0) {
    notice("warning: " + std::to_string(first) + " older report(s) kept from earlier runs in " +
           station::keptDirectory(stats.path) + "; corvelan --check lists them");
  }
  for (std::size_t i = first; i < reports.size(); ++i) notice("warning: " + keptReportAdvice(reports[i], bbsPath));
}

}  // namespace corvelan
