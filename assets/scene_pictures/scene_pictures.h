// The pictures of the picture scenes: the warp sources, the two halves of
// the dragon scene and the two pictures of the T1/T2 roll.
#pragma once

#include <string>
#include <vector>

#include "assets/common/wux_writer.h"

namespace scene_pictures {

// Warp sources: smooth fields whose shifted pair sums fall inside the bands.
wux::Picture Kep();     // values 102..146: shifted pair sums land on entries 2..90
wux::Picture Plasma();  // a field that winds through all 256 values
wux::Picture Kep3();    // values 79..188: shifted pair sums land on entries 2..220

// One 640x200 night scene with a dragon curve, cut into halves that share
// one palette.
wux::Picture DragonLeft();   // SARKANY1
wux::Picture DragonRight();  // SARKANY2

// The rolled pair, drawn in one palette (T1's).
wux::Picture LakeAtDusk();  // T1
wux::Picture Seahorses();   // T2

struct File {
  std::string name;
  wux::Variant variant;
  wux::Picture (*make)();
};
// Every file, with the variant its reader asks for.
const std::vector<File>& Files();

}  // namespace scene_pictures
