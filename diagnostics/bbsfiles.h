// The BBS's own configuration files as --setup and --check read them, only
// ever reading: fbb.conf, forward.sys with its include files, and bbs.sys,
// each read whole and judged before anything is made from it. And where the
// BBS routes a private message to a callsign: the forward.sys block whose
// F line covers it, which leaves the station only when that block's
// callsign has a numbered row in bbs.sys (the BBS marks a message for a
// partner by that row; without it the message is imported and never
// offered, and the BBS mails its sysop "*** PING-PONG *** Duplicate reverse
// forward").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/filesystem.h"

namespace corvelan {

// No configuration file of a BBS is this large; a larger one is refused
// before it is read (a huge include file would otherwise fill the memory).
inline constexpr std::uint64_t kBbsFileLimit = 16u << 20;

// Reads a BBS file whole: true with its bytes and its status, else false
// with why in words ("is a FIFO, not a file", "is 20971521 bytes, more than
// the 16 MiB ...", "cannot be read: Permission denied"). A FIFO, socket or
// device is told as such and never opened for a wait.
struct BbsFile {
  std::string path;
  std::string text;
  dos::EntryStatus status;
  bool present = false;
  int error = 0;    // errno when it cannot be read, 0 else
  std::string why;  // when not present
};
BbsFile readBbsFile(dos::FileSystem& fs, const std::string& path);

// The entry of `directory` whose name is `name` but for case (the BBS's
// configuration folder holds forward.sys or FORWARD.SYS), else the path
// with `name` as given.
std::string entryInAnyCase(dos::FileSystem& fs, const std::string& directory, std::string_view name);

// One "A CALL" block of forward.sys.
struct ForwardBlock {
  std::string callsign;      // upper case, SSID removed, as the A line names it
  std::string file;          // the file its A line is in
  std::int64_t line = 0;     // that line's number there
  std::string text;          // that line as written
  bool intoFile = false;     // "P @": it forwards into a file
  std::vector<std::string> routes;  // the words of its F lines, upper case
  dos::EntryStatus source;   // the status of the file its A line is in
};

struct ForwardFile {
  bool present = false;              // forward.sys itself was read
  std::vector<ForwardBlock> blocks;  // in the order the BBS reads them
  // Include files not read (missing, a loop, too deep), one line each.
  std::vector<std::string> notes;
  // Files refused whole (larger than kBbsFileLimit), one line each, naming the file.
  std::vector<std::string> refusals;
};

// forward.sys read as the BBS reads it: blocks from "A CALL" to a line of
// dashes, "#" lines passed over, "< FILE" include files followed in place
// (relative to the configuration folder, "\" as "/", each part found in
// any case), each file read once.
ForwardFile readForwardFile(dos::FileSystem& fs, const std::string& forwardFile, const std::string& configDirectory);

// bbs.sys: the callsigns of its numbered rows ("02 EA4ABC"), and its empty
// rows ("02 ", "23"): the BBS's own bbs.sys holds every row from 01 to 80,
// the free ones empty, and asks that no line be removed, so a partner's
// callsign goes on an empty row rather than on a new line of its number.
struct BbsRow {
  int number = 0;
  std::string written;     // the number as the row writes it ("02")
  std::int64_t line = 0;   // its line in bbs.sys
};
struct BbsRows {
  BbsFile file;
  std::vector<std::string> callsigns;  // upper case, SSID removed
  std::vector<int> free;               // the numbers 1-80 no row holds a callsign for, in order
  std::vector<BbsRow> empty;           // the empty rows of those numbers, in the file's order, each number once
  bool has(std::string_view callsign) const;
  const BbsRow* emptyRow(int number) const;
};
BbsRows readBbsRows(dos::FileSystem& fs, const std::string& configDirectory);

// Whether an F line's word covers a callsign: * any characters, ? one, in
// any case.
bool routeCovers(std::string_view pattern, std::string_view callsign);

// Where a private message to `callsign` (without @) leaves the station.
struct PartnerRoute {
  enum class Kind { leaves, notRouted, noRow, ownCallsign, intoFile } kind = Kind::notRouted;
  const ForwardBlock* block = nullptr;  // the block it is routed to
  const ForwardBlock* named = nullptr;  // not routed: the block of its own callsign, when there is one
};
PartnerRoute routeOf(const ForwardFile& forward, const BbsRows& rows, std::string_view ownCallsign,
                     std::string_view callsign);

// The problem of a route that does not leave, in words, naming what to
// add where; empty for one that leaves. `partner` is how the partner is
// named in the text ("STATUS.2SA line 3: partner EA1BBS"); `row` the
// number of the bbs.sys row to add for a block without one (0: none free).
std::string routeProblem(const PartnerRoute& route, const BbsRows& rows, const std::string& forwardFile,
                         std::string_view ownCallsign, std::string_view callsign, const std::string& partner, int row);

// The bbs.sys row numbers to add for the blocks without one, each block
// once: the empty rows first, in the file's order, then the numbers no
// line has.
class RowsToAdd {
 public:
  explicit RowsToAdd(const BbsRows& rows);
  int rowFor(const std::string& blockCallsign);

 private:
  std::vector<int> free_;
  std::vector<std::pair<std::string, int>> given_;
};

// The BBS's routing as its fbb.conf names it: the station's own
// callsign, forward.sys (with its include files) and bbs.sys of its
// configuration folder. `conf.present` false: fbb.conf not read.
struct BbsRouting {
  BbsFile conf;
  std::string ownCallsign;
  std::string forwardFile;
  ForwardFile forward;
  BbsRows rows;
};
BbsRouting readBbsRouting(dos::FileSystem& fs, const std::string& configPath);

// The callsign the BBS gives a message addressed by a STATUS.2SA partner
// line (its SP line's field, upper case), or empty when that line gets no
// message the BBS takes.
std::string messageCallsign(std::string_view partnerLine);

// The station's callsign of an fbb.conf "callsign =" value (before the
// first dot, SSID removed, upper case), and whether it is one: 3 to 6
// letters and digits, a letter and a digit among them.
std::string callsignOfValue(std::string_view value);
bool isCallsign(std::string_view callsign);

// The longest data folder path (fbb.conf's "data =", without a closing
// "/") with which xfbbd 7.0.11 starts: with a longer one it stops at
// start-up with "*** buffer overflow detected ***".
inline constexpr std::size_t kLongestBbsDataPath = 45;

}  // namespace corvelan
