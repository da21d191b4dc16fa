// A run on files in memory: drive C: at /c, every command line completing
// without running anything. For the tests of a stage's own reading.
#pragma once

#include <string>
#include <string_view>

#include "dos/drives.h"
#include "stage/run.h"
#include "testsupport/commands.h"
#include "testsupport/memory_filesystem.h"
#include "textio/channels.h"

namespace corvelan::testsupport {

// `file` (a host path below /c) holds `bytes` before the drives are read, so
// that the start directory `start` exists.
struct MemoryRun {
  MemoryRun(const std::string& file, std::string_view bytes, const std::string& start)
      : drives((fs.write(file, bytes), dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c"}, start, fs))),
        channels(fs, drives),
        run{channels, commands} {}

  MemoryFileSystem fs;
  dos::Drives drives;
  ChannelTable channels;
  NoCommands commands;
  corvelan::Run run;
};

}  // namespace corvelan::testsupport
