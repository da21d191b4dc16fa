// The lines of a batch file, read one at a time at an offset, so that a
// batch that appends to itself or is replaced while it runs runs what the
// file holds when each line is read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/filesystem.h"

namespace corvelan::shell {

enum class LineScan { line, more, end };

// Where the line that begins `bytes` ends. Lines end in CR LF, LF or CR; the
// first 0x1A ends the file, and a last line without a line end counts.
// `atEnd`: nothing follows `bytes` in the file. For a line, `line` gets its
// bytes and `consumed` the bytes up to the next line; `more` asks for more
// bytes; `end` is the end of the file.
LineScan scanBatchLine(std::string_view bytes, bool atEnd, std::string& line, std::size_t& consumed);

// Reads the line at `offset` of the file and moves `offset` to the next
// one. 1: a line; 0: the end of the file; negative: the file cannot be
// opened or read (-errno). A line longer than 64 KiB is taken in parts.
int readBatchLine(dos::FileSystem& fs, const std::string& hostPath, std::int64_t& offset, std::string& line);

}  // namespace corvelan::shell
