/*
 * Reads a station's fbb.conf, forward.sys and bbs.sys through dos::FileSystem into plain structs,
 * then tells from them where a private message to a callsign goes. readBbsRouting runs first: the
 * configuration gives the folder, and the folder gives the other two files. routeOf then matches a
 * callsign against the blocks and rows, and routeProblem puts its answer into words, with a row
 * number the caller supplies, as RowsToAdd hands them out. A file that cannot be read is recorded
 * in the result and not thrown. A PartnerRoute points into the ForwardFile it came from, so that
 * must outlive it unchanged.
 */
#include "diagnostics/bbsfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/configtext.h"
#include "base/text.h"
#include "diagnostics/check.h"
#include "diagnostics/diagnose.h"
#include "dos/uniquefd.h"
#include "logreport/events.h"

namespace corvelan {

namespace {

// Include files within include files, as deep as a station goes.
constexpr int kIncludeDepth = 8;
// Rows count from 1, so tables indexed by row number need kBbsRows + 1 places.
constexpr int kBbsRows = 80;

// A directory that already ends in "/" gets no second one: "/" and "bbs.sys" give "/bbs.sys".
std::string joined(const std::string& directory, std::string_view name) {
  return (directory.empty() || directory.back() != '/' ? directory + "/" : directory) + std::string(name);
}

// The callsign of a word: upper case, without its SSID.
std::string callsignOfWord(std::string_view word) {
  // "ea4abc-1" gives "EA4ABC", the form in which blocks, rows and partners are compared with each
  // other.
  std::string call = upperCased(word);
  if (const std::size_t dash = call.find('-'); dash != std::string::npos) call.erase(dash);
  return call;
}

// Without a blank find_first_of gives npos, and substr then takes the whole word.
std::string firstWord(std::string_view s) {
  s = trimmedLine(s);
  return std::string(s.substr(0, s.find_first_of(" \t")));
}

// The forward.sys reading, include files followed.
class ForwardReader {
 public:
  // `out` is held by reference and filled as the reading goes on, so it must outlive the reader.
  ForwardReader(dos::FileSystem& fs, std::string configDirectory, ForwardFile& out)
      : fs_(fs), configDirectory_(std::move(configDirectory)), out_(out) {}

  // Called again from take() for each include line. The open block is kept in the reader and not
  // per file, so an included file can add F lines to the block its includer began, and the end of
  // an include closes nothing.
  void read(const std::string& path, int depth) {
    // Each file is read once: a file that includes itself, directly or
    // through others, would otherwise be read again at every depth, and
    // one read already has its blocks listed.
    if (std::find(reading_.begin(), reading_.end(), path) != reading_.end()) {
      const std::string note = "include file " + path + " includes itself: read once";
      // A loop can be met from several include lines; the same note is listed once.
      if (std::find(out_.notes.begin(), out_.notes.end(), note) == out_.notes.end()) out_.notes.push_back(note);
      return;
    }
    // Tested after the chain above, since a file on the chain is in this list too: reaching it
    // here means a second, harmless include from elsewhere, which needs no note. The path is
    // entered before the reading, so a missing file is tried and noted once.
    if (std::find(read_.begin(), read_.end(), path) != read_.end()) return;
    read_.push_back(path);
    const BbsFile file = readBbsFile(fs_, path);
    if (!file.present) {
      // The size tells a file that is too large from one that cannot be read. readBbsFile also
      // raises status.size when a file outgrows the limit during the reading, so that case lands
      // here as well.
      if (file.status.size > kBbsFileLimit) {
        out_.refusals.push_back(path + " " + file.why);
      } else {
        out_.notes.push_back(path + " cannot be read: its partners are not listed");
      }
      return;
    }
    // On the chain only while its own lines are taken; the pop below must match this push, or a
    // later include of the file would be told as a loop.
    reading_.push_back(path);
    std::string_view left(file.text);
    // Blank and comment lines count too, so the number is the one an editor shows. A closing line
    // end adds no line: "A\nB\n" gives two.
    for (std::int64_t number = 1; !left.empty(); ++number) {
      const std::size_t end = left.find('\n');
      take(file, number, left.substr(0, end), depth);
      left = end == std::string_view::npos ? std::string_view() : left.substr(end + 1);
    }
    reading_.pop_back();
  }

  // The last block may end with the file and not with a line of dashes; without this call it would
  // be lost.
  void finish() { endBlock(); }

