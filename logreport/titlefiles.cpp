#include "logreport/titlefiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace corvelan::logreport {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// The path as given when it exists, else the entry of its directory whose
// name is the same but for case.
std::string findInAnyCase(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return path;
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = ::opendir(directory.c_str());
  if (d == nullptr) return path;
  std::string found = path;
  while (const dirent* e = ::readdir(d)) {
    if (sameName(e->d_name, name)) {
      found = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string errorText(int error) { return std::strerror(error); }

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

}  // namespace

std::string titlePartOf(TitlePart part, const Period& period) {
  const int value = part == TitlePart::number ? period.last.month : period.last.year % 100;
  char text[3];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string withTitlePart(std::string_view text, TitlePart part, std::string_view value, std::string& error) {
  if (text.find('\x1A') != std::string_view::npos) {
    error = "it holds an end-of-file byte (0x1A), after which the run reads nothing";
    return {};
  }
  // The last line: what follows the line end before the file's own last line end.
  std::size_t end = text.size();
  if (end > 0 && text[end - 1] == '\n') --end;
  if (end > 0 && text[end - 1] == '\r') --end;
  std::size_t start = end;
  while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') --start;
  const std::string_view last = text.substr(start, end - start);
  const bool twoDigits = last.size() >= 2 && isDigit(last[last.size() - 2]) && isDigit(last.back());
  if (part == TitlePart::number && !twoDigits) {
    error = "its last line \"" + std::string(last) + "\" does not end in a two-digit report number";
    return {};
  }
  if (part == TitlePart::suffix && !(twoDigits && last.size() == 2)) {
    error = "its last line \"" + std::string(last) + "\" is not a two-digit report suffix";
    return {};
  }
  std::string out(text);
  out.replace(end - 2, 2, value);
  return out;
}

bool writeTitlePart(const std::string& given, TitlePart part, const std::string& value, bool& changed,
                    std::string& error) {
  changed = false;
  const std::string path = findInAnyCase(given);
  const auto fail = [&](const std::string& why) {
    error = path + ": " + why;
    return false;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return fail(errno == ELOOP ? "a symbolic link, not rewritten (name the file it leads to)" : errorText(errno));
  }
  struct stat st;
  std::string text;
  bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (read && st.st_size > (1 << 24)) read = false;
  char buffer[65536];
  for (ssize_t got; read && (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read = false;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  const int readError = errno;
  ::close(fd);
  if (!read) return fail(S_ISREG(st.st_mode) ? errorText(readError) : "not a regular file (or over 16 MiB)");
  std::string why;
  const std::string updated = withTitlePart(text, part, value, why);
  if (updated.empty()) return fail(why);
  if (updated == text) return true;

  // Beside it under a name no DOS name reaches, with its owner and mode.
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string temporary = directory + "/.corvelan-title.XXXXXX";
  const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (out < 0) return fail("no file can be made beside it: " + errorText(errno));
  const bool written = (::fchown(out, st.st_uid, st.st_gid) == 0 || (::geteuid() != 0 && st.st_uid == ::geteuid())) &&
                       ::fchmod(out, st.st_mode & 07777) == 0 && writeAll(out, updated) && ::fsync(out) == 0;
  const int writeError = errno;
  if (::close(out) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int e = written ? errno : writeError;
    ::unlink(temporary.c_str());
    return fail("not rewritten: " + errorText(e));
  }
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  changed = true;
  return true;
}

}  // namespace corvelan::logreport
