// Chapters of a recording, one per scene, from the machine's scene log, and
// their addition to a finished MP4. The recorder calls both once its
// encoder has finished the file.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/scene_log.h"

namespace hosts {

struct Chapter {
  std::string title;  // the scene's name
  std::int64_t start_ms, end_ms;  // of the recording
};

// Output frames (at `rate` a second; 0: the machine's own rate, one per
// emulated frame) shown before emulated frame `k` of the recording.
std::uint64_t OutputFramesBefore(std::uint64_t k, int rate);

// The scenes seen in a recording whose first frame is emulated frame
// `first_frame` and which holds `frame_count` emulated frames. A scene's
// chapter starts at the first output frame that shows it (the first
// retrace after its begin) and ends where the next scene's does, at its
// own end, or at the end of the recording.
std::vector<Chapter> ChaptersFor(const pc::SceneLog& log, std::uint64_t first_frame, std::uint64_t frame_count,
                                 int rate);

// The chapters as an FFMETADATA file.
std::string FfmetadataText(const std::vector<Chapter>& chapters);

// Rewrites the MP4 at `path` with `chapters` (streams copied, the header at
// the front), replacing it only once the new file is whole. `quit` becoming
// nonzero stops the rewrite and keeps the file as it was. False with
// `error` when it was kept.
bool AddChapters(const std::string& path, const std::vector<Chapter>& chapters, const std::atomic<int>& quit,
                 std::string* error);

}  // namespace hosts
