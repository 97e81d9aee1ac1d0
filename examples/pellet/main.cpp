// pellet: steady diffusion with a first-order reaction in a slab catalyst pellet,
//   y'' = phi^2 y on [0, 1],  y'(0) = 0,  y(1) = 1,
// by orthogonal collocation on E equal finite elements, each with n interior nodes and both end
// points (Villadsen & Michelsen 1978, ch. 5; Finlayson 1980). Exact: y = cosh(phi x) / cosh(phi),
// effectiveness factor eta = integral of y over [0, 1] = y'(1) / phi^2 = tanh(phi) / phi.
//
// Everything comes from the plug-in: the nodes x_j, the matrices A and B (scaled by 1/h and
// 1/h^2 on an element of width h = 1/E) and the quadrature weights w_j; the system is sparse
// (system.hpp). The effectiveness factor is computed twice: from the flux at the surface,
// eta = y'(1) / phi^2, and by quadrature, eta = sum over elements of h * sum_j w_j y_j; both
// are reported with their relative error, since eta itself ranges from 1 down to 1 / phi.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli.hpp"
#include "element.hpp"
#include "explain.hpp"
#include "memory.hpp"
#include "plugin_loader.hpp"
#include "system.hpp"

namespace {

// Exit status: 0 done, 1 the library refused or could not be loaded, 2 bad usage, 3 a system
// that the machine's memory does not hold or that the solver finds singular.
constexpr int kRefused = 1;
constexpr int kTooLarge = 3;

bool collocation(const example::Plugin& plugin, long n, const std::string& accuracy,
                 pellet::Collocation& c, std::string& error) {
  example::Element e(plugin);
  if (!e.valid()) {
    error = "the library could not create an element";
    return false;
  }
  if (!e.set_text("Boundary", "BOTH") || !e.set("alfa", 0.0) || !e.set("beta", 0.0)) {
    error = std::string("the library refused its own element: ") + e.error();
    return false;
  }
  if (!accuracy.empty() && !e.set_text("Accuracy", accuracy.c_str())) {
    error = "the library refused --accuracy " + accuracy + " (" + e.error() +
            "): " + example::accuracy_reason(accuracy);
    return false;
  }
  if (!e.set("InternalPoints", static_cast<double>(n))) {
    error = "the library refused --points " + std::to_string(n) + " (" + e.error() +
            "): " + example::points_reason(static_cast<double>(n), "BOTH");
    return false;
  }
  const char* methods[] = {"roots", "matrixA", "matrixB", "weights"};
  std::vector<double>* outputs[] = {&c.x, &c.A, &c.B, &c.w};
  for (int m = 0; m < 4; ++m) {
    if (!e.get(methods[m], *outputs[m])) {
      error = std::string("the library gave no \"") + methods[m] + "\": " + e.error();
      return false;
    }
  }
  return true;
}

// The least memory a system takes before its factorisation: the entries as triplets (24 bytes)
// and then as a matrix (16 bytes with its 64-bit row index).
double least_bytes(long elements, long n) {
  return 40.0 * pellet::matrix_entries(elements, n + 2);
}

// Why a system of n and E cannot be solved here, or "" when it may be tried.
std::string too_large(long n, long E) {
  const double bytes = least_bytes(E, n);
  const example::Memory m = example::machine_memory();
  if (m.physical > 0.0 && bytes > m.physical)
    return "its matrix alone needs " + example::bytes_text(bytes) + ", more than the machine's " +
           example::bytes_text(m.physical) + " of physical memory";
  return "";
}

// v with `digits` digits after the point, right-aligned in `width` characters (to_chars, as
// every number the examples print).
std::string column(double v, std::chars_format format, int digits, size_t width) {
  char text[64];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, v, format, digits);
  const size_t length = static_cast<size_t>(r.ptr - text);
  return std::string(width > length ? width - length : 0, ' ') + std::string(text, length);
}

