// The running order of the show: boot screen, music, title cards, the scenes
// built into kambrel and the child programs, one after another.
#pragma once

namespace kambrel {

// kambrel's body: plays the whole show and returns its exit code (0).
int RunKambrel();

}  // namespace kambrel
