// The built-in commands of the interpreter, in one table: the dispatch, the
// splitting of a joined word ("CD\"), --check's lookup of the programs a
// batch file names, --help and the manual page all read it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/commandcontext.h"

namespace corvelan::shell {

class Interpreter;

struct BuiltIn {
  std::string_view name;
  // The argument may follow the name without a blank: "CD\", "CD..",
  // "MD\X", "DIR/P".
  bool joined = false;
  // Runs the command on its line taken apart, with its redirections in
  // place: a command of the DOS families on the context the interpreter
  // gives it, or one of the batch language's own.
  Command command = nullptr;
  void (Interpreter::*run)(const CommandLine&) = nullptr;
  // IF, FOR and CALL: run on the rest of the segment as written, as the
  // command they hold brings its own redirections.
  void (Interpreter::*runHeld)(std::string_view rest) = nullptr;
  // One line for --help: the arguments, then what it does.
  std::string_view help;
};

// Every built-in command, in the order --help lists them.
std::span<const BuiltIn> builtInCommands();

// The row of a command word (case does not count), or nullptr.
const BuiltIn* findBuiltIn(std::string_view word);

// Whether the interpreter runs the word itself, so that no program of that
// name is looked for: a row of the table or a drive change.
bool isInternalCommand(std::string_view word);

// The table as --help shows it: one line per command, its name and its help.
std::string builtInHelp();

}  // namespace corvelan::shell
