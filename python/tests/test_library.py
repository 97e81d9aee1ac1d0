"""Where the library is looked for, and what a missing or unusable one says."""

import ctypes.util
import glob
import os
import subprocess
import sys

import pytest

import ocfem_sivra
from ocfem_sivra import Element, Library, LibraryNotFound


@pytest.fixture
def built():
    return ocfem_sivra.default_library().path


def test_a_path_given_wins_over_the_environment(monkeypatch, built, tmp_path):
    monkeypatch.setenv("OCFEM_SIVRA_LIBRARY", str(tmp_path / "nothing.so"))
    assert Library(built).path == built
    assert Element(1, "BOTH", library=built).nodes.tolist() == [0.0, 0.5, 1.0]
    assert Element(1, library=Library(built)).library.path == built


def test_a_folder_may_be_given(built):
    assert Library(os.path.dirname(built)).path == built


def test_the_environment_names_the_one_file_looked_at(monkeypatch, tmp_path):
    missing = str(tmp_path / "libocfem_sivra.so")
    monkeypatch.setenv("OCFEM_SIVRA_LIBRARY", missing)
    with pytest.raises(LibraryNotFound) as raised:
        Library()
    assert missing in str(raised.value) and raised.value.tried == [missing]
    assert "OCFEM_SIVRA_LIBRARY" in str(raised.value)


def test_without_a_name_beside_the_package_then_the_build(monkeypatch):
    monkeypatch.delenv("OCFEM_SIVRA_LIBRARY", raising=False)
    found = ocfem_sivra.candidates()
    here = os.path.dirname(os.path.abspath(ocfem_sivra.__file__))
    beside = [os.path.join(here, name) for name in ocfem_sivra._library.file_names()]
    assert found[:len(beside)] == beside
    built = ocfem_sivra._library._build_tree_library()
    if built:  # the copy in the build tree
        assert found[len(beside):] == [built]
        assert Library().path == os.path.abspath(built)


@pytest.mark.parametrize("platform, names", [
    ("linux", ["libocfem_sivra.so"]),
    ("win32", ["ocfem_sivra.dll", "libocfem_sivra.dll"]),
])
def test_the_file_names_of_each_platform(monkeypatch, platform, names):
    monkeypatch.setattr(sys, "platform", platform)
    assert ocfem_sivra._library.file_names() == names


def test_a_file_that_is_no_library(tmp_path):
    fake = tmp_path / "libocfem_sivra.so"
    fake.write_text("not a library")
    with pytest.raises(LibraryNotFound, match="cannot load"):
        Library(str(fake))


@pytest.mark.skipif(sys.platform == "win32", reason="libm is a Unix library")
def test_a_library_without_the_entry_points():
    libm = ctypes.util.find_library("m")
    if not libm or not os.path.isabs(libm):
        libm = next(iter(glob.glob("/lib/*/libm.so.6") + glob.glob("/usr/lib/*/libm.so.6")), None)
    if not libm:
        pytest.skip("no libm file found")
    with pytest.raises(LibraryNotFound, match="has no entry point eo_create_"):
        Library(libm)


def test_the_installed_package_finds_the_library_beside_it(tmp_path):
    cmake, build = os.environ.get("OCFEM_CMAKE"), os.environ.get("OCFEM_BUILD_DIR")
    if not cmake or not build:
        pytest.skip("OCFEM_CMAKE and OCFEM_BUILD_DIR name no build to install")
    prefix = tmp_path / "prefix"
    subprocess.run([cmake, "--install", build, "--prefix", str(prefix), "--component", "python"],
                   check=True, capture_output=True)
    (package,) = glob.glob(str(prefix / "**" / "ocfem_sivra" / "__init__.py"), recursive=True)
    site = os.path.dirname(os.path.dirname(package))
    assert os.path.relpath(site, prefix).endswith(os.path.join("python3", "dist-packages"))
    environment = {k: v for k, v in os.environ.items() if k != "OCFEM_SIVRA_LIBRARY"}
    environment["PYTHONPATH"] = site
    script = ("import ocfem_sivra as o; e = o.Element(2, 'BOTH'); "
              "print(o.__version__, o.candidates() == [o.Library().path], o.Library().path, "
              "e.nodes.size)")
    done = subprocess.run([sys.executable, "-c", script], check=True, capture_output=True,
                          text=True, env=environment, cwd=str(tmp_path))
    version, only_beside, path, size = done.stdout.split()
    assert version == ocfem_sivra.__version__ and only_beside == "True" and size == "4"
    assert os.path.dirname(path) == os.path.dirname(package)
