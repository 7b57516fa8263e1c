// Writes the picture scenes' files into the directory given.
#include <cstdio>
#include <string>

#include "assets/scene_pictures/scene_pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_scene_pictures SHOW_DIR\n");
    // A wrong argument count exits with 2, apart from the 1 returned when a write fails.
    return 2;
  }
  const std::string dir = argv[1];
  for (const scene_pictures::File& file : scene_pictures::Files()) {
    std::string error;
    // Each picture is built just before its write; the first failed write stops the run, leaving
    // earlier files in place.
    if (!wux::WriteFile(dir + "/" + file.name, file.make(), file.variant, &error)) {
      std::fprintf(stderr, "make_scene_pictures: %s: %s\n", file.name.c_str(), error.c_str());
      return 1;
    }
  }
  return 0;
}
