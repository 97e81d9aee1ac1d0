#!/usr/bin/python3
"""Times Element.basis on many points against SciPy's BarycentricInterpolator on the same ones.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/python_basis.py [--points 100000] [--n 10]

Each of the element's points is one call through the plug-in; SciPy evaluates all N basis
polynomials (an interpolator of the identity matrix on the element's nodes) in one vector
pass. The two run interleaved and the medians are printed, since a shared machine's single
runs swing by 2-3 times.
"""

import argparse
import time

import numpy as np
from scipy.interpolate import BarycentricInterpolator

import ocfem_sivra


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--points", type=int, default=100_000)
    parser.add_argument("--n", type=int, default=10, help="interior nodes; N = n + 2 (BOTH)")
    parser.add_argument("--repetitions", type=int, default=15)
    options = parser.parse_args()
    element = ocfem_sivra.Element(options.n, "BOTH")
    N = element.size
    x = np.random.default_rng(1).random(options.points)
    ours, scipy = [], []
    for _ in range(options.repetitions):
        start = time.perf_counter()
        values = element.basis(x)
        ours.append(time.perf_counter() - start)
        start = time.perf_counter()
        reference = BarycentricInterpolator(element.nodes, np.eye(N))(x)
        scipy.append(time.perf_counter() - start)
    per_point = 1e6 / options.points
    print(f"N = {N}, {options.points} points, medians of {options.repetitions} interleaved runs")
    print(f"  ocfem_sivra Element.basis         {np.median(ours) * per_point:.3f} us a point")
    print(f"  scipy BarycentricInterpolator     {np.median(scipy) * per_point:.3f} us a point")
    print(f"  largest difference                {np.abs(values - reference).max():.2e}")


if __name__ == "__main__":
    main()
