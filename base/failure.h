// The failures that stop a run, the one exception type that carries them,
// and the table of their texts.
//
// Every operation that fails throws RunError at the moment it fails. The
// run catches it in one place, runToEnd (sequence/sequence.h), which turns it
// into the failure report (textio/ending.h). The few others that catch it
// never let a failure go unreported: the endings report each failure met
// while closing the channels in turn; the one-pass partner scan keeps a
// failure to raise it again where a pass per partner would meet it; the
// sysop's diagnostics, which only look, drop what they cannot read. Code
// that expects a refusal asks instead of catching: a name is qualified with
// qualifyNameOrRefuse, a host file is opened through the FileSystem.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>

namespace corvelan {

enum class FailureKind : std::uint8_t {
  numbered,     // a row of the failure table
  storage,      // "String space corrupt", "Out of stack space"
  memoryChain,  // "DOS memory-arena error", "Far heap corrupt"
  startup,      // the R-coded start-up failures
};

struct RunFailure {
  FailureKind kind = FailureKind::numbered;
  int number = 0;  // within its kind
};

// Numbered failures raised by this system.
namespace failure {
constexpr int illegalFunctionCall = 5;
constexpr int overflow = 6;
constexpr int outOfMemory = 7;
constexpr int divisionByZero = 11;
constexpr int typeMismatch = 13;
constexpr int outOfStringSpace = 14;
constexpr int deviceTimeout = 24;
constexpr int deviceFault = 25;
constexpr int outOfPaper = 27;
constexpr int badFileNameOrNumber = 52;
constexpr int fileNotFound = 53;
constexpr int badFileMode = 54;
constexpr int fileAlreadyOpen = 55;
constexpr int deviceIoError = 57;
constexpr int diskFull = 61;
constexpr int inputPastEndOfFile = 62;
constexpr int badFileName = 64;
constexpr int tooManyFiles = 67;
constexpr int deviceUnavailable = 68;
constexpr int permissionDenied = 70;
constexpr int diskNotReady = 71;
constexpr int diskMediaError = 72;
constexpr int pathFileAccessError = 75;
constexpr int pathNotFound = 76;
constexpr int unprintableError = 255;
}  // namespace failure

// Storage failures (kind storage).
namespace storageFailure {
constexpr int stringSpaceCorrupt = 1;
constexpr int outOfStackSpace = 2;
}  // namespace storageFailure

// Memory-chain failures (kind memoryChain).
namespace memoryChainFailure {
constexpr int dosMemoryArenaError = 1;
constexpr int farHeapCorrupt = 2;
}  // namespace memoryChainFailure

// Start-up failures (kind startup), by their R-code number.
namespace startupFailure {
constexpr int floatingPointNotLoaded = 6002;
constexpr int dosVersionTooOld = 6004;
}  // namespace startupFailure

class RunError : public std::exception {
 public:
  explicit RunError(RunFailure f) noexcept : failure_(f) {}
  const RunFailure& failure() const noexcept { return failure_; }
  const char* what() const noexcept override;

 private:
  RunFailure failure_;
};

// Throws RunError for the numbered failure `number`.
[[noreturn]] void raiseFailure(int number);
[[noreturn]] void raiseFailure(RunFailure f);

// The text of a failure: the first entry of the table whose kind and number
// match; a numbered failure without an entry is "Unprintable error".
std::string_view failureText(RunFailure f);

}  // namespace corvelan
