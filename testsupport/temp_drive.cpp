#include "testsupport/temp_drive.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace corvelan::testsupport {

namespace {

std::string makeTempDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/corvelan-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

TempDrive::TempDrive()
    : root_(makeTempDirectory()), drives_(dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=" + root_}, root_)) {}

TempDrive::~TempDrive() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string TempDrive::path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

void TempDrive::write(std::string_view relative, std::string_view bytes) const {
  std::ofstream out(path(relative), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path(relative));
}

std::string TempDrive::read(std::string_view relative) const {
  std::ifstream in(path(relative), std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDrive::exists(std::string_view relative) const { return std::filesystem::exists(path(relative)); }

void TempDrive::makeDirectory(std::string_view relative) const {
  std::filesystem::create_directories(path(relative));
}

}  // namespace corvelan::testsupport
