// The BGI-style part of the graphics library: driver set-up and the drawing
// primitives, which draw on the screen in the drawing and fill colours.
#pragma once

#include <cstdint>

namespace graphics {

using DetectProc = int (*)();

// Installs the linked 256-colour driver under `name`; returns its driver
// number, or a negative value (and sets GraphResult) when it cannot.
int InstallUserDriver(const char* name, DetectProc detect);
// Registers the linked driver image; negative when the image is not valid.
int RegisterBgiDriver();
// Detects the adapter through the installed driver and starts its mode.
void InitGraph();
int GraphResult();  // 0 after a successful operation

void ClearDevice();
void SetColor(std::uint8_t colour);                      // outlines and lines
void SetFillStyle(int pattern, std::uint8_t colour);     // pattern 1: solid
void FillEllipse(int x, int y, int rx, int ry);
struct Point {
  int x, y;
};
void FillPoly(int count, const Point* points);  // triangles; clipped to the screen
void Line(int x1, int y1, int x2, int y2);
void SetRGBPalette(int index, int red, int green, int blue);

namespace bgi {
void RestoreTextMode();  // CloseGraph's half
}  // namespace bgi

}  // namespace graphics
