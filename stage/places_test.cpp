// The table of failure places in doc/failures.md is the list of places the
// stages use, row for row.
#include "stage/places.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace corvelan {
namespace {

std::string hex4(std::uint16_t n) {
  char text[5];
  std::snprintf(text, sizeof text, "%04X", n);
  return text;
}

// The row of an entry as the page writes it; a range of command lines
// shows its step as "000n".
std::string pageRow(const PlaceEntry& e) {
  if (e.lastStep == 0) return "| " + hex4(e.place.high) + ":" + hex4(e.place.low) + " | " + std::string(e.where) + " |";
  return "| " + hex4(e.place.high) + ":000n | " + std::string(e.where) + " (" + std::to_string(e.place.low) + " to " +
         std::to_string(e.lastStep) + ") |";
}

// The rows of the table after the heading "| Address | Where |".
std::vector<std::string> pageRows() {
  std::ifstream in(CORVELAN_FAILURES_PAGE);
  std::vector<std::string> rows;
  bool inTable = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "| Address | Where |") {
      inTable = true;
    } else if (inTable && line.rfind("| ---", 0) != 0) {
      if (line.rfind("| ", 0) != 0) break;
      rows.push_back(line);
    }
  }
  return rows;
}

TEST(Places, TheFailuresPageTableIsTheListOfPlaces) {
  ASSERT_TRUE(std::ifstream(CORVELAN_FAILURES_PAGE)) << CORVELAN_FAILURES_PAGE;
  std::vector<std::string> expected;
  for (const PlaceEntry& e : kPlaces) expected.push_back(pageRow(e));
  EXPECT_EQ(pageRows(), expected);
}

TEST(Places, EveryPlaceIsShownOnce) {
  for (std::size_t i = 0; i < std::size(kPlaces); ++i) {
    for (std::size_t j = i + 1; j < std::size(kPlaces); ++j) {
      const FailurePlace a = kPlaces[i].place, b = kPlaces[j].place;
      EXPECT_FALSE(a.high == b.high && a.low == b.low) << kPlaces[i].where << " / " << kPlaces[j].where;
    }
  }
}

}  // namespace
}  // namespace corvelan