 private:
  // `written` is the line with its blanks and carriage return, kept for quoting; the decisions are
  // made on the trimmed copy.
  void take(const BbsFile& file, std::int64_t number, std::string_view written, int depth) {
    const std::string line(trimmedLine(written));
    if (line.empty() || line.front() == '#') return;
    if (line.front() == '<') {
      std::string name(trimmedLine(std::string_view(line).substr(1)));
      std::replace(name.begin(), name.end(), '\\', '/');
      if (name.empty()) return;
      // forward.sys itself is at depth 0, so files at depths 1 to 8 are read and an include line
      // inside one at depth 8 only leaves a note.
      if (depth >= kIncludeDepth) {
        out_.notes.push_back("include file " + name + " lies deeper than " + std::to_string(kIncludeDepth) +
                             " include files: not read");
        return;
      }
      // A name from the root is used as written; the search in any case is for relative names
      // alone.
      read(name.front() == '/' ? name : pathInAnyCase(name), depth + 1);
      return;
    }
    // A single "-" is no end of block: at least two dashes, and nothing else, are needed.
    if (line.size() >= 2 && line.find_first_not_of('-') == std::string::npos) {
      endBlock();
      return;
    }
    const std::size_t blank = line.find_first_of(" \t");
    // The whole first word is compared, in upper case: "f EA1BBS" is an F line, "FB EA1BBS" is
    // not.
    const std::string word = upperCased(line.substr(0, blank));
    const std::string_view rest =
        blank == std::string::npos ? std::string_view() : trimmedLine(std::string_view(line).substr(blank));
    // A new A line also closes a block whose dashes are missing. An A line without a callsign is
    // passed over and leaves the open block as it is.
    if (word == "A" && !rest.empty()) {
      endBlock();
      block_ = ForwardBlock{};
      block_.callsign = callsignOfWord(firstWord(rest));
      block_.file = file.path;
      block_.line = number;
      // Only the carriage return goes; leading blanks stay, since the text is quoted to the sysop
      // as the file has it.
      block_.text = std::string(written.substr(0, written.size() - (written.ends_with('\r') ? 1 : 0)));
      block_.source = file.status;
      open_ = true;
    } else if (open_ && word == "P" && rest.starts_with('@')) {
      block_.intoFile = true;
    } else if (open_ && word == "F") {
      // One F line may name several routes: "F ea1bbs EA2*" adds "EA1BBS" and "EA2*". Each round
      // cuts off one word and trims the rest, so the loop ends.
      for (std::string_view words = rest; !words.empty();) {
        const std::string route = firstWord(words);
        if (!route.empty()) block_.routes.push_back(upperCased(route));
        const std::size_t next = words.find_first_of(" \t");
        words = next == std::string_view::npos ? std::string_view() : trimmedLine(words.substr(next));
      }
    }
  }

  // Harmless when no block is open, so dashes in a row or a final finish() add no empty block. The
  // moved-from block is replaced before its next use.
  void endBlock() {
    if (open_) out_.blocks.push_back(std::move(block_));
    block_ = ForwardBlock{};
    open_ = false;
  }

  // A relative include name, each of its parts found in any case.
  std::string pathInAnyCase(const std::string& relative) {
    // Begins at the configuration folder, even for an include line inside an included file of
    // another folder. Each part is looked up in the folder found so far; empty parts, as in
    // "a//b", are skipped.
    std::string path = configDirectory_;
    std::size_t from = 0;
    while (from <= relative.size()) {
      const std::size_t slash = relative.find('/', from);
      const std::string part = relative.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      if (!part.empty()) path = entryInAnyCase(fs_, path, part);
      if (slash == std::string::npos) break;
      from = slash + 1;
    }
    return path;
  }

