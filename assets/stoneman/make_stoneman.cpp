// Writes STONEMAN.WUX into the directory given.
#include <cstdio>
#include <string>

#include "assets/stoneman/stoneman.h"

// Exits with 2 on a wrong argument count and with 1 when writing fails, printing the writer's
// error text; the picture is always written as variant k03.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_stoneman DIR\n");
    return 2;
  }
  std::string error;
  if (!wux::WriteFile(std::string(argv[1]) + "/STONEMAN.WUX", stoneman::Stoneman(), wux::Variant::k03, &error)) {
    std::fprintf(stderr, "make_stoneman: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
