// Why the library refused a parameter: its one message, `invalid parameter for OCFEM Object`,
// is the same for every refusal, so the examples add the reason from the rules the library
// states (the range or the texts accepted, case-sensitive, the memory two matrices take).
#ifndef OCFEM_EXAMPLES_EXPLAIN_HPP
#define OCFEM_EXAMPLES_EXPLAIN_HPP

#include <cctype>
#include <cmath>
#include <string>

#include "memory.hpp"

namespace example {

constexpr long kMostNodes = 46340;  // N x N must fit a 32-bit length

// End points a "Boundary" text adds, or -1 for a text the library does not take.
inline int end_points(const std::string& boundary) {
  if (boundary == "NONE") return 0;
  if (boundary == "LOWER" || boundary == "UPPER") return 1;  // "UPPER" gives 0 as "LOWER" does
  if (boundary == "BOTH") return 2;
  return -1;
}

inline std::string upper_case(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The texts accepted, with a word for a text that differs from one of them only in case.
inline std::string texts_reason(const std::string& text, const char* const* accepted, int count) {
  std::string list, caseOf;
  for (int i = 0; i < count; ++i) {
    list += std::string(i == 0 ? "" : i + 1 == count ? " and " : ", ") + "\"" + accepted[i] + "\"";
    if (upper_case(text) == accepted[i]) caseOf = accepted[i];
  }
  std::string why = "the texts accepted are " + list + ", case-sensitive";
  if (!caseOf.empty()) why += " (write \"" + caseOf + "\")";
  return why;
}

// An N the library accepts by range and refuses for memory: its two N x N matrices.
inline std::string memory_reason(long N) {
  const double bytes = 2.0 * static_cast<double>(N) * static_cast<double>(N) * sizeof(double);
  const Memory m = machine_memory();
  std::string why = "N = " + std::to_string(N) + " nodes: its two " + std::to_string(N) + " x " +
                    std::to_string(N) + " matrices need " + bytes_text(bytes) + ", ";
  if (m.physical > 0.0 && bytes > m.physical)
    return why + "more than the machine's " + bytes_text(m.physical) + " of physical memory";
  if (m.available > 0.0 && bytes > m.available)
    return why + "more than the " + bytes_text(m.available) + " of memory available now";
  return why + "which could not be had (" + bytes_text(m.available) + " free now)";
}

// "InternalPoints" = value refused with the "Boundary" text `boundary` in place.
inline std::string points_reason(double value, const std::string& boundary) {
  const int ends = end_points(boundary) < 0 ? 0 : end_points(boundary);
  const long most = kMostNodes - ends;
  const std::string range = "n is accepted from 0 to " + std::to_string(most) + " with \"" +
                            boundary + "\" (N = n + " + std::to_string(ends) + " nodes, at most " +
                            std::to_string(kMostNodes) + "), truncated toward zero";
  const double n = std::trunc(value);
  if (!(n >= 0.0 && n <= static_cast<double>(most))) return range;
  return memory_reason(static_cast<long>(n) + ends);
}

// "Boundary" = text refused with n interior nodes in place.
inline std::string boundary_reason(const std::string& text, long n) {
  static const char* const texts[] = {"NONE", "LOWER", "UPPER", "BOTH"};
  const int ends = end_points(text);
  if (ends < 0) return texts_reason(text, texts, 4);
  if (n > kMostNodes - ends)
    return "n = " + std::to_string(n) + " and \"" + text +
           "\" make N = " + std::to_string(n + ends) + " nodes, more than " +
           std::to_string(kMostNodes);
  return memory_reason(n + ends);
}

// "alfa" or "beta" refused.
inline std::string exponent_reason(const char* name) {
  return std::string(name) + " is accepted as a finite number above -1 (an exponent of the weight)";
}

// "Accuracy" refused.
inline std::string accuracy_reason(const std::string& text) {
  static const char* const texts[] = {"STANDARD", "FULL"};
  return texts_reason(text, texts, 2);
}

}  // namespace example

#endif
