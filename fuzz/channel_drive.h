// The channel harnesses: any bytes as a file on a scratch C: drive, read on
// a channel to the end of its data, every read compared with the plain
// reader of reference_reader.h.
#pragma once

#include <cstdint>
#include <string_view>

namespace corvelan::fuzz {

// Reads `file` to its end; bit i % 64 of `fieldReads` makes read i a
// readField, else it is a readLine (with `nextLines`, a nextLine, which
// tests for the end itself). Checked on the way: the end-of-file test and
// every read agree with the plain reader; a text holds at most 32766 bytes
// and no 0x1A (the first one ends the data), a line no 0x00; the reading
// ends, with "Input past end of file" (a line read only at the end of the
// data; nextLine's end instead) or "Illegal function call", and no other
// failure.
void readToTheEnd(std::string_view file, std::uint64_t fieldReads, bool nextLines = false);

}  // namespace corvelan::fuzz
