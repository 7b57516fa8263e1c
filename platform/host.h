// A host consumes what the machine produces (frames, sound) and feeds in
// keys and the quit request. It lives in the top process only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/machine_state.h"

namespace platform {

class Host {
 public:
  virtual ~Host() = default;
  // Runs `program` to its end while serving it; returns its exit code.
  virtual int Run(MachineState& machine, const std::function<int()>& program) = 0;
};

// No window and no sound: frames go to `frames_dir` as indexed PNGs when it
// is set, and nowhere otherwise.
std::unique_ptr<Host> MakeHeadlessHost(const std::string& frames_dir);

}  // namespace platform