  dos::FileSystem& fs_;
  std::string configDirectory_;
  ForwardFile& out_;
  ForwardBlock block_;
  // Whether block_ has had its A line; P and F lines outside a block are ignored.
  bool open_ = false;
  std::vector<std::string> reading_;  // the include chain being read
  std::vector<std::string> read_;     // every file read or tried
};

}  // namespace

// Callers must go by `present` and not by `text`: a read that fails halfway leaves the bytes got
// so far in `text`.
BbsFile readBbsFile(dos::FileSystem& fs, const std::string& path) {
  BbsFile file;
  file.path = path;
  // Leaves `present` false and takes a positive errno, so the negative results of the file system
  // are turned round at each call.
  const auto refuse = [&](int error, std::string why) {
    file.error = error;
    file.why = std::move(why);
    return file;
  };
  // Looked at before it is opened: a FIFO is told as one, never waited on.
  if (fs.entryStatus(path, file.status) == 0 && file.status.type != dos::HostEntry::Type::regular) {
    if (file.status.type == dos::HostEntry::Type::directory) return refuse(EISDIR, "is a directory, not a file");
    return refuse(dos::kNotARegularFile, "is " + std::string(file.status.kind) + ", not a file");
  }
  const dos::UniqueFd fd(fs, fs.openForReading(path));
  if (!fd) {
    // Asked again at the opening, because the entry can be replaced after its status was taken.
    if (fd.error() == -dos::kNotARegularFile) return refuse(dos::kNotARegularFile, "is no regular file");
    return refuse(-fd.error(), std::string("cannot be read: ") + std::strerror(-fd.error()));
  }
  // The status is now that of the opened file itself. Should it fail, the limit in the loop below
  // still holds.
  if (fs.openFileStatus(fd.get(), file.status) == 0 && file.status.size > kBbsFileLimit) {
    return refuse(EFBIG, "is " + std::to_string(file.status.size) + " bytes, more than the 16 MiB any configuration "
                         "file of the BBS holds: it is not read");
  }
  std::string buffer(65536, '\0');
  for (;;) {
    const long got = fs.readBytes(fd.get(), buffer.data(), buffer.size());
    if (got < 0) return refuse(static_cast<int>(-got), std::string("cannot be read: ") + std::strerror(static_cast<int>(-got)));
    if (got == 0) break;
    // Checked before the append, so the text never passes 16 MiB; a file of exactly 16777216 bytes
    // is accepted.
    if (file.text.size() + static_cast<std::size_t>(got) > kBbsFileLimit) {
      // It grew while it was read.
      file.status.size = file.text.size() + static_cast<std::size_t>(got);
      return refuse(EFBIG, "is more than the 16 MiB any configuration file of the BBS holds: it is not read");
    }
    file.text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  // Set only after the end of the file was reached.
  file.present = true;
  return file;
}

std::string entryInAnyCase(dos::FileSystem& fs, const std::string& directory, std::string_view name) {
  struct Finder : dos::EntryVisitor {
    explicit Finder(std::string_view n) : wanted(n) {}
    // The length is compared first, which spares most entries the upper-casing, and nothing more
    // is wanted after the first match.
    bool wants(std::string_view entry) override {
      if (!found.empty() || entry.size() != wanted.size()) return false;
      return upperCased(entry) == upperCased(wanted);
    }
    void visit(const dos::HostEntry& entry) override {
      if (found.empty()) found = entry.name;
    }
    std::string_view wanted;
    std::string found;
  } finder(name);
  (void)fs.visitDirectory(directory, finder);  // unlisted, the name stays as given
  // An exact name first: two entries of one name but for case are possible.
  if (fs.isSymbolicLink(joined(directory, name)) >= 0) return joined(directory, name);
  // With no match the path keeps the given name, so a later failure to open it names the file that
  // was looked for.
  return joined(directory, finder.found.empty() ? name : std::string_view(finder.found));
}

// The blocks keep the order of reading, includes in place, which routeOf depends on: the first
// block that covers a callsign wins.
ForwardFile readForwardFile(dos::FileSystem& fs, const std::string& forwardFile, const std::string& configDirectory) {
  ForwardFile out;
  ForwardReader reader(fs, configDirectory, out);
  reader.read(forwardFile, 0);
  reader.finish();
  out.present = out.notes.empty() || !out.notes.front().starts_with(forwardFile + " cannot be read");
  return out;
}

// An exact comparison: pass the callsign in upper case and without SSID.
bool BbsRows::has(std::string_view callsign) const {
  return std::find(callsigns.begin(), callsigns.end(), callsign) != callsigns.end();
}

BbsRows readBbsRows(dos::FileSystem& fs, const std::string& configDirectory) {
  BbsRows rows;
  rows.file = readBbsFile(fs, entryInAnyCase(fs, configDirectory, "bbs.sys"));
  if (!rows.file.present) {
    // Without a readable bbs.sys all 80 numbers count as free, so a row can still be proposed.
    for (int n = 1; n <= kBbsRows; ++n) rows.free.push_back(n);
    return rows;
  }
  std::vector<bool> taken(kBbsRows + 1, false);
  // Empty rows are judged after the whole file is read, since a later line may fill the number:
  // "02" followed by "02 EA4ABC" leaves row 2 taken.
  std::vector<BbsRow> empty;
  std::string_view left(rows.file.text);
  for (std::int64_t lineNumber = 1; !left.empty(); ++lineNumber) {
    const std::size_t end = left.find('\n');
    const std::string_view line = trimmedLine(left.substr(0, end));
    left = end == std::string_view::npos ? std::string_view() : left.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t digits = line.find_first_not_of("0123456789");
    const std::size_t width = digits == std::string_view::npos ? line.size() : digits;
    // Three digits at most also keep std::stoi within range. "02 EA4ABC" has width 2 and row 2.
    if (width == 0 || width > 3) continue;
    const int row = std::stoi(std::string(line.substr(0, width)));
    const std::string call = digits == std::string_view::npos ? std::string() : callsignOfWord(firstWord(line.substr(digits)));
    // The number must be followed by a blank: "02X" is no row.
    if (digits != std::string_view::npos && line[digits] != ' ' && line[digits] != '\t') continue;
    if (call.empty()) {
      empty.push_back(BbsRow{row, std::string(line.substr(0, width)), lineNumber});
      continue;
    }
    // A callsign on a number above 80 still counts for has(), though it takes none of the 80 rows.
    rows.callsigns.push_back(call);
    if (row >= 1 && row <= kBbsRows) taken[static_cast<std::size_t>(row)] = true;
  }
  for (int n = 1; n <= kBbsRows; ++n) {
    if (!taken[static_cast<std::size_t>(n)]) rows.free.push_back(n);
  }
  for (const BbsRow& row : empty) {
    if (row.number >= 1 && row.number <= kBbsRows && !taken[static_cast<std::size_t>(row.number)] &&
        rows.emptyRow(row.number) == nullptr) {
      rows.empty.push_back(row);
    }
  }
  return rows;
}

// The pointer goes into `empty` and holds only while that vector is unchanged.
const BbsRow* BbsRows::emptyRow(int number) const {
  for (const BbsRow& row : empty) {
    if (row.number == number) return &row;
  }
  return nullptr;
}

// `free` holds the numbers of empty rows too, so these are left out the second time: empty rows 7
// and 5 with free 3, 5, 7, 9 give 7, 5, 3, 9.
RowsToAdd::RowsToAdd(const BbsRows& rows) {
  for (const BbsRow& row : rows.empty) free_.push_back(row.number);
  for (int n : rows.free) {
    if (rows.emptyRow(n) == nullptr) free_.push_back(n);
  }
}

// A callsign asked for again gets its first number, so partners behind one block are told the same
// row. With none left it gets 0, which is remembered as well.
int RowsToAdd::rowFor(const std::string& blockCallsign) {
  for (const auto& [call, row] : given_) {
    if (call == blockCallsign) return row;
  }
  const int row = free_.empty() ? 0 : free_.front();
  if (!free_.empty()) free_.erase(free_.begin());
  given_.emplace_back(blockCallsign, row);
  return row;
}

bool routeCovers(std::string_view pattern, std::string_view callsign) {
  // DOS-style matching, iterative with one backtrack point for "*".
  std::size_t p = 0, c = 0, star = std::string_view::npos, from = 0;
  // "EA*S" on "EASBS": the star first takes nothing and S matches the third letter, but the
  // pattern ends too early. The star then takes "S", then "SB", and the last S matches.
  while (c < callsign.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || upperCase(pattern[p]) == upperCase(callsign[c]))) {
      ++p;
      ++c;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      from = c;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one character more and tries the rest of the pattern again from
      // there.
      p = star + 1;
      c = ++from;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

PartnerRoute routeOf(const ForwardFile& forward, const BbsRows& rows, std::string_view ownCallsign,
                     std::string_view callsign) {
  PartnerRoute route;
  for (const ForwardBlock& block : forward.blocks) {
    if (!std::any_of(block.routes.begin(), block.routes.end(),
                     [&](const std::string& r) { return routeCovers(r, callsign); })) {
      continue;
    }
    route.block = &block;
    // The order decides which problem is told when several hold: the own callsign, then the file,
    // then the missing row.
    if (block.callsign == ownCallsign) {
      route.kind = PartnerRoute::Kind::ownCallsign;
    } else if (block.intoFile) {
      route.kind = PartnerRoute::Kind::intoFile;
    } else if (!rows.has(block.callsign)) {
      route.kind = PartnerRoute::Kind::noRow;
    } else {
      route.kind = PartnerRoute::Kind::leaves;
    }
    return route;
  }
  // Reached only when no F line covers the callsign; `kind` is still notRouted. Of several blocks
  // with that callsign the last is kept.
  for (const ForwardBlock& block : forward.blocks) {
    if (block.callsign == callsign) route.named = &block;
  }
  return route;
}

// The kinds ownCallsign, intoFile and noRow need `route.block` set, as routeOf does.
std::string routeProblem(const PartnerRoute& route, const BbsRows& rows, const std::string& forwardFile,
                         std::string_view ownCallsign, std::string_view callsign, const std::string& partner, int row) {
  const std::string call(callsign);
  const std::string where = route.block == nullptr
                                ? std::string()
                                : route.block->file + " line " + std::to_string(route.block->line) + " \"" +
                                      route.block->text + "\"";
  switch (route.kind) {
    case PartnerRoute::Kind::leaves:
      return std::string();
    case PartnerRoute::Kind::notRouted:
      return partner + ": its report never leaves the station: no F line of " + forwardFile + " or its include files "
             "routes a private message to " + call + "; " +
             (route.named != nullptr
                  ? "add  F " + call + "  to its block (A " + call + ")"
                  : "it has no block there: add one (A " + call + ", its P line, F " + call + ", as the other "
                    "partners' blocks)" +
                        (rows.has(call) ? std::string() : " and a numbered row for " + call + " in " + rows.file.path) +
                        ", then restart the BBS");
    case PartnerRoute::Kind::ownCallsign:
      return partner + ": its report never leaves the station: forward.sys routes it to the block of the station's "
             "own callsign " + std::string(ownCallsign) + " (" + where + "); route " + call + " in its own block (A " +
             call + ", F " + call + ")";
    case PartnerRoute::Kind::intoFile:
      return partner + ": its report never leaves the station: forward.sys routes it to a block that forwards into a "
             "file (" + where + ", P @); route " + call + " in its own block (A " + call + ", F " + call + ")";
    case PartnerRoute::Kind::noRow: {
      const BbsRow* empty = rows.emptyRow(row);
      // The row is needed for the block's callsign, which differs from the partner's when its mail
      // goes by way of another station.
      const std::string& block = route.block->callsign;
      // An empty row keeps its own spelling of the number; otherwise row 7 is written "07", row 12
      // "12", and 0 becomes "NN".
      const std::string line =
          (empty != nullptr ? empty->written : row == 0 ? "NN" : (row < 10 ? "0" : "") + std::to_string(row)) + " " +
          block;
      const std::string file = rows.file.path;
      const std::string add =
          empty != nullptr
              ? "write " + block + " on its empty row " + empty->written + " (" + file + " line " +
                    std::to_string(empty->line) + "):  " + line + "  (remove no line)"
              : "add the line  " + line + "  to " + file +
                    (row == 0 ? " (in a row of its own, NN a number no row has)" : " (a new row: no line has its number)");
      return partner + ": its report never leaves the station: forward.sys routes it to " + route.block->callsign +
             " (" + where + "), which has no numbered row in " + file +
             (rows.file.present ? std::string() : " (" + rows.file.why + ")") +
             ", so the BBS imports it, queues it for nobody and mails its sysop \"*** PING-PONG *** Duplicate reverse "
             "forward\"; " + add + ", and restart the BBS";
    }
  }
  return std::string();
}

BbsRouting readBbsRouting(dos::FileSystem& fs, const std::string& configPath) {
  BbsRouting routing;
  routing.conf = readBbsFile(fs, configPath);
  // The other files are found through this one, so without it they stay unread and their results
  // empty.
  if (!routing.conf.present) return routing;
  const BbsConfig config = parseBbsConfig(routing.conf.text);
  routing.ownCallsign = callsignOfValue(config.callsign);
  const std::size_t slash = configPath.rfind('/');
  // The configured folder comes first, else the folder of fbb.conf: "/fbb.conf" gives "/", and a
  // bare "fbb.conf" gives ".".
  const std::string directory = !config.configDirectory.empty() ? config.configDirectory
                                : slash == std::string::npos    ? std::string(".")
                                : slash == 0                    ? std::string("/")
                                                                : configPath.substr(0, slash);
  routing.forwardFile = entryInAnyCase(fs, directory, "forward.sys");
  routing.forward = readForwardFile(fs, routing.forwardFile, directory);
  routing.rows = readBbsRows(fs, directory);
  return routing;
}

std::string messageCallsign(std::string_view partnerLine) {
  const MessageField field = messageFieldOf(partnerLine);
  if (!field.getsMessage || field.refusedByBbs || field.badFileName) return std::string();
  return upperCased(trimmedLine(field.field));
}

std::string callsignOfValue(std::string_view value) { return logreport::baseCallsign(value.substr(0, value.find('.'))); }

// Lower case is refused, so the callsign must be upper-cased before: "EA4BBS" passes, "BBS" has no
// digit, and "EA4-1" has a dash.
bool isCallsign(std::string_view callsign) {
  if (callsign.size() < 3 || callsign.size() > 6) return false;
  bool digit = false, letter = false;
  for (char c : callsign) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c >= 'A' && c <= 'Z') {
      letter = true;
    } else {
      return false;
    }
  }
  return digit && letter;
}

}  // namespace corvelan
