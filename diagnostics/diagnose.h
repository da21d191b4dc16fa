// What the sysop is told about the station's inputs: the findings on
// STATUS.BAT, STATUS.2SA and LOG.T that explain a run sending nothing or a
// damaged message. The same findings serve the warnings of a run and the
// preflight check. Everything here only reads, through the DOS layer, and
// never takes part in the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/filesystem.h"
#include "diagnostics/stationfile.h"

namespace corvelan {

enum class Level { ok, warning, problem };

// What the sysop's checks find, in words at a level. A check that cannot
// read something says so as a finding, or leaves it to the run's own
// failure, and goes on: nothing here stops a run or throws past its caller.
struct Finding {
  Level level;
  std::string text;
};
using Findings = std::vector<Finding>;

// STATUS.BAT as stage 2 reads it.
struct BatchFile {
  StationFile file;
  std::vector<std::string> lines;  // the first lines, for the check of host programs
};
BatchFile readBatch(dos::FileSystem& fs, const dos::Drives& drives);

// STATUS.2SA as stage 3 reads it.
struct PartnerLine {
  std::int64_t lineNumber = 0;
  std::string text;
};
struct PartnerList {
  StationFile file;
  // The non-empty lines, each scanned for; only the first kPartnersChecked
  // are kept and checked one by one, so that a huge list costs no more.
  std::vector<PartnerLine> lines;
  std::int64_t nonEmptyLines = 0;
  // True when the last line is the report suffix or "#": it is scanned for
  // but is no partner.
  bool lastLineIsSuffix = false;
  std::int64_t partnerCount() const { return nonEmptyLines - (lastLineIsSuffix ? 1 : 0); }
  bool isPartner(const PartnerLine& p) const { return !(lastLineIsSuffix && p.lineNumber == file.lines); }
};
inline constexpr std::size_t kPartnersChecked = 10000;
PartnerList readPartnerList(dos::FileSystem& fs, const dos::Drives& drives);
// The partners of STATUS.2SA as the run reads it, in C:\FBB\STATS,
// wherever the program was started.
std::int64_t partnersToday(dos::FileSystem& fs, const dos::Drives& drives);

// One pass over LOG.T for every partner line at once.
struct LogMatch {
  std::int64_t line = 0;     // the first LOG.T line the scan takes for it; 0: none
  std::string callsign;      // the callsign in that line from column 3
  std::int64_t ownLine = 0;  // a later line whose callsign is exactly the partner
  std::int64_t nearLine = 0; // a line whose callsign equals it ignoring case, SSID, blanks
  std::string nearCallsign;
};
struct LogScan {
  StationFile file;
  std::string firstText;  // the first line that is not empty
  std::int64_t firstTextLine = 0;
  std::string line2, line6;
  std::vector<LogMatch> matches;  // one per PartnerList::lines entry
  // After a 0x1A that ends the data: the first line that would have matched
  // each partner (0: none), when such lines were looked at.
  std::vector<std::int64_t> afterEnd;
  // Lines that are a station's row: a callsign from column 3, a figure in
  // columns 16-20; the callsigns of the first few.
  std::int64_t stationRows = 0;
  std::vector<std::string> rowCallsigns;
  // The BBS logs LOG.T was made from, as the caller found them (the names
  // of the log folder's FBBLOG files), for the text of a period that lists
  // no station.
  std::vector<std::string> logFiles;
};
// The row callsigns kept for the text.
inline constexpr std::size_t kRowCallsignsKept = 8;
LogScan scanLog(dos::FileSystem& fs, const dos::Drives& drives, const PartnerList& list);

// That pass a line at a time, for a reading of LOG.T made elsewhere; the
// list must outlive the scanner.
class LogScanner {
 public:
  explicit LogScanner(const PartnerList& list);
  ~LogScanner();
  LogScanner(const LogScanner&) = delete;
  LogScanner& operator=(const LogScanner&) = delete;
  void visit(std::int64_t lineNumber, std::string_view line);
  // A line after the 0x1A that ends the data, which the run never reads.
  void visitAfterEnd(std::int64_t lineNumber, std::string_view line);
  // The matches so far; `file` is the caller's to fill.
  LogScan& result() { return log_; }

 private:
  struct Lookups;
  // Calls `found` with every partner whose line columns 3 on begin with.
  template <typename Found>
  void lookUp(std::string_view line, Found found) const;
  std::unique_ptr<Lookups> lookups_;
  LogScan log_;
};
inline constexpr std::string_view kLogFileName = "LOG.T";

// The partner field stage 5 makes of a partner name, and what becomes of it.
struct MessageField {
  std::string field;        // as in the SP line
  bool getsMessage = true;  // the 4th character is not a blank
  bool badFileName = false; // "\", "/" or ":" in it stop the run
  bool refusedByBbs = false;// more than 6 characters in the SP line
};
MessageField messageFieldOf(std::string_view partnerName);

// Findings on the files themselves: byte-order mark, bare line feeds, the
// report number and the report suffix.
void assessBatch(const BatchFile& batch, Findings& out);
void assessPartnerList(const PartnerList& list, const std::string& reportNumber, Findings& out);
// Findings on each partner name alone (no LOG.T): case, SSID, blanks, length.
void assessPartnerNames(const PartnerList& list, Findings& out);
// Findings with LOG.T: empty, no header, an interpreter message in it, bare
// line feeds, partners not found or found in a longer callsign, partners
// without a message or with one the BBS refuses.
void assessLog(const LogScan& log, const PartnerList& list, Findings& out);

// An "ok" finding that says how many partner lines were not checked one by
// one (none for a list of at most kPartnersChecked lines).
void notePartnersUnchecked(const PartnerList& list, Findings& out);

// The report number as stage 2 takes it: the last two characters of the
// last line of STATUS.BAT.
std::string reportNumberOf(const BatchFile& batch);

}  // namespace corvelan
