#include "shell/builtins.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/commandline.h"

namespace corvelan::shell {
namespace {

// The words of a line of the manual page, its font changes taken out: runs
// of upper-case letters, digits and dots ("ECHO.", "LOADHIGH", "COM1").
std::vector<std::string> upperWords(std::string line) {
  std::string plain;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      i += line[i + 1] == 'f' ? 2 : 1;  // \fB, \fR, \e, \-
      plain += ' ';
      continue;
    }
    plain += line[i];
  }
  std::vector<std::string> words;
  std::string word;
  for (char c : plain + " ") {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c == '.' && !word.empty())) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// The manual page names, in the tags of its COMMANDS section, every
// command of the table, and each tag names a command of the table (or
// the drive change "L:").
TEST(BuiltIns, TheManualPageListsTheTable) {
  std::ifstream page(CORVELAN_COMMAND_MANUAL);
  ASSERT_TRUE(page) << CORVELAN_COMMAND_MANUAL;
  std::set<std::string> named;
  bool inCommands = false, tagNext = false;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(".SH")) inCommands = line == ".SH COMMANDS";
    if (!inCommands) continue;
    if (line == ".TP" || line == ".TQ") {
      tagNext = true;
      continue;
    }
    if (!tagNext) continue;
    tagNext = false;
    const std::vector<std::string> words = upperWords(line.substr(line.find(' ') + 1));
    ASSERT_FALSE(words.empty()) << line;
    EXPECT_TRUE(words[0] == "L" || findBuiltIn(words[0]) != nullptr) << "not in the table: " << line;
    named.insert(words.begin(), words.end());
  }
  for (const BuiltIn& b : builtInCommands()) EXPECT_TRUE(named.contains(std::string(b.name))) << b.name;
}

TEST(BuiltIns, EveryRowRunsAndIsFoundByItsName) {
  std::set<std::string> names;
  for (const BuiltIn& b : builtInCommands()) {
    EXPECT_TRUE(names.insert(std::string(b.name)).second) << "twice: " << b.name;
    EXPECT_EQ((b.command != nullptr) + (b.run != nullptr) + (b.runHeld != nullptr), 1) << b.name;
    EXPECT_FALSE(b.help.empty()) << b.name;
    std::string lower;
    for (char c : b.name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    EXPECT_EQ(findBuiltIn(lower), &b) << b.name;
    // A joined name splits before "\": the word is the name itself.
    if (b.joined) {
      EXPECT_EQ(parseCommandLine(lower + "\\X").word, lower) << b.name;
    }
  }
  EXPECT_TRUE(isInternalCommand("c:"));
  EXPECT_FALSE(isInternalCommand("CDX"));
  EXPECT_FALSE(isInternalCommand("1:"));
}

}  // namespace
}  // namespace corvelan::shell
