/*
 * Splits command words into names and switches by a table of letters. takeSwitch judges one piece;
 * takeSwitches feeds it from whole arguments, cut at each "/" if the table is joined, and
 * takeLeadingSwitches from the front of a raw text. Both stop at the first refusal and keep what
 * was taken before it.
 */
#include "shell/switches.h"

#include "base/text.h"

namespace corvelan::shell {

namespace {

const Switch* findSwitch(const SwitchTable& table, char letter) {
  for (const Switch& s : table.switches) {
    if (s.letter == letter) return &s;
  }
  return nullptr;
}

}  // namespace

// The piece must hold at least its first character, which is skipped unchecked. On false the word
// is left partly filled, so callers drop or clear it.
bool takeSwitch(std::string_view piece, const SwitchTable& table, SwitchWord& word) {
  word = {};
  word.isSwitch = true;
  word.text = std::string(piece);
  std::string_view rest = piece.substr(1);
  if (!rest.empty() && rest.front() == '-') {
    word.off = true;
    rest.remove_prefix(1);
  }
  if (rest.empty()) return false;
  word.letter = upperCase(rest.front());
  rest.remove_prefix(1);
  const Switch* known = findSwitch(table, word.letter);
  if (known == nullptr || (word.off && !known->negatable)) return false;
  // A flag must end at its letter: "/PX" is no switch even when P is known.
  if (!known->takesValue) return rest.empty();
  if (!rest.empty() && rest.front() == ':') {
    word.colon = true;
    rest.remove_prefix(1);
  }
  // "/O:-D" gives the value "-D" with colon set, "/OGN" gives "GN" without; "/O" gives an empty
  // one and still succeeds.
  word.value = std::string(rest);
  return true;
}

namespace {

// Adds the pieces of one word; false, with `taken.refused` set, at a
// switch the table does not know.
bool takeWord(std::string_view text, const SwitchTable& table, TakenWords& taken) {
  while (!text.empty()) {
    std::size_t end = text.size();
    if (table.joined) {
      // Searching from 1 passes over the piece's own "/" and makes each piece at least one
      // character, so the loop ends: "*.TXT/W" gives "*.TXT" and "/W".
      end = text.find('/', 1);
      if (end == std::string_view::npos) end = text.size();
    }
    const std::string_view piece = text.substr(0, end);
    text.remove_prefix(end);
    SwitchWord word;
    if (piece.size() >= 2 && piece.front() == '/') {
      if (!takeSwitch(piece, table, word)) {
        if (!table.unknownIsName) {
          taken.refused = std::string(piece);
          return false;
        }
        word = {};
        word.text = std::string(piece);
      }
    } else if (piece.front() == '/' && table.joined && !table.unknownIsName) {
      taken.refused = std::string(piece);  // a "/" alone
      return false;
    } else {
      word.text = std::string(piece);
    }
    taken.words.push_back(std::move(word));
  }
  return true;
}

}  // namespace

std::vector<std::string> TakenWords::names() const {
  std::vector<std::string> out;
  for (const SwitchWord& w : words) {
    if (!w.isSwitch) out.push_back(w.text);
  }
  return out;
}

// One plain use is enough: "/Y" counts even when "/-Y" comes after it.
bool TakenWords::has(char letter) const {
  for (const SwitchWord& w : words) {
    if (w.isSwitch && w.letter == letter && !w.off) return true;
  }
  return false;
}

TakenWords takeSwitches(std::span<const std::string> arguments, const SwitchTable& table) {
  TakenWords taken;
  for (const std::string& a : arguments) {
    if (!takeWord(a, table, taken)) break;
  }
  return taken;
}

std::string_view takeLeadingSwitches(std::string_view text, const SwitchTable& table, TakenWords& taken) {
  for (;;) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    // A lone "/" at the end is plain text, while "/ X" goes on and is refused as "/".
    if (text.size() < 2 || text.front() != '/') return text;
    std::size_t end = 1;
    while (end < text.size() && !isBlank(text[end]) && text[end] != '/') ++end;
    SwitchWord word;
    if (!takeSwitch(text.substr(0, end), table, word)) {
      taken.refused = std::string(text.substr(0, end));
      return text;
    }
    taken.words.push_back(std::move(word));
    text.remove_prefix(end);
  }
}

}  // namespace corvelan::shell
