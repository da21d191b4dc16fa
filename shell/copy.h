// COPY: a file to a file, files into a directory each under its own name,
// several files joined into one ("+" or a wildcard onto one file), and
// COPY NAME+,, that gives files the time of now. Each file it makes is
// written by the file writer (dos/filewriter.h), as are those of XCOPY and
// of MOVE across file systems.
#pragma once

#include <string>
#include <vector>

#include "dos/hostnames.h"
#include "shell/commandcontext.h"

namespace corvelan::shell {

void copyFiles(CommandContext& context, const CommandLine& command);

// The bytes of `sources`, one after another, become the file `target`:
// an ASCII source ends at its first 0x1A, an ASCII target gets one 0x1A
// at its end. Nothing is copied when the target is one of the sources,
// but for the first of several (COPY A+B A appends B to A). `targetName`
// names the target in a refusal. True when the target was made.
bool copyInto(CommandContext& context, const std::vector<dos::FoundFile>& sources,
              const std::vector<bool>& asciiSources, const dos::HostName& target, const std::string& targetName,
              bool asciiTarget);

}  // namespace corvelan::shell
