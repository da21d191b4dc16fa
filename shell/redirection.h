// Standard input and output of one command taken from and sent to files
// ("< NAME", "> NAME", ">> NAME"), for built-in commands and programs alike.
#pragma once

#include "dos/drives.h"
#include "dos/filesystem.h"
#include "shell/commandline.h"
#include "shell/devices.h"

namespace corvelan::shell {

class Redirection {
 public:
  Redirection() = default;
  ~Redirection();  // puts standard input and output back
  Redirection(const Redirection&) = delete;
  Redirection& operator=(const Redirection&) = delete;

  // Opens the files the command names and puts them in place of standard
  // input and output; a device name opens the device. A file that cannot
  // be opened is reported and gives false; the command is then not run.
  bool apply(dos::FileSystem& fs, const dos::Drives& drives, Devices& devices, const CommandLine& command);

  // Puts the open handle in place of standard input (0) or output (1)
  // until this ends; the handle itself is closed. False when that fails.
  bool take(dos::FileSystem& fs, int target, int handle);

 private:
  static constexpr int kWasClosed = -2;  // the descriptor was not open before
  // Puts the host descriptor `fd` (a handle of the real file system) in
  // place of `target`, keeping a copy of what was there, and closes it.
  bool replace(dos::FileSystem& fs, int target, int fd, int& saved);
  static void restore(int target, int saved);
  int savedInput_ = -1;
  int savedOutput_ = -1;
};

}  // namespace corvelan::shell
