// How much of a fragmented MP4 (ftyp, moov, then moof+mdat pairs) is whole.
// The recorder calls it on a recording its encoder did not finish, to cut
// the file back to the fragments that play and to say how long they last.
#pragma once

#include <cstdint>
#include <string>

namespace hosts {

struct Mp4Prefix {
  std::uint64_t bytes = 0;    // end of the last whole fragment (or of a whole box after it)
  std::uint64_t samples = 0;  // samples of the track in the whole fragments
};

// Walks the top-level boxes of the file at `path`, reading only box headers
// and the fragments' moof boxes. Samples are counted for track `track_id`.
// False with `error` when the file cannot be read.
bool ScanFragments(const std::string& path, std::uint32_t track_id, Mp4Prefix* out, std::string* error);

}  // namespace hosts
