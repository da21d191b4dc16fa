/*
 * Puts input files on the host's disk for the harnesses and tells table failures from others. When
 * a directory or file cannot be made, the process aborts instead of going on without its input.
 */
#include "fuzz/harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace corvelan::fuzz {

ScratchDirectory::ScratchDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/corvelan-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) brokenInvariant(__FILE__, __LINE__, "a scratch directory can be made");
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // With an error code, a failed removal is not thrown out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void writeWholeFile(const std::string& hostPath, std::string_view bytes) {
  const int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) brokenInvariant(__FILE__, __LINE__, "an input file can be written");
  // One write may take fewer bytes than asked, so the loop continues with what is left.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) brokenInvariant(__FILE__, __LINE__, "an input file can be written");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

bool isTableFailure(const RunFailure& f) {
  // A number outside the table is recognised by its text, which equals that of unprintableError.
  return f.kind == FailureKind::numbered && f.number != failure::unprintableError &&
         failureText(f) != failureText(RunFailure{FailureKind::numbered, failure::unprintableError});
}

}  // namespace corvelan::fuzz
