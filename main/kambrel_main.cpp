#include "main/run_list.h"
#include "dos/program_main.h"

namespace {

constexpr std::uint32_t kImageBytes = 64 * 1024 + 65520;  // code and data, then the stack
constexpr std::uint32_t kHeapLimit = 189376;               // two off-screen frames and change

}  // namespace

int main(int argc, char** argv) {
  return dos::ProgramMain(argc, argv, {"kambrel", kImageBytes, kHeapLimit}, kambrel::RunKambrel);
}
