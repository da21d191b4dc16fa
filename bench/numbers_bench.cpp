// Number texts over random reals, beside the C library's conversions of
// the same inputs.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "numbers/fixedfield.h"
#include "numbers/freeformat.h"
#include "numbers/numparse.h"

namespace {

using corvelan::freeFormatText;
using corvelan::parseNumericPrefix;

// Reals of every magnitude (random bit patterns), and the figures of a
// report: whole counts and rates with two decimals.
std::vector<double> anyReals() {
  // The fixed seed gives the same inputs on every run, so timings can be compared between runs.
  std::mt19937_64 random(42);
  std::vector<double> out;
  while (out.size() < 4096) {
    const double x = std::bit_cast<double>(random());
    // Bit patterns that stand for an infinity or a NaN are dropped. The loop goes on until there
    // are exactly 4096 values, the count the index masks below rely on.
    if (std::isfinite(x)) out.push_back(x);
  }
  return out;
}

std::vector<double> figures() {
  std::mt19937_64 random(43);
  std::vector<double> out;
  for (int i = 0; i < 4096; ++i) {
    // Even places get whole numbers up to 9,999,999, odd places the same range divided by 100:
    // 1234567 becomes 12345.67.
    out.push_back(i % 2 == 0 ? static_cast<double>(random() % 10000000) : static_cast<double>(random() % 10000000) / 100);
  }
  return out;
}

std::vector<std::string> freeFormatTexts(const std::vector<double>& values) {
  std::vector<std::string> out;
  for (double x : values) {
    // x is a copy, so the caller's list keeps its value. Halving instead of skipping keeps one
    // text for each value.
    if (std::fabs(x) > 1.797693134862315e308) x /= 2;  // its text would overflow
    out.emplace_back(freeFormatText(x).view());
  }
  return out;
}

// The same texts with "E" for the C library.
std::vector<std::string> withE(std::vector<std::string> texts) {
  for (auto& t : texts) {
    for (char& c : t) {
      // strtod knows no D exponent: given 1.5D+10 it would stop at the D, return 1.5 and be timed
      // for less work.
      if (c == 'D') c = 'E';
    }
  }
  return texts;
}

void BM_FreeFormat(benchmark::State& state, const std::vector<double>& values) {
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index after 4095, which works because 4096 is a power of two; a list of
    // another length would be read past its end or only in part.
    benchmark::DoNotOptimize(freeFormatText(values[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Snprintf15g(benchmark::State& state, const std::vector<double>& values) {
  std::size_t i = 0;
  // The longest text has a sign, 15 digits, a point and an exponent such as e-308, 22 characters
  // before the closing zero.
  char buffer[32];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.15g", values[i++ & 4095]));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ParseNumericPrefix(benchmark::State& state, const std::vector<double>& values) {
  // The texts are made before the loop, so only the parsing is timed.
  const std::vector<std::string> texts = freeFormatTexts(values);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parseNumericPrefix(texts[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Strtod(benchmark::State& state, const std::vector<double>& values) {
  const std::vector<std::string> texts = withE(freeFormatTexts(values));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strtod(texts[i++ & 4095].c_str(), nullptr));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FixedField(benchmark::State& state, const std::vector<double>& values) {
  // Parsed once outside the loop. The picture is nine columns wide with two decimals, the same
  // shape as the %9.2f it is compared with.
  const corvelan::FieldFormat format = corvelan::parseFieldFormat("######.##");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(corvelan::fixedFieldText(values[i++ & 4095], format));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Snprintf2f(benchmark::State& state, const std::vector<double>& values) {
  std::size_t i = 0;
  // The width in %9.2f is only a minimum: the largest double has 309 digits before the point, so
  // with sign, point, decimals and closing zero it needs 314 bytes.
  char buffer[400];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%9.2f", values[i++ & 4095]));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// Built once at start-up and shared, so both sides of each comparison convert the same numbers.
const std::vector<double> kAny = anyReals();
const std::vector<double> kFigures = figures();

BENCHMARK_CAPTURE(BM_FreeFormat, any, kAny);
BENCHMARK_CAPTURE(BM_Snprintf15g, any, kAny);
BENCHMARK_CAPTURE(BM_FreeFormat, figures, kFigures);
BENCHMARK_CAPTURE(BM_Snprintf15g, figures, kFigures);
BENCHMARK_CAPTURE(BM_ParseNumericPrefix, any, kAny);
BENCHMARK_CAPTURE(BM_Strtod, any, kAny);
BENCHMARK_CAPTURE(BM_ParseNumericPrefix, figures, kFigures);
BENCHMARK_CAPTURE(BM_Strtod, figures, kFigures);
// About half of these values are too large for six digits before the point, so this pair also
// times numbers that do not fit the field.
BENCHMARK_CAPTURE(BM_FixedField, any, kAny);
BENCHMARK_CAPTURE(BM_Snprintf2f, any, kAny);
BENCHMARK_CAPTURE(BM_FixedField, figures, kFigures);
BENCHMARK_CAPTURE(BM_Snprintf2f, figures, kFigures);

}  // namespace

BENCHMARK_MAIN();
