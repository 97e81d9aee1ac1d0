// Reading the reference files: their lines and their hex doubles.
#ifndef OCFEM_TESTS_HEX_HPP
#define OCFEM_TESTS_HEX_HPP

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

// The non-comment lines of a reference file in tests/data (OCFEM_DATA_DIR).
inline std::vector<std::string> data_lines(const char* name) {
  std::ifstream in(std::string(OCFEM_DATA_DIR) + "/" + name);
  EXPECT_TRUE(in.good()) << "cannot read " << name;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

// The zero tables of make_jacobi_zeros.py: lines "alfa beta n i zero" (i from 1, the zero in
// decimal to 60 digits), grouped by alfa, beta and n as the table writes them.
struct TableZero {
  int i;
  long double value;
};
using ZeroKey = std::tuple<std::string, std::string, int>;
using ZeroTable = std::map<ZeroKey, std::vector<TableZero>>;

inline ZeroTable zero_table(const char* name) {
  ZeroTable table;
  for (const std::string& line : data_lines(name)) {
    std::istringstream fields(line);
    std::string a, b, zero;
    int n = 0, i = 0;
    fields >> a >> b >> n >> i >> zero;
    table[{a, b, n}].push_back({i, std::stold(zero)});
  }
  return table;
}

// Python's float.hex ("0x1.8p-3", "-0x0.0p+0", "inf", "-inf"), parsed here so that no C
// library's strtod needs to know hex floats.
inline double parse_hex(const std::string& s) {
  std::size_t p = 0;
  bool negative = false;
  if (s[p] == '-') {
    negative = true;
    ++p;
  }
  if (s.compare(p, 3, "inf") == 0)
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  if (s.compare(p, 2, "0x") != 0) {
    ADD_FAILURE() << "not a hex double: " << s;
    return 0.0;
  }
  p += 2;
  std::uint64_t mantissa = 0;
  int fraction_digits = 0;
  bool after_point = false;
  for (; p < s.size() && s[p] != 'p'; ++p) {
    if (s[p] == '.') {
      after_point = true;
      continue;
    }
    const char c = s[p];
    const int digit = c <= '9' ? c - '0' : 10 + (c | 0x20) - 'a';
    mantissa = mantissa * 16 + static_cast<std::uint64_t>(digit);
    if (after_point) ++fraction_digits;
  }
  const int exponent = std::atoi(s.c_str() + p + 1);
  const double v = std::ldexp(static_cast<double>(mantissa), exponent - 4 * fraction_digits);
  return negative ? -v : v;
}

#endif
