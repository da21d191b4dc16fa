// The parser of switch words, on the tables of the commands that use it.
#include "shell/switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvelan::shell {
namespace {

constexpr Switch kFlags[] = {{'P'}, {'Y', false, true}};                       // DEL-like, MOVE's /-Y
constexpr Switch kValues[] = {{'W', false, true}, {'O', true, true}, {'D', true}};  // DIR's /O, XCOPY's /D

// A word as the test shows it: "name", "/X", "/-X", "/X=value", "/X:=value".
std::string shown(const SwitchWord& w) {
  if (!w.isSwitch) return w.text;
  return std::string("/") + (w.off ? "-" : "") + w.letter + (w.colon ? ":" : "") +
         (w.value.empty() && !w.colon ? "" : "=" + w.value);
}

TEST(Switches, EachWordByTheTable) {
  struct Case {
    std::vector<std::string> arguments;
    SwitchTable table;
    std::vector<std::string> words;  // as shown()
    std::string refused;
  };
  const Case cases[] = {
      // Flags in either case, names in their places.
      {{"A.TXT", "/p", "B"}, {kFlags}, {"A.TXT", "/P", "B"}, ""},
      {{"/-Y", "X"}, {kFlags}, {"/-Y", "X"}, ""},
      // A flag with more after its letter, an unknown letter, "/-" of a
      // switch that cannot be turned off: refused as typed; what follows
      // is not looked at.
      {{"/PX", "/Q"}, {kFlags}, {}, "/PX"},
      {{"A", "/Q", "/P"}, {kFlags}, {"A"}, "/Q"},
      {{"/-P"}, {kFlags}, {}, "/-P"},
      {{"/-"}, {kFlags}, {}, "/-"},
      // Not joined: "/" alone is a name, and so is a word with a "/" inside.
      {{"/", "A/P"}, {kFlags}, {"/", "A/P"}, ""},
      {{"/P/Y"}, {kFlags}, {}, "/P/Y"},
      // Values, the colon optional and told; "/-O" of a value.
      {{"/OGN", "/o:-d", "/O", "/-O", "/D:12-31-26", "/D1"}, {kValues},
       {"/O=GN", "/O:=-d", "/O", "/-O", "/D:=12-31-26", "/D=1"}, ""},
      // Joined: several switches and a name in one word; "/" alone is refused.
      {{"*.TXT/W/-W", "/O:S/W"}, {kValues, true}, {"*.TXT", "/W", "/-W", "/O:=S", "/W"}, ""},
      {{"A/"}, {kValues, true}, {"A"}, "/"},
      // Unknown words as names (COPY's sources).
      {{"/A", "/X", "/P"}, {kFlags, false, true}, {"/A", "/X", "/P"}, ""},
  };
  for (const Case& c : cases) {
    const TakenWords taken = takeSwitches(c.arguments, c.table);
    std::vector<std::string> words;
    for (const SwitchWord& w : taken.words) words.push_back(shown(w));
    EXPECT_EQ(words, c.words) << c.arguments.front();
    EXPECT_EQ(taken.refused, c.refused) << c.arguments.front();
  }
}

TEST(Switches, NamesAndFlagsOfWhatWasTaken) {
  const TakenWords taken = takeSwitches(std::vector<std::string>{"A", "/-Y", "B", "/P"}, {kFlags});
  EXPECT_EQ(taken.names(), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(taken.has('P'));
  EXPECT_FALSE(taken.has('Y'));  // given as /-Y
}

// The switches at the start of a text, each word ending at a blank or a
// "/"; the rest of the text as it is.
TEST(Switches, LeadingSwitchesOfAText) {
  constexpr Switch kChoice[] = {{'C', true}, {'N', true}, {'T', true}};
  struct Case {
    std::string text;
    std::vector<std::string> words;
    std::string rest;
    std::string refused;
  };
  const Case cases[] = {
      {"/C:YN/N  Go on?  ", {"/C:=YN", "/N"}, "Go on?  ", ""},
      {"  /t:n,5 /C", {"/T:=n,5", "/C"}, "", ""},
      {"text /N", {}, "text /N", ""},
      {"/X rest", {}, "/X rest", "/X"},
      {"/ X", {}, "/ X", "/"},
      {"/", {}, "/", ""},
  };
  for (const Case& c : cases) {
    TakenWords taken;
    EXPECT_EQ(takeLeadingSwitches(c.text, {kChoice}, taken), c.rest) << c.text;
    std::vector<std::string> words;
    for (const SwitchWord& w : taken.words) words.push_back(shown(w));
    EXPECT_EQ(words, c.words) << c.text;
    EXPECT_EQ(taken.refused, c.refused) << c.text;
  }
}

}  // namespace
}  // namespace corvelan::shell
