// Loads the plug-in through the platform loader and looks its six entry points up by name, as a
// host program does.
#ifndef OCFEM_EXAMPLES_PLUGIN_LOADER_HPP
#define OCFEM_EXAMPLES_PLUGIN_LOADER_HPP

#include <cstring>
#include <string>

#include "ocfem_sivra.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace example {

#ifdef _WIN32
constexpr const char* kLibraryName = "ocfem_sivra.dll";
#else
constexpr const char* kLibraryName = "libocfem_sivra.so";
#endif

// The folder of the running program, with a trailing separator, or "" when unknown.
inline std::string program_folder() {
  char path[4096] = {0};
#ifdef _WIN32
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path - 1);
  if (n == 0 || n >= sizeof path - 1) return "";
#else
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = '\0';
#endif
  std::string s(path);
  const size_t cut = s.find_last_of("/\\");
  return cut == std::string::npos ? "" : s.substr(0, cut + 1);
}

class Plugin {
 public:
  // path: the library to load; empty: the one next to the program, then beside it in ../lib,
  // then the platform's own search.
  bool load(const std::string& path, std::string& error) {
    if (!path.empty()) return open(path, error);
    const std::string here = program_folder();
    for (const std::string& candidate :
         {here + kLibraryName, here + "../lib/" + kLibraryName, std::string(kLibraryName)}) {
      if (open(candidate, error)) return true;
    }
    return false;
  }

  ~Plugin() { close(); }

  eo_create_fn create = nullptr;
  eo_destroy_fn destroy = nullptr;
  eo_set_parameter_fn set_parameter = nullptr;
  eo_check_method_fn check_method = nullptr;
  eo_method_details_fn method_details = nullptr;
  eo_calc_fn calc = nullptr;

 private:
  bool open(const std::string& path, std::string& error) {
#ifdef _WIN32
    library_ = LoadLibraryA(path.c_str());
#else
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (!library_) {
      error = "cannot load " + path;
      return false;
    }
    bool ok = find(create, "eo_create_") && find(destroy, "eo_destroy_") &&
              find(set_parameter, "eo_set_parameter_") && find(check_method, "eo_check_method_") &&
              find(method_details, "eo_method_details_") && find(calc, "eo_calc_");
    if (!ok) {
      error = path + " lacks an entry point";
      close();
    }
    return ok;
  }

  void close() {
    if (!library_) return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(library_));
#else
    dlclose(library_);
#endif
    library_ = nullptr;
  }

  template <typename Fn>
  bool find(Fn& fn, const char* name) {
#ifdef _WIN32
    void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library_), name));
#else
    void* address = dlsym(library_, name);
#endif
    if (!address) return false;
    std::memcpy(&fn, &address, sizeof fn);
    return true;
  }

  void* library_ = nullptr;
};

}  // namespace example

#endif
