// ocfem-probe: loads the plug-in, sets one element's parameters and prints what the library
// hands out, as text or as one JSON object.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli.hpp"
#include "element.hpp"
#include "explain.hpp"
#include "plugin_loader.hpp"

namespace {

struct Options {
  std::string library;
  std::string points = "3";
  std::string boundary = "NONE";
  std::string alfa = "0";
  std::string beta = "0";
  std::string accuracy;  // empty: not set, the library's own "STANDARD"
  std::string at;
  std::string derivativeAt;
  std::string gridText;  // empty: no grid
  long grid = 0;
  bool weights = false;
  bool json = false;
};

// Everything the library answered for one element.
struct Results {
  double n = 0.0, N = 0.0;
  std::vector<double> roots, A, B, weights;
  double at = 0.0, derivativeAt = 0.0;
  std::vector<double> lagrange, derivative, secondDerivative;
  std::vector<double> gridX;
  std::vector<std::vector<double>> gridLagrange;  // per grid point, the N basis values
};

double decimal(const std::string& text) {
  double v = 0.0;
  example::read_decimal(text, v);  // the parse has checked it
  return v;
}

// Sets the options and reads every result asked for. Prints why
// and returns false when the library refuses a value or cannot hand a result out.
bool run(const example::Plugin& plugin, const Options& o, Results& r) {
  example::Element e(plugin);
  if (!e.valid()) {
    std::fprintf(stderr, "ocfem-probe: the library could not create an element\n");
    return false;
  }
  // The library's one refusal text, then the reason from the rules it states.
  auto refused = [&](const char* option, const std::string& value, const std::string& why) {
    std::fprintf(stderr, "ocfem-probe: the library refused %s %s (%s): %s\n", option, value.c_str(),
                 e.error(), why.c_str());
    return false;
  };
  // "Boundary" first, with the n of a new object: "InternalPoints" then meets the N the host
  // asked for, and a refusal for range or memory names that N.
  constexpr long kNewObjectPoints = 3;
  if (!e.set_text("Boundary", o.boundary.c_str()))
    return refused("--boundary", o.boundary,
                   example::boundary_reason(o.boundary, kNewObjectPoints));
  if (!e.set("InternalPoints", decimal(o.points)))
    return refused("--points", o.points, example::points_reason(decimal(o.points), o.boundary));
  if (!e.set("alfa", decimal(o.alfa)))
    return refused("--alfa", o.alfa, example::exponent_reason("alfa"));
  if (!e.set("beta", decimal(o.beta)))
    return refused("--beta", o.beta, example::exponent_reason("beta"));
  if (!o.accuracy.empty() && !e.set_text("Accuracy", o.accuracy.c_str()))
    return refused("--accuracy", o.accuracy, example::accuracy_reason(o.accuracy));

  auto get = [&](const char* method, std::vector<double>& out, double input = 0.0) {
    if (e.get(method, out, input)) return true;
    std::fprintf(stderr, "ocfem-probe: the library gave no \"%s\": %s\n", method, e.error());
    return false;
  };
  std::vector<double> one;
  if (!get("InternalPoints", one)) return false;
  r.n = one.at(0);
  if (!get("NodalPoints", one)) return false;
  r.N = one.at(0);
  if (!get("roots", r.roots) || !get("matrixA", r.A) || !get("matrixB", r.B)) return false;
  if (o.weights && !get("weights", r.weights)) return false;
  if (!o.at.empty()) {
    r.at = decimal(o.at);
    if (!get("Lagrange", r.lagrange, r.at)) return false;
  }
  if (!o.derivativeAt.empty()) {
    r.derivativeAt = decimal(o.derivativeAt);
    if (!get("LagrangeDerivative", r.derivative, r.derivativeAt) ||
        !get("LagrangeSecondDerivative", r.secondDerivative, r.derivativeAt))
      return false;
  }
  for (long k = 0; o.grid > 0 && k <= o.grid; ++k) {
    const double x = static_cast<double>(k) / static_cast<double>(o.grid);
    r.gridX.push_back(x);
    r.gridLagrange.emplace_back();
    if (!get("Lagrange", r.gridLagrange.back(), x)) return false;
  }
  return true;
}

// A square matrix stored column by column, printed row by row in aligned columns.
void print_matrix(example::Output& out, const std::vector<double>& M, size_t n) {
  size_t width = 0;
  for (double v : M)
    width = std::max(width, example::Shortest(v).length);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      const example::Shortest s(M[i + j * n]);
      out.text(std::string(width + 2 - s.length, ' ')).text(s.view());
    }
    out.text("\n");
  }
}

void print_values(example::Output& out, const char* name, const std::vector<double>& v) {
  for (size_t i = 0; i < v.size(); ++i)
    out.text("  ")
        .text(name)
        .text("[")
        .count(static_cast<long>(i))
        .text("] = ")
        .number(v[i])
        .text("\n");
}

