// The device table: every row named by each typed form, written to its
// port's host file or dropped, read as nothing; and the manual page's
// DEVICES section names exactly the rows of the table.
#include "shell/devices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "testsupport/memory_filesystem.h"

namespace corvelan::shell {
namespace {

constexpr const char* kPorts[] = {"LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3", "COM4"};

TEST(Devices, EachRowIsNamedWrittenAndRead) {
  // What is written to the device reaches this port's host file ("" : dropped).
  const std::map<std::string, std::string> written = {
      {"NUL", ""},      {"PRN", "LPT1"},  {"AUX", "COM1"},  {"COM1", "COM1"}, {"COM2", "COM2"}, {"COM3", "COM3"},
      {"COM4", "COM4"}, {"LPT1", "LPT1"}, {"LPT2", "LPT2"}, {"LPT3", "LPT3"}, {"CON", ""}};
  std::set<std::string> rows;
  for (const Device& d : deviceTable()) {
    const std::string name(d.name);
    rows.insert(name);
    std::string lower;
    for (char c : name) lower += static_cast<char>(c + ('a' - 'A') * (c >= 'A' && c <= 'Z'));
    for (const std::string& typed : {name, lower + ".txt", "C:\\FBB\\" + name, name + ":", "c:/fbb/" + lower + ".PMI:"}) {
      EXPECT_EQ(deviceOf(typed), name) << typed;
    }
    if (name == "CON") continue;  // the console: the test's own standard input and output
    testsupport::MemoryFileSystem memory;
    memory.makeDirectory("/sinks");
    std::vector<std::string> environment;
    for (const char* port : kPorts) environment.push_back(std::string("CORVELAN_DEVICE_") + port + "=/sinks/" + port);
    Devices devices(memory, environment);
    const int out = devices.open(name, true);
    ASSERT_GE(out, 0) << name;
    EXPECT_EQ(memory.writeBytes(out, "x", 1), 1) << name;
    memory.closeFile(out);
    const int in = devices.open(name, false);
    ASSERT_GE(in, 0) << name;
    char byte;
    EXPECT_EQ(memory.readBytes(in, &byte, 1), 0) << name;
    memory.closeFile(in);
    ASSERT_TRUE(written.contains(name)) << name;
    for (const char* port : kPorts) {
      EXPECT_EQ(memory.read(std::string("/sinks/") + port), written.at(name) == port ? "x" : "<missing>") << name << " " << port;
    }
  }
  for (const auto& [name, port] : written) EXPECT_TRUE(rows.contains(name)) << name;
  // Only those names: no COM5, no LPT4, no NUL with more letters.
  for (const char* typed : {"COM5", "LPT4", "COM", "NULL", "CONSOLE", "PRN1", "C:", "A.NUL"}) EXPECT_EQ(deviceOf(typed), "") << typed;
}

// The manual page's DEVICES section, its font changes taken out, names
// every device of the table ("COM1 to COM4" for a range) and no other, and
// names PRN's and AUX's ports as the table has them.
TEST(Devices, TheManualPageListsTheTable) {
  std::ifstream page(CORVELAN_COMMAND_MANUAL);
  ASSERT_TRUE(page) << CORVELAN_COMMAND_MANUAL;
  std::string text;
  bool inDevices = false;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(".SH")) inDevices = line == ".SH DEVICES";
    if (!inDevices || line.starts_with(".SH")) continue;
    if (line.starts_with(".")) line = line.substr(line.find(' ') == std::string::npos ? line.size() : line.find(' ') + 1);
    text += line + " ";
  }
  text = std::regex_replace(text, std::regex(R"(\\f[BIR]|")"), "");
  // The list ends where the sentence goes on to what the devices are used in.
  text = text.substr(0, text.find("with any extension"));
  std::set<std::string> named;
  const std::regex range(R"(([A-Z]+)(\d) to ([A-Z]+)(\d))");
  for (std::sregex_iterator it(text.begin(), text.end(), range), end; it != end; ++it) {
    ASSERT_EQ((*it)[1], (*it)[3]);
    for (int n = std::stoi((*it)[2]); n <= std::stoi((*it)[4]); ++n) named.insert((*it)[1].str() + std::to_string(n));
  }
  std::map<std::string, std::string> ports;  // "PRN (LPT1)"
  const std::regex word(R"(\b([A-Z]{3}[0-9]?)\b( ?\(([A-Z]{3}[0-9])\))?)");
  for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it) {
    named.insert((*it)[1]);
    if ((*it)[3].matched) ports[(*it)[1]] = (*it)[3];
  }
  std::set<std::string> rows;
  for (const Device& d : deviceTable()) {
    rows.insert(std::string(d.name));
    if (ports.contains(std::string(d.name))) {
      EXPECT_EQ(ports[std::string(d.name)], d.port) << d.name;
    }
  }
  EXPECT_EQ(named, rows) << text;
  EXPECT_EQ(ports.size(), 2u) << text;  // PRN and AUX
}

}  // namespace
}  // namespace corvelan::shell
