// The frames of a zeros problem, prepared (see zeros_problem.hpp).
#include "accurate/zeros_problem.hpp"

#include <cmath>
#include <cstddef>

namespace ocfem {
namespace jacobi {

bool prepare_frames(Problem& p, double alfa, double beta, double* block) {
  const int n = p.n;
  const std::size_t per_table = static_cast<std::size_t>(n) + 1;
  auto table = [&](int t) { return block ? block + per_table * t : nullptr; };
  const bool moderate = std::isless(alfa, kModerate + 0.5) && std::isless(beta, kModerate + 0.5);
  const Form form = moderate ? Form::kRelative : Form::kPlain;
  p.xframe = Recurrence{Form::kPlain, alfa, beta, n, 1, table(0), table(1)};
  p.lower = Recurrence{form, alfa, beta, n, 1, table(2), table(3)};
  p.upper = Recurrence{
      form, beta, alfa, n, 1, p.symmetric ? nullptr : table(4), p.symmetric ? nullptr : table(5)};
  bool ok = form == Form::kPlain ? prepare(p.xframe) : prepare_counts(p.xframe);
  if (ok && form == Form::kPlain) {
    p.lower = p.xframe;
  } else if (ok) {
    ok = prepare(p.lower);
  }
  if (ok && !p.symmetric) ok = prepare(p.upper);
  return ok;
}

}  // namespace jacobi
}  // namespace ocfem
