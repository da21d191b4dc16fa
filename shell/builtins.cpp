#include "shell/builtins.h"

#include "base/text.h"
#include "dos/names.h"
#include "shell/commandline.h"
#include "shell/interpreter.h"

namespace corvelan::shell {

std::span<const BuiltIn> builtInCommands() {
  using I = Interpreter;
  static constexpr BuiltIn kTable[] = {
      {.name = "CALL", .runHeld = &I::callBatch, .help = "Runs a batch file, then goes on after the CALL."},
      {.name = "CD", .joined = true, .run = &I::changeDirectory,
       .help = "Changes the current directory of a drive, or shows it."},
      {.name = "CHDIR", .joined = true, .run = &I::changeDirectory, .help = "The same as CD."},
      {.name = "CLS", .run = &I::clearScreen, .help = "Clears the screen when the output is a terminal."},
      {.name = "COPY", .run = &I::copyFiles, .help = "Copies files, or joins several into one."},
      {.name = "DEL", .run = &I::deleteFiles, .help = "Deletes the files a name or pattern matches."},
      {.name = "DIR", .joined = true, .run = &I::listDirectory, .help = "Lists the files of a directory."},
      {.name = "ECHO", .run = &I::echo, .help = "Writes a text, or turns the echo of batch lines on or off."},
      {.name = "ECHO.", .run = &I::echoText, .help = "Writes the text after the dot, an empty line without one."},
      {.name = "ERASE", .run = &I::deleteFiles, .help = "The same as DEL."},
      {.name = "EXIT", .run = &I::exitInterpreter, .help = "Ends the interpreter and every batch file it runs."},
      {.name = "FOR", .runHeld = &I::forCommand, .help = "Runs a command for each word or file of a set."},
      {.name = "GOTO", .run = &I::goTo, .help = "Goes on after a label of the batch file."},
      {.name = "IF", .runHeld = &I::ifCommand, .help = "Runs a command if a file exists, an errorlevel is met or texts match."},
      {.name = "MD", .joined = true, .run = &I::makeDirectory, .help = "Makes a directory."},
      {.name = "MKDIR", .joined = true, .run = &I::makeDirectory, .help = "The same as MD."},
      {.name = "PATH", .run = &I::path, .help = "Shows or sets the DOS directories searched for programs."},
      {.name = "PAUSE", .run = &I::pause, .help = "Waits for a key when the input is a terminal."},
      {.name = "RD", .joined = true, .run = &I::removeDirectory, .help = "Removes an empty directory."},
      {.name = "REM", .run = &I::remark, .help = "A remark: does nothing but its redirection."},
      {.name = "REN", .run = &I::renameFiles, .help = "Renames files."},
      {.name = "RENAME", .run = &I::renameFiles, .help = "The same as REN."},
      {.name = "RMDIR", .joined = true, .run = &I::removeDirectory, .help = "The same as RD."},
      {.name = "SET", .run = &I::setVariable, .help = "Sets, removes or lists environment strings."},
      {.name = "SHIFT", .run = &I::shiftParameters, .help = "Moves the batch parameters down by one."},
      {.name = "TYPE", .run = &I::typeFile, .help = "Writes a text file to the output."},
      {.name = "VER", .run = &I::showVersion, .help = "Shows the interpreter's version."},
  };
  return kTable;
}

const BuiltIn* findBuiltIn(std::string_view word) {
  for (const BuiltIn& b : builtInCommands()) {
    if (sameWord(word, b.name)) return &b;
  }
  return nullptr;
}

bool isDriveChange(std::string_view word) {
  return word.size() == 2 && word[1] == ':' && upperCase(word[0]) >= 'A' && upperCase(word[0]) <= 'Z';
}

bool isInternalCommand(std::string_view word) { return findBuiltIn(word) != nullptr || isDriveChange(word); }

std::string builtInHelp() {
  constexpr std::size_t kNameColumn = 10;
  std::string out;
  for (const BuiltIn& b : builtInCommands()) {
    out += "  ";
    out += b.name;
    out.append(kNameColumn - b.name.size(), ' ');
    out += b.help;
    out += '\n';
  }
  return out;
}

}  // namespace corvelan::shell
