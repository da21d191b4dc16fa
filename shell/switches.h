// The switch words of the DOS commands ("/P", "/-Y", "/O:-D", "/D:12-31-26"),
// taken apart by one parser fed a table per command. Each command keeps its
// own messages: the parser only says which word it does not know.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvelan::shell {

struct Switch {
  char letter;  // upper case; the word's letter counts in either case
  // A value follows the letter, a ':' between them or not ("/OGN",
  // "/O:GN"); without one the word is the letter alone.
  bool takesValue = false;
  // "/-X" is accepted (it turns off what a preset turned on).
  bool negatable = false;
};

struct SwitchTable {
  std::span<const Switch> switches;
  // A word holds several switches, and names before them, each switch
  // starting at a "/" ("/W/P", "*.TXT/B").
  bool joined = false;
  // A word that starts with "/" but is no switch of the table is a name
  // (COPY's sources may be such words), not a refusal.
  bool unknownIsName = false;
};

// A word of the command line: a name, or a switch of the table.
struct SwitchWord {
  bool isSwitch = false;
  char letter = 0;  // upper case
  bool off = false;       // "/-X"
  bool colon = false;     // a ':' stood before the value
  std::string value;      // what follows the letter (and the ':')
  std::string text;       // the word (or its piece) as it was typed
};

struct TakenWords {
  std::vector<SwitchWord> words;  // names and switches in the order typed
  std::string refused;            // the first word no switch of the table knows, as typed

  // The names, in order.
  std::vector<std::string> names() const;
  // Whether a switch of that letter was given (and not as "/-X").
  bool has(char letter) const;
};

// One word that starts with "/" as a switch of the table (not joined):
// false when the table does not know it.
bool takeSwitch(std::string_view word, const SwitchTable& table, SwitchWord& taken);

// Takes each argument apart with the table. After a refused word the rest
// is not looked at.
TakenWords takeSwitches(std::span<const std::string> arguments, const SwitchTable& table);

// Takes the switch words at the start of `text` apart (each word ends at a
// blank or at the next "/"), up to the first word that is no switch; gives
// the text from there on as it is.
std::string_view takeLeadingSwitches(std::string_view text, const SwitchTable& table, TakenWords& taken);

}  // namespace corvelan::shell
