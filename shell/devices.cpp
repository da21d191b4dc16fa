/*
 * Recognises DOS device names in typed text and opens the host descriptor that stands for each.
 * deviceOf gives the upper-case table name that Devices::open compares exactly; open then yields a
 * copy of the console, the host file set for the port, or the null device. The console is
 * duplicated once, in the constructor, so CON still reaches it after 0 and 1 are redirected.
 */
#include "shell/devices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/environmentsettings.h"
#include "base/text.h"
#include "dos/names.h"
#include "shell/commandline.h"
#include "shell/expansion.h"

namespace corvelan::shell {

namespace {

// PRN is LPT1, AUX is COM1.
constexpr Device kDevices[] = {{"NUL", ""},         {"CON", ""},          {"PRN", "LPT1"},  {"AUX", "COM1"},
                               {"COM1", "COM1"},    {"COM2", "COM2"},     {"COM3", "COM3"}, {"COM4", "COM4"},
                               {"LPT1", "LPT1"},    {"LPT2", "LPT2"},     {"LPT3", "LPT3"}};

// The sysop's host file for what is written to a printer or serial port.
constexpr std::string_view kSinkPrefix = settings::kDevice;

std::string_view portOf(std::string_view device) {
  for (const Device& d : kDevices) {
    if (d.name == device) return d.port;
  }
  return {};
}

// The copy gets the lowest free number from 10 up, clear of the standard descriptors, and closes
// on exec. Failure comes back as a negative errno.
int copyOf(int fd) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  return copy < 0 ? -errno : copy;
}

}  // namespace

std::span<const Device> deviceTable() { return kDevices; }

// One letter and a colon is a drive, so "C:" stays whole while "LPT1:" becomes "LPT1".
std::string_view withoutDeviceColon(std::string_view typedName) {
  if (typedName.size() > 1 && typedName.back() == ':' &&
      !(typedName.size() == 2 && upperCase(typedName[0]) >= 'A' && upperCase(typedName[0]) <= 'Z')) {
    typedName.remove_suffix(1);
  }
  return typedName;
}

// Only the last part of the name counts, up to its first dot: "C:nul.txt" gives "NUL". Empty when
// it is no device.
std::string deviceOf(std::string_view typedName) {
  const std::string_view name = withoutDeviceColon(typedName);
  std::size_t start = name.size();
  while (start > 0 && !dos::isNameSeparator(name[start - 1]) && name[start - 1] != ':') --start;
  std::string_view last = name.substr(start);
  last = last.substr(0, last.find('.'));
  std::string upper;
  for (char c : last) upper += upperCase(c);
  for (const Device& d : kDevices) {
    if (upper == d.name) return upper;
  }
  return std::string();
}

Devices::Devices(dos::FileSystem& fs, const std::vector<std::string>& environment)
    : fs_(fs), environment_(environment) {
  // A failure leaves -1 here, which open reports as -EBADF.
  consoleIn_ = fcntl(0, F_DUPFD_CLOEXEC, 10);
  consoleOut_ = fcntl(1, F_DUPFD_CLOEXEC, 10);
}

Devices::~Devices() {
  if (consoleIn_ >= 0) ::close(consoleIn_);
  if (consoleOut_ >= 0) ::close(consoleOut_);
}

int Devices::open(std::string_view device, bool output) {
  if (device == "CON") {
    const int console = output ? consoleOut_ : consoleIn_;
    return console < 0 ? -EBADF : copyOf(console);
  }
  std::string sink;
  // Input from a port, NUL, and a port with no setting or an empty one all fall through to the
  // null device.
  if (const std::string_view port = portOf(device);
      output && !port.empty() && environmentValue(environment_, std::string(kSinkPrefix) + std::string(port), sink) &&
      !sink.empty()) {
    // A regular host file only: the file system refuses a device or a link.
    return fs_.openForOutput(sink, true);
  }
  return fs_.openNullDevice(output);
}

void Devices::handDownSinks(std::vector<std::string>& environment) const {
  const auto isSink = [](const std::string& e) {
    return e.size() > kSinkPrefix.size() && sameWord(std::string_view(e).substr(0, kSinkPrefix.size()), kSinkPrefix);
  };
  // Removing the old settings first keeps a port from appearing twice.
  std::erase_if(environment, isSink);
  for (const std::string& e : environment_) {
    if (isSink(e)) environment.push_back(e);
  }
}

bool Devices::makeConsole(std::string_view device) {
  const int in = open(device, false);
  const int out = in < 0 ? -1 : open(device, true);
  bool made = in >= 0 && out >= 0;
  // dup2 leaves 0 and 1 without close-on-exec, so started programs inherit them.
  if (made) made = dup2(in, 0) >= 0 && dup2(out, 1) >= 0;
  if (in >= 0) fs_.closeFile(in);
  if (out >= 0) fs_.closeFile(out);
  return made;
}

}  // namespace corvelan::shell
