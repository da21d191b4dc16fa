// The leftovers of an earlier run: message and import files (*.PMI, *.IN)
// that are in the stats directory before stage 1. This run did not make
// them, so they are never joined into its MAIL.IN, never handed over and
// never deleted: they are moved aside, together, into a folder of their own
// in the station's kept folder (safeguards/stationstate.h), named for when
// they were found, and told to the sysop on every run until the sysop hands
// them over by hand or drops them.
//
// A kept MAIL.IN that is the one C:\FBB still holds, or the last one the
// record of hand-offs names, was handed over already (a run stopped after
// its copy into C:\FBB, before its deletes): its folder's name ends in
// "-handed-over", and it is never offered for sending again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/filesystem.h"
#include "safeguards/stationstate.h"

namespace corvelan {

// One folder of the kept folder.
struct KeptReport {
  std::string folder;              // host path
  std::string name;                // its own name, e.g. 2026-12-26-083512
  bool handedOver = false;
  int error = 0;                   // errno when the folder cannot be listed
  std::vector<std::string> files;  // host names, in byte order
  std::string mailIn;              // host name of the kept import file; empty: none
  std::int64_t messages = 0;       // "SP " lines of that import file
  std::string title;               // the line after its first "SP " line
  std::vector<std::string> complete;    // message files that end with /EX
  std::vector<std::string> incomplete;  // those that do not (a run that died writing them)
};

// True when the two host files hold the same bytes.
bool sameFileBytes(dos::FileSystem& fs, const std::string& a, const std::string& b);

// The name of a kept folder found at `seconds` since 1970, in local time:
// 2026-12-26-083512.
std::string keptFolderName(std::int64_t seconds);

// The kept reports of the stats directory (host path), oldest first.
std::vector<KeptReport> keptReports(dos::FileSystem& fs, const std::string& statsHostDirectory);

// What the sysop is told of one kept report: what it holds, and the
// commands (host paths, quoted for the shell) to hand it over by hand into
// the BBS directory `bbsHostDirectory` or to drop it; a report handed over
// already is offered for dropping only.
std::string keptReportAdvice(const KeptReport& report, const std::string& bbsHostDirectory);

}  // namespace corvelan
