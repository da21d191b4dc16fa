/*
 * Checks the text handling a batch line goes through: reading it from the file's bytes, expanding
 * its percent signs, taking it apart, cutting names to 8.3 and building target names from
 * wildcards. Most tests run a table of inputs with the exact result expected. The checks do not
 * stop at a failure, and in the tables each prints its input, so one run shows every row that
 * broke.
 */
#include "shell/commandline.h"

#include <gtest/gtest.h>

#include "shell/batchlines.h"
#include "shell/expansion.h"
#include "shell/filenames.h"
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
  // The text column is exact about blanks. Only the one delimiter behind the word goes, so "ECHO
  // two  blanks" keeps its second blank. In "X > A > B" the blank after X is that delimiter, and
  // the one between A and the second ">" is left as the text. CDROM stands beside the CD rows to
  // show that a joined name is not split off a longer word.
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
      {"COPY A.TXT,B.TXT;C=D", "COPY", "A.TXT,B.TXT;C=D", {"A.TXT", "B.TXT", "C", "D"}, "", "", false, false},
      {"DEL,*.A", "DEL", "*.A", {"*.A"}, "", "", false, false},
      {"MD\\FBB\\NEW", "MD", "\\FBB\\NEW", {"\\FBB\\NEW"}, "", "", false, false},
      {"DIR/P", "DIR", "/P", {"/P"}, "", "", false, false},
      {"ECHO.", "ECHO.", "", {}, "", "", false, false},
      {"echo.Hola, EA4ABC", "echo.", "Hola, EA4ABC", {"Hola", "EA4ABC"}, "", "", false, false},
      {"ECHO. two", "ECHO.", " two", {"two"}, "", "", false, false},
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
  // One word being the start of the other is not enough; the lengths must agree.
  EXPECT_FALSE(sameWord("COPYX", "COPY"));
}

// The lines of a whole file, scanned as the reader scans them.
std::vector<std::string> linesOf(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t consumed = 0;
  while (scanBatchLine(bytes, true, line, consumed) == LineScan::line) {
    lines.push_back(line);
    // `consumed` counts from the front of the bytes passed in, so they are cut off before the next
    // scan.
    bytes.remove_prefix(consumed);
  }
  return lines;
}

TEST(BatchLines, LineEndsAndTheEndOfFileByte) {
  using V = std::vector<std::string>;
  EXPECT_EQ(linesOf("A\r\nB\nC\rD"), (V{"A", "B", "C", "D"}));
  // An empty line between two ends is kept, but the end of the last line starts no further one.
  EXPECT_EQ(linesOf("A\r\n\r\nB\r\n"), (V{"A", "", "B"}));
  // LF CR is no pair: the LF ends A, and the CR ends an empty line.
  EXPECT_EQ(linesOf("A\n\rB"), (V{"A", "", "B"}));
  // The literal is in two pieces because D and E are hex digits and would be read into the \x
  // escape. What follows the byte is dropped, and as it stands at the start of a line it adds no
  // empty line.
  EXPECT_EQ(linesOf("A\r\n\x1a" "DEL *.*\r\n"), (V{"A"}));
  // In the middle of a line the byte ends that line too, and what came before it still counts.
  EXPECT_EQ(linesOf("A\x1a" "B"), (V{"A"}));
  EXPECT_EQ(linesOf(""), V{});
  // Within a file: a line without its end, or a CR whose LF may follow,
  // asks for more bytes.
  std::string line;
  std::size_t consumed = 0;
  EXPECT_EQ(scanBatchLine("ECHO", false, line, consumed), LineScan::more);
  EXPECT_EQ(scanBatchLine("ECHO\r", false, line, consumed), LineScan::more);
  EXPECT_EQ(scanBatchLine("ECHO\r\nX", false, line, consumed), LineScan::line);
  // Four letters, the CR and the LF; the X is left for the next scan.
  EXPECT_EQ(consumed, 6u);
}

TEST(Expansion, ParametersVariablesAndPercentSigns) {
  const std::vector<std::string> parameters = {"STATUS", "07", "EA4BBS"};
  const std::vector<std::string> environment = {"PATH=/bin", "Logs=C:\\FBB\\SYSTEM\\LOG", "EMPTY="};
  struct Case {
    std::string line, expanded;
  };
  // Parameter 0 is the first of the list, here STATUS. %3 has no parameter and leaves nothing, so
  // the blank before it ends the line. Names match in any case (%LOGS% finds Logs), an unknown
  // name and an empty value both vanish, and a lone percent sign is dropped. In "%path%%1" the two
  // signs in the middle are not a doubled one: the first closes the name and the second starts the
  // parameter.
  const Case cases[] = {
      {"REM %0 %1 %2 %3", "REM STATUS 07 EA4BBS "},
      {"COPY %LOGS%\\*.* .", "COPY C:\\FBB\\SYSTEM\\LOG\\*.* ."},
      {"ECHO %NOSUCH%x%EMPTY%y", "ECHO xy"},
      {"FOR %%F IN (*.T) DO TYPE %%F", "FOR %F IN (*.T) DO TYPE %F"},
      {"ECHO 100%", "ECHO 100"},
      {"ECHO 50% done", "ECHO 50 done"},
      {"ECHO %path%%1", "ECHO /bin07"},
  };
  for (const Case& c : cases) EXPECT_EQ(expandBatchLine(c.line, parameters, environment), c.expanded) << c.line;

  std::vector<std::string> env = {"PATH=/bin"};
  setEnvironmentValue(env, "station", "EA4BBS");
  setEnvironmentValue(env, "Path", "/usr/bin");
  // "Path" replaced the PATH entry in its place, while a new name is stored in capitals at the
  // end.
  EXPECT_EQ(env, (std::vector<std::string>{"PATH=/usr/bin", "STATION=EA4BBS"}));
  // An empty value removes the entry; for a name that is not set, nothing changes.
  setEnvironmentValue(env, "STATION", "");
  setEnvironmentValue(env, "NONE", "");
  EXPECT_EQ(env, (std::vector<std::string>{"PATH=/usr/bin"}));
  // The environment and an expanded line have their bounds.
  EXPECT_FALSE(setEnvironmentValue(env, "BIG", std::string(kEnvironmentSpace, 'x')));
  // A refused value leaves no trace, not even a shortened entry.
  EXPECT_EQ(env, (std::vector<std::string>{"PATH=/usr/bin"}));
  const std::vector<std::string> big = {"A=" + std::string(40000, 'a')};
  // Three values of 40000 characters would make 120000; the result stops exactly at the bound.
  EXPECT_EQ(expandBatchLine("%A%%A%%A%", {}, big).size(), kLongestExpansion);
}

TEST(Names, CutToEightThreeAndPipes) {
  EXPECT_EQ(cutToEightThree("ABCDEFGHI.TXT"), "ABCDEFGH.TXT");
  // Each part of a path is cut by itself: LONGDIRECTORY to eight characters, html to three. The
  // case of the letters stays.
  EXPECT_EQ(cutToEightThree("C:\\LONGDIRECTORY\\report.html"), "C:\\LONGDIRE\\report.htm");
  EXPECT_EQ(cutToEightThree("..\\.\\*.*"), "..\\.\\*.*");
  EXPECT_EQ(cutToEightThree("A.B.C"), "A.B.C");
  EXPECT_EQ(cutToEightThree("C:"), "C:");
  // The blanks around a bar stay with the parts.
  EXPECT_EQ(splitPipeline("TYPE A | SORT|MORE"), (std::vector<std::string>{"TYPE A ", " SORT", "MORE"}));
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
