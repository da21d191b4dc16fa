// The DOS devices a typed file name may name: NUL, CON, PRN, AUX, COM1 to
// COM4 and LPT1 to LPT3, in any directory, with any extension and with or
// without a colon at the end ("NUL", "C:\FBB\NUL", "PRN.TXT", "LPT1:").
//
// Only names typed on a command line are devices; a name a directory
// listing gives (COPY *.PMI, DEL *.PMI) is always the file, and the
// program's own channels never open a device.
//
// NUL reads nothing and drops what is written. CON is the console: the
// standard input and output the interpreter started with, also after CTTY
// has put another device in their place. Nothing reaches a host printer or serial line:
// what is written to LPTn (PRN is LPT1) or COMn (AUX is COM1) is dropped,
// or appended to the host file that CORVELAN_DEVICE_LPT1 (and so on) names
// when the sysop sets one; reading one of them gives nothing. The files
// are those of the environment the interpreter started with: a batch file's
// SET cannot send a port's output to another host file.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/filesystem.h"

namespace corvelan::shell {

// A row of the device table.
struct Device {
  std::string_view name;  // upper case
  // The port whose CORVELAN_DEVICE_ string names the host file written to
  // ("LPT1" for PRN); empty for NUL and CON.
  std::string_view port;
};

// Every device, NUL and CON first.
std::span<const Device> deviceTable();

// The device the typed name names, in upper case, PRN and AUX as they are
// written ("PRN", "COM1"); empty when it is a file name.
std::string deviceOf(std::string_view typedName);

// The typed name without the colon that may follow a device name.
std::string_view withoutDeviceColon(std::string_view typedName);

class Devices {
 public:
  // Keeps the console, standard input and output as they are now.
  Devices(dos::FileSystem& fs, const std::vector<std::string>& environment);
  ~Devices();
  Devices(const Devices&) = delete;
  Devices& operator=(const Devices&) = delete;

  // A handle of the file system on `device` (as deviceOf gives it), for
  // reading or writing; -errno when it cannot be opened.
  int open(std::string_view device, bool output);

  // The environment handed to a program: its CORVELAN_DEVICE_ strings are
  // replaced by those the interpreter started with, so an interpreter it
  // starts writes to the same host files.
  void handDownSinks(std::vector<std::string>& environment) const;

  // CTTY: `device` becomes the console, standard input and output of what
  // runs from now on. False when it cannot be opened.
  bool makeConsole(std::string_view device);

 private:
  dos::FileSystem& fs_;
  const std::vector<std::string> environment_;  // as the interpreter started
  int consoleIn_ = -1;
  int consoleOut_ = -1;
};

}  // namespace corvelan::shell
