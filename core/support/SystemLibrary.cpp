/*
 * Opens a library at run time and looks up its functions, remembering the first one not found.
 */
#include "support/SystemLibrary.hpp"

#include <dlfcn.h>

namespace quarnel {

std::expected<SystemLibrary, std::string> SystemLibrary::open(const char* soname) {
  // RTLD_NOW makes unresolved symbols fail here, not at a later call.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return std::unexpected(std::string(soname) + " can't be opened: " + ::dlerror());
  return SystemLibrary(handle);
}

void* SystemLibrary::address(const char* name) {
  void* found = ::dlsym(handle_, name);
  if (!found && !missing_) missing_ = name;
  return found;
}

}  // namespace quarnel
