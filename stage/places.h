// Where a run is, and which channel carries which file: the stages, the
// steps within each stage and the channel numbers, in one place.
//
// The place of a failure report ("at address 0003:0005") is the stage and
// the step the run had reached when the failing operation was called. The
// table of places in doc/failures.md is checked against kPlaces below by a
// test, so the two cannot drift apart.
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/ending.h"

namespace corvelan {

enum class Stage : std::uint16_t {
  preparation = 1,      // the twelve preparation command lines
  reportNumber = 2,     // STATUS.BAT read back for the report number
  partnerScan = 3,      // STATUS.2SA and LOG.T into STATUS.SYS
  reportText = 4,       // MSG.TXT with its partner table
  partnerMessages = 5,  // one message file a partner, joined into MAIL.IN
  finalCommands = 6,    // the five final command lines
  ending = 7,           // the normal end
};

namespace step {

// In stages 1 and 6, step n is command line n.
inline constexpr std::uint16_t kPreparationCommands = 12;
inline constexpr std::uint16_t kFinalCommands = 5;
// Step 0 of stage 1, before its first command line: the station's lock.
inline constexpr std::uint16_t kStationLock = 0;
// The copy of the log folder (stage 1), looked at before it runs, and the
// hand-off of MAIL.IN to the BBS (stage 6).
inline constexpr std::uint16_t kLogFolderCopy = 5;
inline constexpr std::uint16_t kHandOff = 2;
// Where the run stands in stage 1, looked at after its two directory
// changes and before its first deletes: step 0x10 + n is the look at
// command line n.
inline constexpr std::uint16_t kDirectoryCheck = 0x10;
inline constexpr std::uint16_t kChangeToBbs = 1;       // CD C:\FBB
inline constexpr std::uint16_t kChangeToStats = 2;     // CD C:\FBB\STATS
inline constexpr std::uint16_t kFirstDelete = 3;       // DEL LOG.WRI
inline constexpr std::uint16_t kDeleteAfterBatch = 7;  // DEL *.A, after STATUS.BAT

enum class ReportNumber : std::uint16_t { openBatch = 1, readBatch = 2 };

enum class PartnerScan : std::uint16_t {
  openList = 1,
  openRecords = 2,
  readList = 3,
  openLog = 4,
  readLog = 5,
  readFigures = 6,
  writeRecord = 7,
  closeLog = 8,
};

// The report text and its table: the table's steps start at 0x14, the lines
// after it are 0x1E.
enum class ReportText : std::uint16_t {
  closeAll = 1,
  openReport = 2,
  writeHead = 3,
  writeBanner = 4,
  writePeriod = 5,
  openRecords = 0x14,
  readRecord = 0x15,
  writeRow = 0x16,
  averageRate = 0x17,
  writeTotals = 0x18,
  writeTail = 0x1E,
};

enum class PartnerMessages : std::uint16_t {
  openRecords = 1,
  readRecord = 2,
  openMessage = 3,
  writeMessageHead = 4,
  copyBody = 5,
  deleteIntermediates = 6,
  joinMessages = 7,
};

enum class Ending : std::uint16_t { closeChannels = 1 };

}  // namespace step

constexpr FailurePlace placeOf(Stage stage, std::uint16_t step) {
  return FailurePlace{static_cast<std::uint16_t>(stage), step};
}
constexpr FailurePlace placeOf(step::ReportNumber s) { return placeOf(Stage::reportNumber, static_cast<std::uint16_t>(s)); }
constexpr FailurePlace placeOf(step::PartnerScan s) { return placeOf(Stage::partnerScan, static_cast<std::uint16_t>(s)); }
constexpr FailurePlace placeOf(step::ReportText s) { return placeOf(Stage::reportText, static_cast<std::uint16_t>(s)); }
constexpr FailurePlace placeOf(step::PartnerMessages s) {
  return placeOf(Stage::partnerMessages, static_cast<std::uint16_t>(s));
}
constexpr FailurePlace placeOf(step::Ending s) { return placeOf(Stage::ending, static_cast<std::uint16_t>(s)); }

// Every place, as the table in doc/failures.md shows it. An entry with `lastStep`
// stands for the steps from `place.low` to `lastStep`, one a command line.
struct PlaceEntry {
  FailurePlace place;
  std::string_view where;
  std::uint16_t lastStep = 0;
};

inline constexpr PlaceEntry kPlaces[] = {
    {placeOf(Stage::preparation, step::kStationLock),
     "stage 1, before its first command line: the station's lock, the leftovers of an earlier run, a run as root on "
     "a station others can change"},
    {placeOf(Stage::preparation, 1), "stage 1, preparation command line n", step::kPreparationCommands},
    {placeOf(Stage::preparation, step::kDirectoryCheck + step::kChangeToBbs),
     "stage 1, after `CD C:\\FBB`: the current directory of C: is not C:\\FBB"},
    {placeOf(Stage::preparation, step::kDirectoryCheck + step::kChangeToStats),
     "stage 1, after `CD C:\\FBB\\STATS`: the current directory of C: is not C:\\FBB\\STATS"},
    {placeOf(Stage::preparation, step::kDirectoryCheck + step::kFirstDelete),
     "stage 1, before `DEL LOG.WRI`: C:\\FBB\\STATS is not the current drive and directory"},
    {placeOf(Stage::preparation, step::kDirectoryCheck + step::kDeleteAfterBatch),
     "stage 1, before `DEL *.A`, after STATUS.BAT: C:\\FBB\\STATS is not the current drive and directory"},
    {placeOf(step::ReportNumber::openBatch), "stage 2, opening STATUS.BAT"},
    {placeOf(step::ReportNumber::readBatch), "stage 2, reading STATUS.BAT"},
    {placeOf(step::PartnerScan::openList), "stage 3, opening STATUS.2SA"},
    {placeOf(step::PartnerScan::openRecords), "stage 3, creating STATUS.SYS"},
    {placeOf(step::PartnerScan::readList), "stage 3, reading STATUS.2SA"},
    {placeOf(step::PartnerScan::openLog), "stage 3, opening LOG.T"},
    {placeOf(step::PartnerScan::readLog), "stage 3, reading LOG.T"},
    {placeOf(step::PartnerScan::readFigures), "stage 3, reading a partner's figures"},
    {placeOf(step::PartnerScan::writeRecord), "stage 3, writing a partner record"},
    {placeOf(step::PartnerScan::closeLog), "stage 3, closing LOG.T"},
    {placeOf(step::ReportText::closeAll), "stage 4, closing the channels"},
    {placeOf(step::ReportText::openReport), "stage 4, creating MSG.TXT"},
    {placeOf(step::ReportText::writeHead), "stage 4, writing the head of the report"},
    {placeOf(step::ReportText::writeBanner), "stage 4, writing the banner"},
    {placeOf(step::ReportText::writePeriod), "stage 4, writing the period line"},
    {placeOf(step::ReportText::openRecords), "stage 4, opening STATUS.SYS for the table"},
    {placeOf(step::ReportText::readRecord), "stage 4, reading STATUS.SYS"},
    {placeOf(step::ReportText::writeRow), "stage 4, writing a table row"},
    {placeOf(step::ReportText::averageRate), "stage 4, the average rate"},
    {placeOf(step::ReportText::writeTotals), "stage 4, the totals line"},
    {placeOf(step::ReportText::writeTail), "stage 4, the lines after the table"},
    {placeOf(step::PartnerMessages::openRecords), "stage 5, opening STATUS.SYS"},
    {placeOf(step::PartnerMessages::readRecord), "stage 5, reading STATUS.SYS"},
    {placeOf(step::PartnerMessages::openMessage), "stage 5, creating a message file"},
    {placeOf(step::PartnerMessages::writeMessageHead), "stage 5, writing the head of a message"},
    {placeOf(step::PartnerMessages::copyBody), "stage 5, copying MSG.TXT into a message"},
    {placeOf(step::PartnerMessages::deleteIntermediates), "stage 5, deleting STATUS.SYS and MSG.TXT"},
    {placeOf(step::PartnerMessages::joinMessages), "stage 5, `COPY *.PMI MAIL.IN`"},
    {placeOf(Stage::finalCommands, 1), "stage 6, final command line n", step::kFinalCommands},
    {placeOf(step::Ending::closeChannels), "the normal end, closing the channels"},
};

// The channel of each file, stage by stage. One number carries different
// files in turn: STATUS.SYS is written on 2 in stage 3 and read on 1 in
// stages 4 and 5.
namespace channel {
inline constexpr int kBatch = 1;           // stage 2: STATUS.BAT, read
inline constexpr int kPartnerList = 1;     // stage 3: STATUS.2SA, read
inline constexpr int kRecordsWritten = 2;  // stage 3: STATUS.SYS, written
inline constexpr int kLog = 3;             // stage 3: LOG.T, read once for the list
inline constexpr int kLogAgain = 4;        // stage 3: LOG.T, read again for "222" lines past those kept
inline constexpr int kRecordsRead = 1;     // stages 4 and 5: STATUS.SYS, read
inline constexpr int kReport = 3;          // stage 4: MSG.TXT, written
inline constexpr int kBody = 2;            // stage 5: MSG.TXT, read once for all messages
inline constexpr int kMessage = 3;         // stage 5: a partner message file, written
}  // namespace channel

}  // namespace corvelan
