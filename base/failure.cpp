/*
 * Turns a failure's kind and number into an exception and into its text. Both raiseFailure forms
 * throw RunError, and its what() and any direct caller get their words from failureText, which
 * searches a single table. The texts are string literals, so the views handed out stay valid for
 * the whole run.
 */
#include "base/failure.h"

namespace corvelan {

namespace {

// The number has meaning only together with the kind: 1 is "String space corrupt" for storage and
// "DOS memory-arena error" for memoryChain.
struct FailureEntry {
  FailureKind kind;
  int number;
  std::string_view text;
};

// One list for every text a failing run can show; looked up in order.
constexpr FailureEntry kFailureTable[] = {
    {FailureKind::numbered, failure::illegalFunctionCall, "Illegal function call"},
    {FailureKind::numbered, failure::overflow, "Overflow"},
    {FailureKind::numbered, failure::outOfMemory, "Out of memory"},
    {FailureKind::numbered, failure::divisionByZero, "Division by zero"},
    {FailureKind::numbered, failure::typeMismatch, "Type mismatch"},
    {FailureKind::numbered, failure::outOfStringSpace, "Out of string space"},
    {FailureKind::numbered, failure::deviceTimeout, "Device timeout"},
    {FailureKind::numbered, failure::deviceFault, "Device fault"},
    {FailureKind::numbered, failure::outOfPaper, "Out of paper"},
    {FailureKind::numbered, failure::badFileNameOrNumber, "Bad file name or number"},
    {FailureKind::numbered, failure::fileNotFound, "File not found"},
    {FailureKind::numbered, failure::badFileMode, "Bad file mode"},
    {FailureKind::numbered, failure::fileAlreadyOpen, "File already open"},
    {FailureKind::numbered, failure::deviceIoError, "Device I/O error"},
    {FailureKind::numbered, failure::diskFull, "Disk full"},
    {FailureKind::numbered, failure::inputPastEndOfFile, "Input past end of file"},
    {FailureKind::numbered, failure::badFileName, "Bad file name"},
    {FailureKind::numbered, failure::tooManyFiles, "Too many files"},
    {FailureKind::numbered, failure::deviceUnavailable, "Device unavailable"},
    {FailureKind::numbered, failure::permissionDenied, "Permission denied"},
    {FailureKind::numbered, failure::diskNotReady, "Disk not ready"},
    {FailureKind::numbered, failure::diskMediaError, "Disk-media error"},
    {FailureKind::numbered, failure::pathFileAccessError, "Path/File access error"},
    {FailureKind::numbered, failure::pathNotFound, "Path not found"},
    {FailureKind::numbered, failure::unprintableError, "Unprintable error"},
    {FailureKind::storage, storageFailure::stringSpaceCorrupt, "String space corrupt"},
    {FailureKind::storage, storageFailure::outOfStackSpace, "Out of stack space"},
    {FailureKind::memoryChain, memoryChainFailure::dosMemoryArenaError, "DOS memory-arena error"},
    {FailureKind::memoryChain, memoryChainFailure::farHeapCorrupt, "Far heap corrupt"},
    {FailureKind::startup, startupFailure::floatingPointNotLoaded, "floating point not loaded"},
    {FailureKind::startup, startupFailure::dosVersionTooOld, "DOS 2.10 or later required"},
};

}  // namespace

// Returning data() as a C string works because each text, the fallback included, is a whole
// literal ending in a null byte. A text built as part of a longer string would break this.
const char* RunError::what() const noexcept { return failureText(failure_).data(); }

// For numbers of the numbered kind only; a failure of another kind has to go through the overload
// that takes a RunFailure.
void raiseFailure(int number) { throw RunError(RunFailure{FailureKind::numbered, number}); }

void raiseFailure(RunFailure f) { throw RunError(f); }

std::string_view failureText(RunFailure f) {
  for (const FailureEntry& e : kFailureTable) {
    if (e.kind == f.kind && e.number == f.number) return e.text;
  }
  // Reached by an unlisted number of whatever kind: storage with number 5 ends here, although
  // numbered 5 has a row.
  return "Unprintable error";
}

}  // namespace corvelan
