#include <dlfcn.h>

#include "hosts/launch/host_module.h"

namespace hosts {

const HostMakers* LoadHostModule(const std::string& program_dir, std::string* error) {
  for (const std::string& path : {program_dir + "/" + kHostModuleFile, std::string(kHostModuleFile)}) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      // The first reason is the one that matters: the module beside the program.
      if (error->empty()) *error = dlerror();
      continue;
    }
    if (const void* makers = dlsym(module, kHostMakersSymbol)) return static_cast<const HostMakers*>(makers);
    *error = dlerror();
    return nullptr;
  }
  return nullptr;
}

}  // namespace hosts
