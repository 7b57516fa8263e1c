// The hosts live in a module of their own (libkambrel_hosts.so), loaded only
// by a top process: a child program never runs a host, so it starts without
// SDL, the sound and picture libraries and their dependencies. ProgramMain
// loads the module; the module hands back its three host makers.
#pragma once

#include <memory>
#include <string>

#include "hosts/host.h"

namespace hosts {

struct HostMakers {
  std::unique_ptr<Host> (*headless)(const HeadlessSpec& spec);
  std::unique_ptr<Host> (*window)(const WindowSpec& spec, std::string* why_not);
  std::unique_ptr<Host> (*recorder)(const RecordSpec& spec);
};

inline constexpr const char* kHostModuleFile = "libkambrel_hosts.so";
inline constexpr const char* kHostMakersSymbol = "kambrel_host_makers";

// Loads the module from `program_dir` (the show's directory), else from where
// the dynamic loader looks (the executable's run path, the system's library
// folders). It stays loaded for the life of the process. nullptr, with the
// loader's reason in `error`, when it cannot be loaded.
const HostMakers* LoadHostModule(const std::string& program_dir, std::string* error);

}  // namespace hosts
