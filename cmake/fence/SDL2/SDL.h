// Program code runs on the emulated PC and never reaches the host's libraries
// (cmake/Layers.cmake); only hosts/ links them.
#error "program code cannot include SDL2/SDL.h: use the dos/ services"
