/*
 * Turns the command line into an Options value and chooses the report period from it. parseOptions
 * finds each option in a table, which says whether a value follows, and hands it under its long
 * name to applyOption for checking and storing. Parsing stops at the first error, whose text is
 * returned beside the options read so far. periodOf comes later and fills in whichever days were
 * not given.
 */
#include "logreport/options.h"

namespace corvelan::logreport {

// Kept in step with kOptions by hand; the exit statuses are those main returns.
const char* const kUsage =
    "Usage: corvelan-logreport [OPTION]... LOG...\n"
    "Writes LOG.T, the forwarding log report of the station for a period, from\n"
    "the BBS's weekly system logs (fbblogYY.WW).\n"
    "\n"
    "LOG is a log file, a directory (all its fbblogYY.WW files), or a name\n"
    "pattern such as FBBLOG*.* matched in any case.\n"
    "\n"
    "  -f, --first YYYY-MM-DD   first day of the period\n"
    "  -l, --last YYYY-MM-DD    last day of the period\n"
    "                           (default: the previous calendar month; with\n"
    "                           only one of them, that day's month)\n"
    "  -c, --callsign CALL      station callsign (default: from fbb.conf)\n"
    "      --config PATH        the BBS's configuration file (default: $FBBCONF,\n"
    "                           else /etc/ax25/fbb/fbb.conf)\n"
    "  -o, --output FILE        write to FILE instead of standard output\n"
  "      --report-number FILE once the report is written, end the last line of\n"
  "                           FILE (STATUS.BAT) with the period's month, 01-12\n"
  "      --report-suffix FILE once the report is written, make the last line of\n"
  "                           FILE (STATUS.2SA) the period's two-digit year\n"
  "                           (both lines must hold two digits there already)\n"
    "  -h, --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "Per partner: messages and bytes sent and received as the BBS logged them,\n"
    "and the rate in bytes per second of connected time.\n"
    "Exit status: 0 done, 1 no log file, or one could not be read, or the report\n"
    "could not be written, or a report number or suffix could not be set, 2 bad\n"
    "usage.\n";

namespace {

// shortName is null for an option that has only a long form.
struct OptionSpec {
  const char* shortName;
  const char* longName;
  bool takesValue;
};

constexpr OptionSpec kOptions[] = {
    {"-f", "--first", true},    {"-l", "--last", true},  {"-c", "--callsign", true},
    {nullptr, "--config", true}, {"-o", "--output", true}, {"-h", "--help", false},
    {nullptr, "--version", false}, {nullptr, "--report-number", true}, {nullptr, "--report-suffix", true},
};

// The name is the long one from the table, so "-f" arrives as "--first". A table entry without a
// branch here would be accepted and do nothing.
bool applyOption(const std::string& longName, const std::string& value, Options& o, std::string& error) {
  if (longName == "--help") {
    o.help = true;
  } else if (longName == "--version") {
    o.version = true;
  } else if (longName == "--first" || longName == "--last") {
    const std::optional<Date> d = parseDate(value);
    if (!d) {
      error = longName + ": not a day of the form YYYY-MM-DD: '" + value + "'";
      return false;
    }
    (longName == "--first" ? o.first : o.last) = d;
  } else if (longName == "--callsign") {
    // Eight characters is also where the report heading cuts the station.
    if (value.empty() || value.size() > 8 || value.find_first_of(" \t") != std::string::npos) {
      error = "--callsign: a callsign of 1 to 8 characters without blanks, not '" + value + "'";
      return false;
    }
    o.callsign = value;
  } else if (longName == "--config") {
    o.configPath = value;
  } else if (longName == "--output") {
    o.outputPath = value;
  } else if (longName == "--report-number" || longName == "--report-suffix") {
    // main takes an empty path to mean that the option was not given, so "--report-number=" has to
    // be refused here.
    if (value.empty()) {
      error = longName + " needs a file";
      return false;
    }
    (longName == "--report-number" ? o.numberFile : o.suffixFile) = value;
  }
  return true;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // A lone "-" is too short for an option and counts as an input, as does everything after "--".
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      o.inputs.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    // Only long options are split, and at the first "=": "--output=a=b" gives the value "a=b". For
    // the others equals stays npos and the name is the whole argument, so "-o=x" is unknown.
    const std::size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
    const std::string name = a.substr(0, equals);
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : kOptions) {
      // The null check must come first, since a std::string cannot be compared with a null
      // pointer.
      if (name == s.longName || (s.shortName != nullptr && name == s.shortName)) spec = &s;
    }
    if (spec == nullptr) {
      parsed.error = "unknown option '" + a + "'";
      return parsed;
    }
    std::string value;
    // Tests for the "=" and not for an empty value, so that "--output=" passes an empty value and
    // does not swallow the next argument.
    if (equals != std::string::npos) {
      if (!spec->takesValue) {
        parsed.error = std::string(spec->longName) + " takes no value";
        return parsed;
      }
      value = a.substr(equals + 1);
    } else if (spec->takesValue) {
      if (i + 1 >= arguments.size()) {
        parsed.error = std::string(spec->longName) + " needs a value";
        return parsed;
      }
      // The next argument is taken whatever it looks like, even with a leading "-", and the index
      // moves past it.
      value = arguments[++i];
    }
    if (!applyOption(spec->longName, value, o, parsed.error)) return parsed;
  }
  // Help and version need no log, so the checks below must not turn them into errors.
  if (o.help || o.version) return parsed;
  // Only a period with both days given can be reversed; the same day twice is a period of one day.
  if (o.first && o.last && *o.last < *o.first) {
    parsed.error = "the last day " + dateText(*o.last) + " is before the first day " + dateText(*o.first);
  } else if (o.inputs.empty()) {
    parsed.error = "no log file, directory or pattern given";
  }
  return parsed;
}

// With only --first 2026-11-10 the period is 10 to 30 November, with only --last 2026-11-10 it is
// 1 to 10 November. today matters only when neither is given.
Period periodOf(const Options& options, const Date& today) {
  if (options.first && options.last) return Period{*options.first, *options.last};
  if (options.first) return Period{*options.first, lastDayOfMonth(*options.first)};
  if (options.last) return Period{firstDayOfMonth(*options.last), *options.last};
  return previousMonth(today);
}

}  // namespace corvelan::logreport
