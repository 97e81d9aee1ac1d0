// ocfem-probe: loads the plug-in, sets one element's parameters and prints every result.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "element.hpp"
#include "plugin_loader.hpp"

namespace {

struct Options {
  std::string library;
  double points = 3;
  std::string boundary = "NONE";
  double alfa = 0.0;
  double beta = 0.0;
  bool hasAt = false;
  double at = 0.0;
  bool json = false;
};

int usage(const char* why) {
  std::fprintf(stderr,
               "ocfem-probe: %s\n"
               "usage: ocfem-probe [--points N] [--boundary NONE|LOWER|UPPER|BOTH] [--alfa A]\n"
               "                   [--beta B] [--at X] [--json] [--library PATH]\n",
               why);
  return 2;
}

bool number(const char* text, double& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && errno != ERANGE;
}

// Shortest text that reads back as the same double.
std::string real(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buffer[32];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
    if (std::strtod(buffer, nullptr) == v) break;
  }
  return buffer;
}

std::string json_real(double v) {
  return std::isfinite(v) ? real(v) : "null";  // JSON has no infinities
}

void print_text(const std::vector<double>& roots, const std::vector<double>& A,
                const std::vector<double>& B, const Options& o, const std::vector<double>& L) {
  const size_t n = roots.size();
  std::printf("N = %zu nodes\nnodes:\n", n);
  for (size_t i = 0; i < n; ++i)
    std::printf("  x[%zu] = %s\n", i, real(roots[i]).c_str());
  const char* titles[] = {"matrixA (first derivative)", "matrixB (second derivative)"};
  const std::vector<double>* matrices[] = {&A, &B};
  for (int m = 0; m < 2; ++m) {
    std::printf("%s, row = evaluation node, column = basis node:\n", titles[m]);
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j)
        std::printf(" %14.8g", (*matrices[m])[i + j * n]);
      std::printf("\n");
    }
  }
  if (o.hasAt) {
    std::printf("Lagrange basis at x = %s:\n", real(o.at).c_str());
    for (size_t i = 0; i < L.size(); ++i)
      std::printf("  l[%zu] = %s\n", i, real(L[i]).c_str());
  }
}

void print_array(const std::vector<double>& v) {
  std::printf("[");
  for (size_t i = 0; i < v.size(); ++i)
    std::printf("%s%s", i ? ", " : "", json_real(v[i]).c_str());
  std::printf("]");
}

void print_rows(const std::vector<double>& M, size_t n) {
  std::printf("[");
  for (size_t i = 0; i < n; ++i) {
    std::vector<double> row(n);
    for (size_t j = 0; j < n; ++j)
      row[j] = M[i + j * n];
    std::printf("%s", i ? ", " : "");
    print_array(row);
  }
  std::printf("]");
}

void print_json(const std::vector<double>& roots, const std::vector<double>& A,
                const std::vector<double>& B, const Options& o, const std::vector<double>& L,
                double n, double N) {
  std::printf("{\"InternalPoints\": %s, \"NodalPoints\": %s, \"Boundary\": \"%s\", ",
              real(n).c_str(), real(N).c_str(), o.boundary.c_str());
  std::printf("\"alfa\": %s, \"beta\": %s, \"roots\": ", json_real(o.alfa).c_str(),
              json_real(o.beta).c_str());
  print_array(roots);
  std::printf(", \"matrixA\": ");
  print_rows(A, roots.size());
  std::printf(", \"matrixB\": ");
  print_rows(B, roots.size());
  if (o.hasAt) {
    std::printf(", \"at\": %s, \"Lagrange\": ", json_real(o.at).c_str());
    print_array(L);
  }
  std::printf("}\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--json") {
      o.json = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      usage("prints the collocation data of one element");
      return 0;
    }
    static const char* const valued[] = {"--points", "--boundary", "--alfa",
                                         "--beta",   "--at",       "--library"};
    bool known = false;
    for (const char* name : valued)
      known = known || arg == name;
    if (!known) return usage(("unknown option " + arg).c_str());
    if (i + 1 >= argc) return usage(("missing value for " + arg).c_str());
    const char* value = argv[++i];
    bool ok = true;
    if (arg == "--points") {
      ok = number(value, o.points);
    } else if (arg == "--boundary") {
      o.boundary = value;
    } else if (arg == "--alfa") {
      ok = number(value, o.alfa);
    } else if (arg == "--beta") {
      ok = number(value, o.beta);
    } else if (arg == "--at") {
      ok = number(value, o.at);
      o.hasAt = true;
    } else {
      o.library = value;
    }
    if (!ok) return usage(("not a number: " + std::string(value)).c_str());
  }

  example::Plugin plugin;
  std::string error;
  if (!plugin.load(o.library, error)) {
    std::fprintf(stderr, "ocfem-probe: %s\n", error.c_str());
    return 1;
  }
  example::Element e(plugin);
  if (!e.valid()) {
    std::fprintf(stderr, "ocfem-probe: the plug-in could not create an element\n");
    return 1;
  }
  std::vector<double> n, N, roots, A, B, L;
  const bool ok = e.set_text("Boundary", o.boundary.c_str()) && e.set("InternalPoints", o.points) &&
                  e.set("alfa", o.alfa) && e.set("beta", o.beta) && e.get("InternalPoints", n) &&
                  e.get("NodalPoints", N) && e.get("roots", roots) && e.get("matrixA", A) &&
                  e.get("matrixB", B) && (!o.hasAt || e.get("Lagrange", L, o.at));
  if (!ok) {
    std::fprintf(stderr, "ocfem-probe: the plug-in answered: %s\n", e.error());
    return 1;
  }
  if (o.json) {
    print_json(roots, A, B, o, L, n.at(0), N.at(0));
  } else {
    print_text(roots, A, B, o, L);
  }
  return 0;
}
