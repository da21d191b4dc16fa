/*
 * Ties a temporary directory to a drive table in which it is C:, and passes file access on to the
 * whole-file helpers.
 */
#include "testsupport/temp_drive.h"

#include <filesystem>

namespace corvelan::testsupport {

// The root serves both as C: and as the start directory.
TempDrive::TempDrive() : drives_(dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=" + root()}, root())) {}

std::string TempDrive::path(std::string_view relative) const { return directory_.path(relative); }

void TempDrive::write(std::string_view relative, std::string_view bytes) const { writeFile(path(relative), bytes); }

std::string TempDrive::read(std::string_view relative) const { return readFile(path(relative)); }

// This follows links, so unlike with pathExists() a dangling link counts as absent.
bool TempDrive::exists(std::string_view relative) const { return std::filesystem::exists(path(relative)); }

void TempDrive::makeDirectory(std::string_view relative) const {
  std::filesystem::create_directories(path(relative));
}

}  // namespace corvelan::testsupport
