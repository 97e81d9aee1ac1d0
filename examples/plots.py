#!/usr/bin/python3
"""Draws the pictures of docs/.

  basis.png               the nodes and the Lagrange basis of one element ("BOTH", n = 4) for a
                          few weights x^beta (1 - x)^alfa, from the Python package ocfem_sivra;
  pellet_convergence.png  the largest error at the nodes of the pellet model against n, one
                          line per number of elements E, for phi = 1 and phi = 50, from
                          `pellet --csv`.

Usage: /usr/bin/python3 examples/plots.py [--library build/bin/libocfem_sivra.so]
           [--pellet build/bin/pellet] [--out docs]

Needs NumPy and matplotlib (Debian's python3-numpy, python3-matplotlib) and the package
ocfem_sivra (build/python after the build, or an installed copy); without one of them the
script says so and exits 77, which CTest counts as skipped.
"""

import argparse
import csv
import io
import os
import subprocess
import sys

SKIPPED = 77
DEBIAN_PYTHON = "/usr/bin/python3"


def missing(module, debian_package):
    """What to do about a module this Python lacks: Debian's Python has it as a package."""
    debian = os.path.exists(DEBIAN_PYTHON)
    if debian and os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON):
        return (f"{module} is not installed for {sys.executable}: run the script with "
                f"{DEBIAN_PYTHON}, which takes Debian's {debian_package} (apt-get install "
                f"{debian_package}), or install {module} into this Python "
                f"({sys.executable} -m pip install {module})")
    if debian:
        return f"{module} is not installed (apt-get install {debian_package})"
    return f"{module} is not installed ({sys.executable} -m pip install {module})"


def import_package(root):
    """ocfem_sivra from the path, else from the build tree beside the script."""
    try:
        import ocfem_sivra
    except ImportError:
        sys.path.insert(0, os.path.join(root, "build", "python"))
        try:
            import ocfem_sivra
        except ImportError:
            return None
    return ocfem_sivra


def run(program, *arguments):
    """The program's standard output; its standard error and exit status on failure."""
    done = subprocess.run([program, *arguments], capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"plots.py: {program} {' '.join(arguments)} failed ({done.returncode}):\n"
                 f"{done.stderr}")
    return done.stdout


def draw_basis(plt, np, ocfem_sivra, library, path):
    weights = [(0.0, 0.0), (1.0, 1.0), (-0.5, -0.5), (2.0, 0.0)]
    x = np.linspace(0.0, 1.0, 401)
    figure, axes = plt.subplots(2, 2, figsize=(10, 7.5), sharex=True, sharey=True)
    for (alfa, beta), ax in zip(weights, axes.flat):
        element = ocfem_sivra.Element(4, "BOTH", alfa, beta, library=library)
        values = element.basis(x)  # values[k, j]: basis polynomial j at x[k]
        nodes = element.nodes
        for j, node in enumerate(nodes):
            line, = ax.plot(x, values[:, j], linewidth=1.4, label=f"$\\ell_{j}$")
            ax.plot([node], [1.0], "o", color=line.get_color(), markersize=5)
        ax.plot(nodes, np.zeros_like(nodes), "k|", markersize=14, markeredgewidth=2)
        ax.axhline(0.0, color="0.6", linewidth=0.6)
        ax.set_title(f"alfa = {alfa:g}, beta = {beta:g}: weight $x^{{{beta:g}}}(1-x)^{{{alfa:g}}}$",
                     fontsize=10)
        ax.grid(True, linewidth=0.3)
    for ax in axes[1]:
        ax.set_xlabel("x")
    for ax in axes[:, 0]:
        ax.set_ylabel("Lagrange basis value")
    axes[0, 0].legend(loc="upper center", ncol=3, fontsize=8)
    figure.suptitle('Nodes (bars at 0, dots at 1) and Lagrange basis of one element, '
                    '"BOTH", n = 4 interior nodes (N = 6)')
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)


def draw_convergence(plt, pellet, path):
    studies = [("1", "1,2,3,4,5,6,7,8,10,12,14,16", "1,2,4,8"),
               ("50", "1,2,3,4,5,6,7,8,10,12,14,16,20,24", "1,2,4,8,16")]
    figure, axes = plt.subplots(1, 2, figsize=(11, 4.6))
    # An error of exactly 0 has no place on a log axis: it is drawn at this floor.
    floor = 1e-17
    for (phi, points, elements), ax in zip(studies, axes):
        rows = list(csv.DictReader(io.StringIO(run(pellet, "--csv", "--phi", phi,
                                                   "--points", points, "--elements", elements))))
        for E in elements.split(","):
            mine = [r for r in rows if r["E"] == E]
            n = [int(r["n"]) for r in mine]
            error = [max(float(r["node_error"]), floor) for r in mine]
            ax.semilogy(n, error, "o-", markersize=4, linewidth=1.2, label=f"E = {E}")
        ax.set_title(f"phi = {phi}")
        ax.set_xlabel("n, interior nodes per element")
        ax.set_ylabel("largest error at the nodes")
        ax.grid(True, which="both", linewidth=0.3)
        ax.legend(title="elements", fontsize=8)
    figure.suptitle("Slab pellet y'' = phi^2 y by collocation on E elements: "
                    "error against cosh(phi x)/cosh(phi) (Accuracy STANDARD)")
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", default=None,
                        help="the plug-in to load (default: the package's own search)")
    parser.add_argument("--pellet", default=os.path.join(root, "build", "bin", "pellet"))
    parser.add_argument("--out", default=os.path.join(root, "docs"))
    options = parser.parse_args()
    try:
        import numpy as np
    except ImportError:
        print("SKIPPED: " + missing("numpy", "python3-numpy"))
        return SKIPPED
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("SKIPPED: " + missing("matplotlib", "python3-matplotlib"))
        return SKIPPED
    ocfem_sivra = import_package(root)
    if ocfem_sivra is None:
        print("SKIPPED: the package ocfem_sivra is not found: build the project and set "
              "PYTHONPATH=build/python, or install it (cmake --install)")
        return SKIPPED
    try:
        library = ocfem_sivra.Library(options.library)
    except ocfem_sivra.LibraryNotFound as error:
        sys.exit(f"plots.py: {error}")
    os.makedirs(options.out, exist_ok=True)
    draw_basis(plt, np, ocfem_sivra, library, os.path.join(options.out, "basis.png"))
    draw_convergence(plt, options.pellet, os.path.join(options.out, "pellet_convergence.png"))
    print(f"wrote {options.out}/basis.png and {options.out}/pellet_convergence.png")
    return 0


if __name__ == "__main__":
    sys.exit(main())
