"""examples/plots.py names the way out when a module it needs is missing."""

import os
import subprocess
import sys

import pytest

PLOTS = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "plots.py")


def run_without(module, executable, tmp_path):
    """plots.py in a Python where `module` cannot be imported and sys.executable is given."""
    code = (f"import runpy, sys; sys.modules[{module!r}] = None; sys.executable = {executable!r}; "
            f"sys.argv = ['plots.py', '--out', {str(tmp_path)!r}]; "
            f"runpy.run_path({PLOTS!r}, run_name='__main__')")
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)


@pytest.mark.skipif(not os.path.exists("/usr/bin/python3"), reason="no Debian Python here")
def test_another_python_is_told_to_use_debians(tmp_path):
    done = run_without("matplotlib", "/opt/other/bin/python3", tmp_path)
    assert done.returncode == 77, done.stderr
    assert done.stdout.startswith("SKIPPED: matplotlib is not installed for /opt/other/bin/python3")
    assert "/usr/bin/python3" in done.stdout and "python3-matplotlib" in done.stdout
    assert "/opt/other/bin/python3 -m pip install matplotlib" in done.stdout


@pytest.mark.skipif(not os.path.exists("/usr/bin/python3"), reason="no Debian Python here")
def test_debians_python_is_told_the_package(tmp_path):
    done = run_without("matplotlib", "/usr/bin/python3", tmp_path)
    assert done.returncode == 77, done.stderr
    assert done.stdout.strip() == ("SKIPPED: matplotlib is not installed "
                                   "(apt-get install python3-matplotlib)")
    assert not os.listdir(tmp_path)