void print_text(example::Output& out, const Options& o, const Results& r) {
  const size_t n = r.roots.size();
  out.text("N = ").count(static_cast<long>(n)).text(" nodes\nnodes:\n");
  print_values(out, "x", r.roots);
  out.text("matrixA (first derivative), row = evaluation node, column = basis node:\n");
  print_matrix(out, r.A, n);
  out.text("matrixB (second derivative), row = evaluation node, column = basis node:\n");
  print_matrix(out, r.B, n);
  if (o.weights) {
    out.text("quadrature weights:\n");
    print_values(out, "w", r.weights);
  }
  if (!o.at.empty()) {
    out.text("Lagrange basis at x = ").number(r.at).text(":\n");
    print_values(out, "l", r.lagrange);
  }
  if (!o.derivativeAt.empty()) {
    out.text("first derivatives of the basis at x = ").number(r.derivativeAt).text(":\n");
    print_values(out, "l'", r.derivative);
    out.text("second derivatives of the basis at x = ").number(r.derivativeAt).text(":\n");
    print_values(out, "l''", r.secondDerivative);
  }
  if (o.grid > 0) {
    out.text("Lagrange basis on ").count(o.grid + 1).text(" points, x then l[0] ... l[N-1]:\n");
    for (size_t k = 0; k < r.gridX.size(); ++k) {
      out.number(r.gridX[k]);
      for (double v : r.gridLagrange[k])
        out.text(" ").number(v);
      out.text("\n");
    }
  }
}

void json_array(example::Output& out, const std::vector<double>& v) {
  out.text("[");
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out.text(", ");
    out.json_number(v[i]);
  }
  out.text("]");
}

// Rows first ... last - 1 of a matrix stored column by column, as JSON lists: into text, each
// after ", " but the matrix's first. The text is written through a pointer into room made
// beforehand (a double's shortest text has at most 24 characters), into a string of this
// thread's own: the bands' string objects share cache lines.
void json_rows_text(const std::vector<double>& M, size_t n, size_t first, size_t last,
                    std::string& text) {
  constexpr size_t kLongestEntry = 24 + 2;  // "-1.2345678901234567e-308" and ", "
  std::string band;
  band.swap(text);
  band.resize((last - first) * (n * kLongestEntry + 4));
  char* p = &band[0];
  for (size_t i = first; i < last; ++i) {
    if (i) *p++ = ',', *p++ = ' ';
    *p++ = '[';
    for (size_t j = 0; j < n; ++j) {
      if (j) *p++ = ',', *p++ = ' ';
      const double v = M[i + j * n];
      if (std::isfinite(v)) {
        p = std::to_chars(p, p + 24, v).ptr;
      } else {
        for (char c : {'n', 'u', 'l', 'l'})  // JSON has no infinities and no NaN
          *p++ = c;
      }
    }
    *p++ = ']';
  }
  band.resize(static_cast<size_t>(p - band.data()));
  text.swap(band);
}

// A matrix stored column by column, as a list of rows. A large one is formatted by several
// threads, a band of rows each, and the bands are written in order: the text of a 2002 x 2002
// matrix is 80 MB, and std::to_chars is what takes the time.
void json_rows(example::Output& out, const std::vector<double>& M, size_t n) {
  constexpr size_t kRowsPerBand = 16;
  const size_t workers =
      n >= 256 ? std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 16) : 1;
  std::vector<std::string> bands(workers);
  out.text("[");
  for (size_t first = 0; first < n; first += workers * kRowsPerBand) {
    auto band = [&](size_t w, size_t& begin, size_t& end) {
      begin = std::min(n, first + w * kRowsPerBand);
      end = std::min(n, begin + kRowsPerBand);
      bands[w].clear();
    };
    std::vector<std::thread> helpers;
    size_t begin = 0, end = 0;
    for (size_t w = 1; w < workers; ++w) {
      band(w, begin, end);
      try {
        helpers.emplace_back(json_rows_text, std::cref(M), n, begin, end, std::ref(bands[w]));
      } catch (const std::system_error&) {
        json_rows_text(M, n, begin, end, bands[w]);  // no thread to be had: formatted here
      }
    }
    band(0, begin, end);
    json_rows_text(M, n, begin, end, bands[0]);
    for (std::thread& helper : helpers)
      helper.join();
    for (const std::string& band : bands)
      out.text(band);
  }
  out.text("]");
}

// The texts the probe puts in JSON strings are its own options: escape what JSON requires.
void json_string(example::Output& out, const std::string& s) {
  out.text("\"");
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out.text("\\").text(std::string_view(&c, 1));
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out.text(escaped);
    } else {
      out.text(std::string_view(&c, 1));
    }
  }
  out.text("\"");
}

