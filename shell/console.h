// The interpreter's messages: written to standard output, each ended by
// CR LF; and the outcome of the command line they belong to.
#pragma once

#include <string>
#include <string_view>

#include "dos/commandoutcome.h"

namespace corvelan::shell {

void say(std::string_view text);
// Says the message of a command that refused what it was asked and keeps
// the first such refusal since the last takeOutcome as the failure of the
// line, with its number in the run's failure table; its cause is the
// message, followed by " - " and `name` when a name is given (the name is
// not said).
void refuse(std::string_view text, int failure, std::string_view name = {});
// "Too many parameters - WORD", WORD the first parameter too many as it was
// typed: Illegal function call.
void refuseExtraParameter(std::string_view word);
// Keeps a failure told by another interpreter, unless one is kept already;
// nothing is said.
void adoptOutcome(const dos::CommandOutcome& outcome);
// The outcome since the last call: completed, or the first refusal.
dos::CommandOutcome takeOutcome();
// Bytes to standard output as they are (the echo of a batch line).
void writeOut(std::string_view bytes);
// The count that ends what COPY and its kin say: the number right-aligned
// in 9 characters, a blank and `what` ("        1 file(s) copied").
std::string countLine(std::size_t count, std::string_view what);

namespace message {
inline constexpr std::string_view badCommand = "Bad command or file name";
inline constexpr std::string_view fileNotFound = "File not found";
inline constexpr std::string_view invalidDirectory = "Invalid directory";
inline constexpr std::string_view invalidDrive = "Invalid drive specification";
inline constexpr std::string_view invalidName = "Invalid file name";
inline constexpr std::string_view pathNotFound = "Path not found";
inline constexpr std::string_view accessDenied = "Access denied";
inline constexpr std::string_view parameterMissing = "Required parameter missing";
inline constexpr std::string_view tooManyParameters = "Too many parameters";
inline constexpr std::string_view duplicateName = "Duplicate file name or file not found";
inline constexpr std::string_view ontoItself = "File cannot be copied onto itself";
inline constexpr std::string_view destinationIsSource = "Destination is also a source: nothing copied";
inline constexpr std::string_view diskFull = "Insufficient disk space";
inline constexpr std::string_view cannotCreate = "File creation error";
inline constexpr std::string_view readError = "Read error";
inline constexpr std::string_view batchMissing = "Batch file missing";
inline constexpr std::string_view callsTooDeep = "Batch files called too deeply";
inline constexpr std::string_view outOfMemory = "Out of memory";
inline constexpr std::string_view labelNotFound = "Label not found";
inline constexpr std::string_view outOfEnvironmentSpace = "Out of environment space";
inline constexpr std::string_view syntaxError = "Syntax error";
inline constexpr std::string_view forNested = "FOR cannot be nested";
inline constexpr std::string_view pressAnyKey = "Press any key to continue . . .";
inline constexpr std::string_view pipeFailed = "Intermediate file error during pipe";
inline constexpr std::string_view cannotMakeDirectory = "Unable to create directory";
inline constexpr std::string_view cannotRemoveDirectory = "Invalid path, not directory,\r\nor directory not empty";
inline constexpr std::string_view removingCurrent = "Attempt to remove current directory - ";
inline constexpr std::string_view invalidSwitch = "Invalid switch - ";
inline constexpr std::string_view mustSpecifyOnOrOff = "Must specify ON or OFF";
inline constexpr std::string_view enterNewDate = "Enter new date (mm-dd-yy): ";
inline constexpr std::string_view enterNewTime = "Enter new time: ";
inline constexpr std::string_view invalidDate = "Invalid date";
inline constexpr std::string_view invalidTime = "Invalid time";
inline constexpr std::string_view dateNotSet = "Date not changed: the host's clock is not set from here";
inline constexpr std::string_view timeNotSet = "Time not changed: the host's clock is not set from here";
inline constexpr std::string_view invalidCodePage = "Invalid code page";
inline constexpr std::string_view invalidDevice = "Invalid device";
inline constexpr std::string_view findInvalidSwitch = "FIND: Invalid switch";
inline constexpr std::string_view findBadParameters = "FIND: Parameter format not correct";
inline constexpr std::string_view more = "-- More --";
inline constexpr std::string_view multipleToOne = "Cannot move multiple files to a single file";
inline constexpr std::string_view invalidParameterCount = "Invalid number of parameters";
inline constexpr std::string_view cyclicCopy = "Cannot perform a cyclic copy";
inline constexpr std::string_view readingSource = "Reading source file(s)...";
inline constexpr std::string_view pressToBeginCopying = "Press any key to begin copying file(s)";
inline constexpr std::string_view choiceKeys = "CHOICE: invalid choice switch syntax. Expected form: /C[:]choices";
inline constexpr std::string_view choiceTimeout = "CHOICE: Incorrect timeout syntax.  Expected form Tc,nn or T:c,nn";
inline constexpr std::string_view choiceDefault = "CHOICE: Timeout default not in specified (or default) choices.";
inline constexpr std::string_view choiceInvalidSwitch = "CHOICE: invalid switch - ";
inline constexpr std::string_view allFilesDeleted = "All files in directory will be deleted!";
inline constexpr std::string_view areYouSure = "Are you sure (Y/N)?";
inline constexpr std::string_view echoOn = "ECHO is on";
inline constexpr std::string_view echoOff = "ECHO is off";
}  // namespace message

}  // namespace corvelan::shell
