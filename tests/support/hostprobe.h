#pragma once

// A program for the host tests, set by the environment variable
// HOSTPROBE_MODE (top) or its command tail (child):
//   bars             four colour bars over a yellow lower half, a border of
//                    colour (20,40,60); writes "key N" for each key, ends on Esc
//   parent           starts a child in "bars" and waits for it
//   hostile-parent   starts the hostile child with the fault HOSTILE_FAULT
//                    names, then a scene "After" of 10 frames in red
//   stubborn-parent  starts a child that shows the bars and then never looks
//                    at the machine again
//   noise            the bars with a square of fresh noise every frame, until a key
//   sleeper          the bars, then Delay(5000) over and over
//   modes            text, graphics, text, half a second each
//   tone             black; then white with a 1000 Hz tone for 0.5 s; black
//   frames           the bars; a trace line "frame" every frame, until a key
//   swings           the bars; scenes SwingOne and SwingTwo, each looking
//                    for Esc once a second
//   hum              the bars with a 440 Hz tone; "key N" lines as bars, up to Esc
int RunHostProbe();
