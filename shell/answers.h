// Questions a command asks before it deletes or copies, answered on
// standard input: a line typed at a terminal, or the next line of a file
// or pipe ("ECHO Y | DEL *.*"). The end of the input is no answer, and a
// command that gets none does nothing.
#pragma once

#include <string>
#include <string_view>

namespace corvelan::shell {

// The next line of standard input without its line end; false at the end
// of the input when nothing was read. Read a byte at a time, so that what
// follows the line stays for the next reader.
bool readAnswerLine(std::string& line);

// Writes `question` (no line end) and reads answers until one begins with
// one of `choices` (letters in either case); gives that choice upper case,
// or 0 at the end of the input. An answer read from no terminal is shown
// after the question, as it would have been typed; each answer ends the
// line. With `oneKey`, on a terminal one key answers, without the line end.
char ask(std::string_view question, std::string_view choices, bool oneKey = false);

// "Y" or "N" for the question: true for Y.
inline bool askYesNo(std::string_view question, bool oneKey = false) { return ask(question, "YN", oneKey) == 'Y'; }

// Writes `prompt`, then takes one key from standard input when it is a
// terminal, without the line end and not shown (the terminal is set so
// before the prompt appears, so a key typed at once is not shown either);
// within `timeoutMs` when that is not negative. The key, or -1 when
// standard input is no terminal, at its end, or when the time ran out.
// Nobody is waited for when the input is no terminal.
int readKey(std::string_view prompt, int timeoutMs = -1);

// One byte of standard input when it is no terminal (a pipe, a file),
// waiting at most `timeoutMs` for it when that is not negative, else as
// long as it takes: the byte, or -1 at the end of the input, when the time
// ran out or on a read error.
int readInputByte(int timeoutMs = -1);

// Whether both standard input and output are terminals: someone reads what
// is shown and can answer, so a command may page its output.
bool interactive();

// The rows of the terminal on standard output (25 when it does not tell).
int terminalRows();

}  // namespace corvelan::shell
