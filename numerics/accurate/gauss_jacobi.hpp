// "FULL" accuracy: the zeros of Jacobi polynomials on [0, 1] to full double precision at any
// degree. (Their confirmation by Sturm counts, which the fixed order asks for too, is
// jacobi_zeros_confirmed in core/sturm.hpp.)
#ifndef OCFEM_NUMERICS_GAUSS_JACOBI_HPP
#define OCFEM_NUMERICS_GAUSS_JACOBI_HPP

namespace ocfem {

// The n zeros (n >= 1) of the degree-n polynomial orthogonal on [0, 1] under the weight
// x^beta (1 - x)^alfa (alfa, beta finite and > -1), in ascending order, into zeros[0 .. n - 1],
// each within about one machine epsilon of the true zero, and a zero near 0 or 1 also close to
// the true zero relative to its distance from that end.
// Returns false when there is no set of n finite, strictly ascending doubles inside (0, 1)
// for these zeros (a zero that rounds to 0 or 1, or alfa, beta so large, about 1e72 and beyond,
// that the recurrence coefficients leave the doubles) or no proof of one; the contents are then
// unspecified. The node set returned is proven by Sturm counts: the i-th value is the i-th
// zero, and no zero lies between the smallest and 0 or between the largest and 1. Allocates only
// with nothrow (and works without the memory when refused); never throws, raises no floating-point
// exception.
bool gauss_jacobi_zeros(int n, double alfa, double beta, double* zeros);

// The same zeros, where the largest may also be 1.0 exactly: where the true one lies within half
// a unit of 1 (no other zero can), proven by a count in the frame of that end.
bool gauss_jacobi_zeros_to_one(int n, double alfa, double beta, double* zeros);

}  // namespace ocfem

#endif
