// What the stage tests share: stages 3 to 5 in process, on a station tree,
// with the command lines recorded instead of run.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dos/drives.h"
#include "dos/filesystem.h"
#include "stage/run.h"
#include "testsupport/commands.h"
#include "testsupport/logt.h"
#include "testsupport/station_tree.h"
#include "textio/channels.h"

namespace corvelan::testsupport {

// A STATUS.SYS line with the figures' texts at their usual columns.
inline std::string record(const std::string& name, const std::string& messages, const std::string& bytes,
                          const std::string& rate) {
  return ColumnLine().at(1, name).at(16, messages).at(30, bytes).at(44, rate + " ").str() + "\r\n";
}

// The record line the scan writes for EA4ABC with 12 messages, 3456 bytes
// and the rate 789.
inline const std::string kRecordEA4ABC = "EA4ABC" + std::string(8, ' ') + " 12 " + std::string(10, ' ') + " 3456 " +
                                         std::string(8, ' ') + " 789 \r\n";

// The run of one test, working in C:\FBB\STATS.
struct StageFixture : public ::testing::Test {
  StageFixture()
      : drives(dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=" + station.root()}, station.root() + "/FBB/STATS")),
        channels(dos::hostFileSystem(), drives),
        run{channels, commands} {}

  void put(std::string_view name, std::string_view bytes) { station.write("FBB/STATS/" + std::string(name), bytes); }
  std::string stats(std::string_view name) { return station.readDos("FBB/STATS", name); }

  StationTree station;
  dos::Drives drives;
  ChannelTable channels;
  RecordedCommands commands;
  corvelan::Run run;
};

}  // namespace corvelan::testsupport
