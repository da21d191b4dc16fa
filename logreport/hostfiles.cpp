#include "logreport/hostfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace corvelan::logreport {

namespace fs = std::filesystem;

PathKind kindOf(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(fs::path(path), ec);
  if (fs::is_directory(status)) return PathKind::directory;
  return fs::exists(status) ? PathKind::other : PathKind::missing;
}

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

std::string directoryOf(const std::string& path) {
  const fs::path p(path);
  return (p.has_parent_path() ? p.parent_path() : fs::path(".")).string();
}

std::string canonicalPath(const std::string& path) {
  std::error_code ec;
  std::string canonical = fs::weakly_canonical(path, ec).string();
  return ec ? path : canonical;
}

bool regularFilesIn(const std::string& directory, const std::function<bool(const std::string&)>& wants,
                    std::vector<DirectoryFile>& files, std::string& error) {
  std::error_code ec;
  fs::directory_iterator it(fs::path(directory), ec);
  if (ec) {
    error = directory + ": " + ec.message();
    return false;
  }
  for (const fs::directory_entry& entry : it) {
    std::string name = entry.path().filename().string();
    if (!wants(name) || !entry.is_regular_file(ec)) continue;
    files.push_back(DirectoryFile{std::move(name), entry.path().string()});
  }
  return true;
}

InputFile::InputFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb"), &std::fclose) {
  if (file_ == nullptr) openError_ = errno;
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
  return file_ == nullptr ? 0 : std::fread(buffer, 1, size, file_.get());
}

bool InputFile::failed() const { return file_ != nullptr && std::ferror(file_.get()) != 0; }

bool readWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

namespace {

std::FILE* openOutput(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* out = ::fdopen(fd, "wb");
  if (out == nullptr) ::close(fd);
  return out;
}

}  // namespace

bool writeReport(const std::string& path, const std::string& text, std::string& error) {
  std::FILE* out = path.empty() ? stdout : openOutput(path);
  if (out == nullptr) {
    error = path + ": " + (errno == ELOOP ? std::string("a symbolic link, not written through") : std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const bool closed = (path.empty() ? std::fflush(out) : std::fclose(out)) == 0;
  if (!written || !closed) {
    error = (path.empty() ? std::string("standard output") : path) + ": cannot write: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace corvelan::logreport
