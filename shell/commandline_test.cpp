#include "shell/commandline.h"

#include <gtest/gtest.h>

#include "shell/batchlines.h"
#include "shell/targetname.h"

namespace corvelan::shell {
namespace {

TEST(CommandLine, WordArgumentsAndRedirections) {
  struct Case {
    std::string line;
    std::string word, text;
    std::vector<std::string> arguments;
    std::string input, output;
    bool append, quiet;
  };
  const Case cases[] = {
      {"COPY *.PMI MAIL.IN", "COPY", "*.PMI MAIL.IN", {"*.PMI", "MAIL.IN"}, "", "", false, false},
      {"  @ ECHO OFF", "ECHO", "OFF", {"OFF"}, "", "", false, true},
      {"LOGTOOL FBBLOG.* > LOG.T", "LOGTOOL", "FBBLOG.* ", {"FBBLOG.*"}, "", "LOG.T", false, false},
      {"ECHO made>NOTE.TXT", "ECHO", "made", {"made"}, "", "NOTE.TXT", false, false},
      {"ECHO more >>NOTE.TXT", "ECHO", "more ", {"more"}, "", "NOTE.TXT", true, false},
      {"SORT <IN.TXT >OUT.TXT", "SORT", " ", {}, "IN.TXT", "OUT.TXT", false, false},
      {"X > A > B", "X", " ", {}, "", "B", false, false},
      {"ECHO  two  blanks", "ECHO", " two  blanks", {"two", "blanks"}, "", "", false, false},
      {"CD\\FBB", "CD", "\\FBB", {"\\FBB"}, "", "", false, false},
      {"cd..", "cd", "..", {".."}, "", "", false, false},
      {"CDROM X", "CDROM", "X", {"X"}, "", "", false, false},
      {"\tDEL\t*.A", "DEL", "*.A", {"*.A"}, "", "", false, false},
      {"", "", "", {}, "", "", false, false},
  };
  for (const Case& c : cases) {
    const CommandLine p = parseCommandLine(c.line);
    EXPECT_EQ(p.word, c.word) << c.line;
    EXPECT_EQ(p.text, c.text) << c.line;
    EXPECT_EQ(p.arguments, c.arguments) << c.line;
    EXPECT_EQ(p.input, c.input) << c.line;
    EXPECT_EQ(p.output, c.output) << c.line;
    EXPECT_EQ(p.append, c.append) << c.line;
    EXPECT_EQ(p.quiet, c.quiet) << c.line;
  }
  EXPECT_TRUE(sameWord("copy", "COPY"));
  EXPECT_FALSE(sameWord("COPYX", "COPY"));
}

TEST(BatchLines, LineEndsAndTheEndOfFileByte) {
  using V = std::vector<std::string>;
  EXPECT_EQ(batchLines("A\r\nB\nC\rD"), (V{"A", "B", "C", "D"}));
  EXPECT_EQ(batchLines("A\r\n\r\nB\r\n"), (V{"A", "", "B"}));
  EXPECT_EQ(batchLines("A\n\rB"), (V{"A", "", "B"}));
  EXPECT_EQ(batchLines("A\r\n\x1a" "DEL *.*\r\n"), (V{"A"}));
  EXPECT_EQ(batchLines(""), V{});
}

TEST(TargetName, WildcardsTakeTheSourcesCharacters) {
  struct Case {
    std::string pattern, source, target;
  };
  const Case cases[] = {
      {"*.*", "EA4ABC.PMI", "EA4ABC.PMI"}, {"*.WRI", "LOG.T", "LOG.WRI"}, {"LOG.WRI", "LOG.T", "LOG.WRI"},
      {"?B*.*", "XYZ.T", "XBZ.T"},         {"*.", "LOG.T", "LOG"},        {"A??.*", "LOGBOOK.TXT", "AOG.TXT"},
      {"*.?X", "A.BCD", "A.BX"},           {"*", "FBBLOG", "FBBLOG"},
  };
  for (const Case& c : cases) EXPECT_EQ(targetName(c.pattern, c.source), c.target) << c.pattern << " " << c.source;
}

}  // namespace
}  // namespace corvelan::shell
