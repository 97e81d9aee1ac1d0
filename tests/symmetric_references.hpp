// The cases of tests/data/symmetric_references.txt (make_symmetric_references.py) and the
// measure they are compared in.
#ifndef OCFEM_TESTS_SYMMETRIC_REFERENCES_HPP
#define OCFEM_TESTS_SYMMETRIC_REFERENCES_HPP

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace symmetric_references {

struct Case {
  int a = 0, n = 0, N = 0;
  double alfa = 0, beta = 0;
  std::string boundary;
  bool matrices = false;
  std::vector<double> u, x, w;            // the true nodes in u rounded, in x; the weights
  std::vector<std::vector<double>> A, B;  // rows, of the rounded nodes
};

inline std::vector<double> numbers(const std::string& line, const char* tag) {
  std::istringstream in(line);
  std::string t;
  in >> t;
  if (t != tag) throw std::runtime_error(std::string("expected a line ") + tag + ": " + line);
  std::vector<double> v;
  while (in >> t)
    v.push_back(std::strtod(t.c_str(), nullptr));
  return v;
}

inline std::vector<Case> read() {
  std::ifstream in(OCFEM_DATA_DIR "/symmetric_references.txt");
  std::vector<Case> all;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("case ", 0) != 0) continue;
    Case r;
    std::istringstream head(line.substr(5));
    int m = 0;
    head >> r.a >> r.alfa >> r.beta >> r.boundary >> r.n >> r.N >> m;
    r.matrices = m == 1;
    std::getline(in, line);
    r.u = numbers(line, "u");
    std::getline(in, line);
    r.x = numbers(line, "x");
    std::getline(in, line);
    r.w = numbers(line, "w");
    for (int i = 0; r.matrices && i < r.N; ++i) {
      std::getline(in, line);
      r.A.push_back(numbers(line, "A"));
    }
    for (int i = 0; r.matrices && i < r.N; ++i) {
      std::getline(in, line);
      r.B.push_back(numbers(line, "B"));
    }
    all.push_back(r);
  }
  return all;
}

// The largest |got - want| over a row, in units of eps times the row's largest |want|.
inline double row_error(const std::vector<double>& got, const std::vector<double>& want) {
  double largest = 0.0, error = 0.0;
  for (size_t j = 0; j < want.size(); ++j) {
    largest = std::fmax(largest, std::fabs(want[j]));
    error = std::fmax(error, std::fabs(got[j] - want[j]));
  }
  return largest > 0.0 ? error / (0x1p-52 * largest) : error / 0x1p-52;
}

}  // namespace symmetric_references

#endif
