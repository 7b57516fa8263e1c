#pragma once

// Output files that never leave a half-written or missing file behind: what
// the user named is replaced by a whole new file on Commit, or left as it
// was. A failed write removes only the temporary this run created.

#include <cstdio>
#include <string>

namespace hosts {

// A file that appears whole or not at all: written to a temporary name in the
// same folder and renamed over `path` on Commit. A device or FIFO at `path` is
// written to directly, as a stream; `path` itself is never removed.
//
// A symbolic link at `path` is followed: the file it names is the one
// replaced, and the link stays. The temporary is created with the permissions
// a plain fopen would give a new file (0666 & ~umask); an existing regular
// file's permission bits and owner carry over to its replacement (the owner as
// far as this process may set it), and a file this process could not open for
// writing is refused as fopen would refuse it. A block device, socket or
// folder at `path` is refused.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();                 // an uncommitted temporary is removed
  bool Open(const std::string& path, std::string* error);   // error: one line naming path and reason
  std::FILE* stream() const;
  bool Commit(std::string* error);  // flush, check errors, close, rename into place

 private:
  void Discard();

  std::string path_;       // as the caller named it, for messages
  std::string target_;     // the file the temporary replaces
  std::string temporary_;  // empty when writing in place (device or FIFO)
  std::FILE* stream_ = nullptr;
};

}  // namespace hosts
