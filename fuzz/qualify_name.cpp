// Fuzzes name qualification: any bytes as a DOS name, with drives C: (its
// current directory FBB\STATS) and D: mapped. A qualified name has at most
// 129 characters and is qualified again to itself; no component is "." or
// "..", every component is an 8.3 name in upper case, and a wildcard in it
// is flagged. The host name a new file of a component gets stays inside its
// directory. Only "Bad file name" and "Device unavailable" may come out.
// The same bytes as a drive state reported by the interpreter leave every
// drive's directory a qualified directory.
#include "dos/drives.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "fuzz/harness.h"

using namespace corvelan;

namespace {

dos::Drives fixedDrives() {
  dos::Drives drives = dos::Drives::fromEnvironment(
      {"CORVELAN_DRIVE_C=/nonexistent/corvelan/C", "CORVELAN_DRIVE_D=/nonexistent/corvelan/D"}, "/");
  drives.setCurrentDirectory('C', "FBB\\STATS");
  return drives;
}

bool isLower(char c) { return c >= 'a' && c <= 'z'; }

// An 8.3 component as qualification shapes it.
void checkComponent(const std::string& c) {
  FUZZ_CHECK(c != "." && c != "..");
  if (c.empty()) return;  // "C:\A\\B" or a name ending in a separator
  const std::size_t dot = c.find('.');
  FUZZ_CHECK(c[0] != '.' || c.size() == 1);
  FUZZ_CHECK((dot == std::string::npos ? c.size() : dot) <= 8);
  if (dot != std::string::npos) {
    FUZZ_CHECK(c.find('.', dot + 1) == std::string::npos);
    FUZZ_CHECK(c.size() - dot - 1 <= 3);
  }
  for (char ch : c) {
    FUZZ_CHECK(!isLower(ch) && !dos::isNameSeparator(ch));
    FUZZ_CHECK(ch == '.' || !dos::isBadNameCharacter(ch));
  }
  // The host name a new entry gets is one entry of its directory, and is
  // seen again under the DOS name it was made for.
  const std::string dosName = dos::componentDosName(c);
  if (dosName.empty() || c.find_first_of("*?") != std::string::npos) return;
  const std::string host = dos::newHostName(c);
  FUZZ_CHECK(!host.empty() && host != "." && host != "..");
  FUZZ_CHECK(host.find('/') == std::string::npos && host.find('\0') == std::string::npos);
  FUZZ_CHECK(dos::dosNameOfHostEntry(host) == dosName);
}

void checkQualification(std::string_view name, const dos::Drives& drives) {
  dos::QualifiedName q;
  try {
    q = dos::qualifyName(name, drives);
  } catch (const RunError& e) {
    const int n = e.failure().number;
    FUZZ_CHECK(n == failure::badFileName || n == failure::deviceUnavailable);
    return;
  }
  FUZZ_CHECK(q.text.size() >= 3 && q.text.size() <= 129);
  FUZZ_CHECK(q.text[0] == q.drive && q.text[1] == ':' && dos::isNameSeparator(q.text[2]));
  FUZZ_CHECK(drives.isMapped(q.drive));
  // A wildcard never reaches a name unflagged (a wildcard in a component
  // that ".." takes away still flags the name).
  FUZZ_CHECK(q.hasWildcard || q.text.find_first_of("*?") == std::string::npos);
  for (const std::string& c : q.components()) checkComponent(c);
  const dos::QualifiedName again = dos::qualifyName(q.text, drives);
  FUZZ_CHECK(again.text == q.text);
}

void checkReportedState(std::string_view state) {
  dos::Drives drives = fixedDrives();
  drives.applyStateText(state);
  for (char d : {'C', 'D'}) {
    const std::string& directory = drives.currentDirectory(d);
    if (directory.empty()) continue;
    const std::string full = std::string(1, d) + ":\\" + directory;
    const dos::QualifiedName q = dos::qualifyName(full, drives);
    FUZZ_CHECK(q.text == full && !q.hasWildcard);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const dos::Drives drives = fixedDrives();
  const std::string_view bytes = fuzz::bytesOf(data, size);
  checkQualification(bytes, drives);
  checkReportedState(bytes);
  return 0;
}