void print_json(example::Output& out, const Options& o, const Results& r) {
  const size_t n = r.roots.size();
  out.text("{\"version\": ");
  json_string(out, OCFEM_SIVRA_VERSION);
  out.text(", \"InternalPoints\": ").json_number(r.n);
  out.text(", \"NodalPoints\": ").json_number(r.N);
  out.text(", \"Boundary\": ");
  json_string(out, o.boundary);
  out.text(", \"alfa\": ").json_number(decimal(o.alfa));
  out.text(", \"beta\": ").json_number(decimal(o.beta));
  out.text(", \"Accuracy\": ");
  json_string(out, o.accuracy.empty() ? "STANDARD" : o.accuracy);
  out.text(", \"roots\": ");
  json_array(out, r.roots);
  out.text(", \"matrixA\": ");
  json_rows(out, r.A, n);
  out.text(", \"matrixB\": ");
  json_rows(out, r.B, n);
  if (o.weights) {
    out.text(", \"weights\": ");
    json_array(out, r.weights);
  }
  if (!o.at.empty()) {
    out.text(", \"at\": ").json_number(r.at).text(", \"Lagrange\": ");
    json_array(out, r.lagrange);
  }
  if (!o.derivativeAt.empty()) {
    out.text(", \"derivative_at\": ").json_number(r.derivativeAt);
    out.text(", \"LagrangeDerivative\": ");
    json_array(out, r.derivative);
    out.text(", \"LagrangeSecondDerivative\": ");
    json_array(out, r.secondDerivative);
  }
  if (o.grid > 0) {
    out.text(", \"grid\": {\"x\": ");
    json_array(out, r.gridX);
    out.text(", \"Lagrange\": [");
    for (size_t k = 0; k < r.gridLagrange.size(); ++k) {
      if (k) out.text(", ");
      json_array(out, r.gridLagrange[k]);
    }
    out.text("]}");
  }
  out.text("}\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app(
      "Loads the ocfem_sivra plug-in, sets one element's parameters and prints the "
      "nodes, both derivative matrices and whatever else is asked for.",
      "ocfem-probe");
  app.set_version_flag("--version", example::version_text("ocfem-probe"));
  app.add_option(
         "--points", o.points,
         "n, the number of interior nodes (zeros): 0 or more, N = n + end points at most 46340")
      ->type_name("N")
      ->check(example::decimal_check())
      ->capture_default_str();
  app.add_option("--boundary", o.boundary,
                 "end points added: NONE; LOWER, x = 0; UPPER, x = 0 as well (\"UPPER\" = "
                 "\"LOWER\", the end point 1 only with BOTH); BOTH, 0 and 1 (case-sensitive)")
      ->type_name("WHICH")
      ->capture_default_str();
  app.add_option("--alfa", o.alfa, "exponent of (1 - x) in the weight")
      ->type_name("A")
      ->check(example::decimal_check())
      ->capture_default_str();
  app.add_option("--beta", o.beta, "exponent of x in the weight")
      ->type_name("B")
      ->check(example::decimal_check())
      ->capture_default_str();
  app.add_option("--accuracy", o.accuracy,
                 "STANDARD (a fixed order of operations) or FULL (accurate at any size; "
                 "recommended); case-sensitive; not set: STANDARD")
      ->type_name("MODE");
  app.add_option("--at", o.at, "also the Lagrange basis values at X")
      ->option_text("X")
      ->check(example::decimal_check());
  app.add_option("--derivative-at", o.derivativeAt,
                 "also the basis' first and second derivatives at X")
      ->option_text("X")
      ->check(example::decimal_check());
  app.add_flag("--weights", o.weights, "also the quadrature weights");
  app.add_option("--grid", o.gridText, "also the basis values at K + 1 equally spaced points")
      ->option_text("K")
      ->check(example::count_check(1, 1000000));
  app.add_flag("--json", o.json, "print one JSON object (matrices as lists of rows)");
  app.add_option("--library", o.library,
                 "the plug-in to load (default: beside the program, then the installed one)")
      ->option_text("PATH");
  app.footer("Exit status: 0 done, 1 the library refused or could not be loaded, 2 bad usage.");
  const int parsed = example::parse(app, argc, argv);
  if (parsed >= 0) return parsed;
  if (!o.gridText.empty()) example::read_count(o.gridText, 1, o.grid);  // checked by the parse

  example::Plugin plugin;
  std::string error;
  if (!plugin.load(o.library, error)) {
    std::fprintf(stderr, "ocfem-probe: %s\n", error.c_str());
    return 1;
  }
  try {
    Results r;
    if (!run(plugin, o, r)) return 1;
    example::Output out;
    if (o.json) {
      print_json(out, o, r);
    } else {
      print_text(out, o, r);
    }
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "ocfem-probe: no memory for the results of %s nodes\n", o.points.c_str());
    return 1;
  }
  return 0;
}
