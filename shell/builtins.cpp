/*
 * Holds the table of the commands the interpreter carries out itself, and the functions that
 * search and describe it. Each row names one handler: a free function in .command, or a member of
 * Interpreter in .run or .runHeld. The lookup and the help text both walk this one table, so a
 * command added as a row is found and listed without further changes here.
 */
#include "shell/builtins.h"

#include "base/text.h"
#include "dos/names.h"
#include "shell/commandline.h"
#include "shell/consolecommands.h"
#include "shell/copy.h"
#include "shell/dir.h"
#include "shell/environmentcommands.h"
#include "shell/filecommands.h"
#include "shell/filters.h"
#include "shell/interpreter.h"
#include "shell/treecommands.h"

namespace corvelan::shell {

// The rows are in alphabetical order, which the help text shows as it stands; the lookup goes row
// by row and does not need it. Second names such as CHDIR, ERASE or RENAME are rows of their own
// with the same handler as the first, so a change of handler or of .joined has to be made in both.
std::span<const BuiltIn> builtInCommands() {
  using I = Interpreter;
  // Static, so the span and the pointers handed out stay valid after the call. Designated
  // initializers must follow the order in which BuiltIn declares its members, and a member that a
  // row does not name keeps its default.
  static constexpr BuiltIn kTable[] = {
      {.name = "BREAK", .command = &breakSetting, .help = "Shows BREAK or sets it ON or OFF (no other effect)."},
      {.name = "CALL", .runHeld = &I::callBatch, .help = "Runs a batch file, then goes on after the CALL."},
      {.name = "CD", .joined = true, .command = &changeDirectory,
       .help = "Changes the current directory of a drive, or shows it."},
      {.name = "CHCP", .command = &codePage, .help = "Shows the active code page, 437."},
      {.name = "CHDIR", .joined = true, .command = &changeDirectory, .help = "The same as CD."},
      {.name = "CHOICE", .command = &choose,
       .help = "Asks for one of a set of keys; the errorlevel is its place. Reads a pipe a byte at a time."},
      {.name = "CLS", .command = &clearScreen, .help = "Clears the screen when the output is a terminal."},
      {.name = "COPY", .command = &copyFiles, .help = "Copies files, or joins several into one."},
      {.name = "CTTY", .command = &console, .help = "Makes a device (NUL, CON, AUX, COMn) the console."},
      {.name = "DATE", .command = &showDate, .help = "Shows the date and asks for a new one; it is not set."},
      {.name = "DEL", .command = &deleteFiles, .help = "Deletes the files a name or pattern matches."},
      {.name = "DELTREE", .command = &deleteTree,
       .help = "Deletes directories with all they hold, and files; asks for each unless /Y."},
      {.name = "DIR", .joined = true, .command = &listDirectory, .help = "Lists the files of a directory."},
      {.name = "ECHO", .run = &I::echo, .help = "Writes a text, or turns the echo of batch lines on or off."},
      {.name = "ECHO.", .run = &I::echoText, .help = "Writes the text after the dot, an empty line without one."},
      {.name = "ERASE", .command = &deleteFiles, .help = "The same as DEL."},
      {.name = "EXIT", .run = &I::exitInterpreter, .help = "Ends the interpreter and every batch file it runs."},
      {.name = "FIND", .command = &findText,
       .help = "Writes the lines of files or of the input that hold a text (/V /C /N /I); errorlevel 0 found, 1 not."},
      {.name = "FOR", .runHeld = &I::forCommand, .help = "Runs a command for each word or file of a set."},
      {.name = "GOTO", .run = &I::goTo, .help = "Goes on after a label of the batch file."},
      {.name = "IF", .runHeld = &I::ifCommand, .help = "Runs a command when a condition holds (EXIST, ERRORLEVEL, ==)."},
      {.name = "LH", .runHeld = &I::loadHigh, .help = "Runs a program (where it loads means nothing here)."},
      {.name = "LOADHIGH", .runHeld = &I::loadHigh, .help = "The same as LH."},
      {.name = "MD", .joined = true, .command = &makeDirectory, .help = "Makes a directory."},
      {.name = "MKDIR", .joined = true, .command = &makeDirectory, .help = "The same as MD."},
      {.name = "MORE", .command = &showMore, .help = "Writes a file or the input, a screenful at a time on a terminal."},
      {.name = "MOVE", .command = &moveFiles,
       .help = "Moves files, or renames a directory; errorlevel 0 when all moved, 1 when not."},
      {.name = "PATH", .command = &path, .help = "Shows or sets the DOS directories searched for programs."},
      {.name = "PAUSE", .command = &pause, .help = "Waits for a key when the input is a terminal."},
      {.name = "PROMPT", .command = &setPrompt, .help = "Sets the prompt shown before echoed batch lines ($P$G)."},
      {.name = "RD", .joined = true, .command = &removeDirectory, .help = "Removes an empty directory."},
      {.name = "REM", .run = &I::remark, .help = "A remark: does nothing but its redirection."},
      {.name = "REN", .command = &renameFiles, .help = "Renames files."},
      {.name = "RENAME", .command = &renameFiles, .help = "The same as REN."},
      {.name = "RMDIR", .joined = true, .command = &removeDirectory, .help = "The same as RD."},
      {.name = "SET", .command = &setVariable, .help = "Sets, removes or lists environment strings."},
      {.name = "SHIFT", .run = &I::shiftParameters, .help = "Moves the batch parameters down by one."},
      {.name = "SORT", .command = &sortLines,
       .help = "Writes the lines of the input or a file sorted (/R reversed, /+n from column n)."},
      {.name = "TIME", .command = &showTime, .help = "Shows the time and asks for a new one; it is not set."},
      {.name = "TRUENAME", .command = &trueName, .help = "Shows the full name of a file or directory."},
      {.name = "TYPE", .command = &typeFile, .help = "Writes a text file to the output."},
      {.name = "VER", .command = &showVersion, .help = "Shows the interpreter's version."},
      {.name = "VERIFY", .command = &verifySetting, .help = "Shows VERIFY or sets it ON or OFF (no other effect)."},
      {.name = "VOL", .command = &volume, .help = "Shows the volume label of a drive."},
      {.name = "XCOPY", .command = &copyTree,
       .help = "Copies files and directory trees (/S /E /D:date /P /W); errorlevel 0, 1 none found, 4, 5."},
  };
  // The span takes its length from the array, so no count has to be kept when rows are added.
  return kTable;
}

// Gives a pointer into the static table, which the caller does not own, or null when no row has
// that name.
const BuiltIn* findBuiltIn(std::string_view word) {
  for (const BuiltIn& b : builtInCommands()) {
    if (sameWord(word, b.name)) return &b;
  }
  return nullptr;
}

// A drive change such as "D:" has no row. True here therefore does not mean that findBuiltIn gives
// a row: for a drive change it gives null.
bool isInternalCommand(std::string_view word) { return findBuiltIn(word) != nullptr || isDriveChange(word); }

// Builds the text in table order. `line` is the output line being filled and `out` holds the
// finished ones, each closed by a line feed.
std::string builtInHelp() {
  // "  NAME      help", the help wrapped at the words to lines of at most
  // 79 characters, each further line under the first.
  constexpr std::size_t kNameColumn = 10;
  // Two blanks and a name column of 10 make 12, so further lines begin under the first word of the
  // help.
  constexpr std::size_t kIndent = 2 + kNameColumn;
  // The line feed is not counted in this width.
  constexpr std::size_t kWidth = 79;
  std::string out;
  for (const BuiltIn& b : builtInCommands()) {
    std::string line = "  " + std::string(b.name);
    // Fills the name up to its column: "CD" gets 8 blanks. A name of 10 characters or more still
    // gets one, so that it does not run into its help.
    line.append(kNameColumn > b.name.size() ? kNameColumn - b.name.size() : 1, ' ');
    bool first = true;
    // Takes one word off the front of `rest` in each pass; the last word has no blank after it and
    // leaves `rest` empty, which ends the loop.
    for (std::string_view rest = b.help; !rest.empty();) {
      const std::size_t blank = rest.find(' ');
      const std::string_view word = rest.substr(0, blank);
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
      // The 1 is the blank that would go before the word. At 70 characters a word of 8 gives 79
      // and stays, while one of 9 gives 80 and moves to the next line. The first word of a line is
      // never moved, since a word too long for any line would only leave an empty one behind.
      if (!first && line.size() + 1 + word.size() > kWidth) {
        out += line + '\n';
        line.assign(kIndent, ' ');
        // Keeps the separating blank off the new line, so that its first word stands exactly at
        // the indent.
        first = true;
      }
      if (!first) line += ' ';
      line += word;
      first = false;
    }
    // Writes the last line of the entry, which the loop leaves unwritten; a row with an empty help
    // would still show its name.
    out += line + '\n';
  }
  return out;
}

}  // namespace corvelan::shell