std::string column(long v, size_t width) {
  const std::string text = std::to_string(v);
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

struct Study {
  double phi;
  std::vector<long> points, elements;
};

// Decimal texts as the parse accepted them.
std::vector<double> decimals(const std::vector<std::string>& texts) {
  std::vector<double> values;
  for (const std::string& t : texts) {
    double v = 0.0;
    example::read_decimal(t, v);
    values.push_back(v);
  }
  return values;
}

std::vector<long> counts(const std::vector<std::string>& texts) {
  std::vector<long> values;
  for (const std::string& t : texts) {
    long v = 0;
    example::read_count(t, 1, v);
    values.push_back(v);
  }
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  std::string library, accuracy;
  std::vector<std::string> phiTexts, pointTexts, elementTexts;
  bool csv = false;
  CLI::App app(
      "Solves y'' = phi^2 y, y'(0) = 0, y(1) = 1 (a slab catalyst pellet) by "
      "orthogonal collocation on E equal elements with the plug-in's nodes, matrices and "
      "weights, and prints the errors against the exact solution. Without options: "
      "phi = 1 and phi = 50, each with its own n and E.",
      "pellet");
  app.set_version_flag("--version", example::version_text("pellet"));
  // phi^2 enters the matrix: it must neither overflow nor fall below the normal doubles.
  app.add_option("--phi", phiTexts,
                 "Thiele modulus phi, from 1e-150 to 1e150; several: --phi 1,50 or repeated")
      ->type_name("PHI")
      ->delimiter(',')
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            double phi = 0.0;
            const std::string why = example::read_decimal(text, phi);
            if (!why.empty()) return why;
            if (phi >= 1e-150 && phi <= 1e150) return "";
            return "must be from 1e-150 to 1e150, so that phi^2 is a normal double: " + text;
          },
          ""));
  app.add_option("--points", pointTexts,
                 "n, interior nodes per element (n >= 1: the collocation equations); a list")
      ->type_name("N")
      ->delimiter(',')
      ->check(example::count_check(1));
  app.add_option("--elements", elementTexts, "E, the number of elements (E >= 1); a list")
      ->type_name("E")
      ->delimiter(',')
      ->check(example::count_check(1));
  app.add_option("--accuracy", accuracy,
                 "the plug-in's \"Accuracy\": STANDARD or FULL (case-sensitive)")
      ->type_name("MODE");
  app.add_flag("--csv", csv,
               "print CSV rows: phi,n,E,node_error,eta_flux,eta_flux_relative_error,"
               "eta_weights,eta_weights_relative_error");
  app.add_option("--library", library,
                 "the plug-in to load (default: beside the program, then the installed one)")
      ->option_text("PATH");
  app.footer(
      "Exit status: 0 done, 1 the library refused or could not be loaded, 2 bad usage, 3 a "
      "system too large for the machine's memory (or singular).");
  const int parsed = example::parse(app, argc, argv);
  if (parsed >= 0) return parsed;

  std::vector<Study> studies = {
      {1.0, {1, 2, 3, 4, 6, 8, 10, 12}, {1, 2}},
      {50.0, {2, 4, 6, 8, 12, 16}, {1, 2, 4, 8, 16}},
  };
  if (!phiTexts.empty()) {
    std::vector<Study> chosen;
    for (double phi : decimals(phiTexts)) {
      Study s = studies[1];  // a steep profile wants the longer lists
      for (const Study& d : studies)
        if (d.phi == phi) s = d;
      s.phi = phi;
      chosen.push_back(s);
    }
    studies = chosen;
  }
  for (Study& s : studies) {
    if (!pointTexts.empty()) s.points = counts(pointTexts);
    if (!elementTexts.empty()) s.elements = counts(elementTexts);
  }

  example::Plugin plugin;
  std::string error;
  if (!plugin.load(library, error)) {
    std::fprintf(stderr, "pellet: %s\n", error.c_str());
    return kRefused;
  }
  example::Output out;
  // Everything printed so far goes out before a message on stderr.
  auto fail = [&](int status, const std::string& why) {
    out.flush();
    std::fflush(stdout);
    std::fprintf(stderr, "pellet: %s\n", why.c_str());
    return status;
  };
  if (csv) {
    out.text(
        "phi,n,E,node_error,eta_flux,eta_flux_relative_error,eta_weights,"
        "eta_weights_relative_error\n");
  } else {
    out.text("Slab pellet, y'' = phi^2 y, y'(0) = 0, y(1) = 1; collocation on E elements\n");
    out.text("eta: effectiveness factor from y'(1) / phi^2 and by quadrature with the weights;\n");
    out.text("the node error is absolute (0 <= y <= 1), eta's errors are relative\n");
  }
  for (const Study& s : studies) {
    const double eta = std::tanh(s.phi) / s.phi;
    if (!csv) {
      out.text("\nphi = ").number(s.phi).text(" (effectiveness factor ");
      out.text(column(eta, std::chars_format::scientific, 15, 0)).text(")\n");
      out.text("   n      E     node error      eta error  eta (w) error\n");
    }
    for (long n : s.points) {
      pellet::Collocation c;
      if (!collocation(plugin, n, accuracy, c, error)) return fail(kRefused, error);
      for (long E : s.elements) {
        const std::string why = too_large(n, E);
        if (!why.empty())
          return fail(kTooLarge,
                      "n = " + std::to_string(n) + ", E = " + std::to_string(E) + ": " + why);
      }
      for (long E : s.elements) {
        pellet::Outcome o;
        try {
          o = pellet::solve(c, E, s.phi);  // a sparse system of E (n + 1) + 1 unknowns
        } catch (const std::bad_alloc&) {
          const example::Memory m = example::machine_memory();
          return fail(kTooLarge, "no memory for the system of n = " + std::to_string(n) +
                                     ", E = " + std::to_string(E) + ": its matrix alone needs " +
                                     example::bytes_text(least_bytes(E, n)) + ", and " +
                                     example::bytes_text(m.available) + " are free");
        }
        if (!o.solved)
          return fail(kTooLarge, "the solver finds the system of n = " + std::to_string(n) +
                                     ", E = " + std::to_string(E) + " singular");
        const double fluxError = std::fabs(o.etaFlux - eta) / eta;
        const double weightsError = std::fabs(o.etaWeights - eta) / eta;
        if (csv) {
          out.number(s.phi).text(",").count(n).text(",").count(E).text(",").number(o.nodeError);
          out.text(",").number(o.etaFlux).text(",").number(fluxError);
          out.text(",").number(o.etaWeights).text(",").number(weightsError).text("\n");
        } else {
          const std::chars_format sci = std::chars_format::scientific;
          out.text(column(n, 4)).text(" ").text(column(E, 6)).text(" ");
          out.text(column(o.nodeError, sci, 3, 14)).text(" ").text(column(fluxError, sci, 3, 14));
          out.text(" ").text(column(weightsError, sci, 3, 14)).text("\n");
        }
      }
    }
  }
  return 0;
}
