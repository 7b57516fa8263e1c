#include "hosts/picture/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace hosts {
namespace {

void SetError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

std::string OpenError(const std::string& path, const std::string& reason) {
  return "cannot open " + path + " for writing: " + reason;
}

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a chain of symbolic links ends at, existing or not, so that the
// replacement lands there and the links stay links (as writing through them
// would). Links in the folders on the way need no resolving: the temporary
// sits in the same folder either way.
std::string FollowLinks(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    char buffer[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), buffer, sizeof buffer);
    if (n <= 0 || size_t(n) >= sizeof buffer) return at;
    const std::string link(buffer, size_t(n));
    at = link[0] == '/' ? link : Folder(at) + "/" + link;
  }
  return at;  // a loop: creating the temporary's folder entry still works, the rename then fails
}

// A name in the target's folder that no other writer (another run, another
// thread) picks: created with O_EXCL, so a clash only costs a retry. It starts
// with a dot and ends in ".tmp", so no listing of frames or pictures takes it.
int CreateTemporary(const std::string& target, std::string* name) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  // Room for the suffix within a name's 255 bytes.
  const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = folder + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
    const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;  // errno is EEXIST
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

std::FILE* OutputFile::stream() const { return stream_; }

bool OutputFile::Open(const std::string& path, std::string* error) {
  Discard();
  path_ = path;
  if (path.empty()) {
    SetError(error, "cannot open an empty file name for writing");
    return false;
  }
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    SetError(error, OpenError(path, std::strerror(errno)));
    return false;
  }
  if (exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    // Written as a stream, as shell redirection would: no truncation, no
    // replacement. A FIFO waits here for its reader.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      SetError(error, OpenError(path, std::strerror(errno)));
      return false;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !(S_ISCHR(opened.st_mode) || S_ISFIFO(opened.st_mode))) {
      close(fd);
      SetError(error, OpenError(path, "it was replaced while being opened"));
      return false;
    }
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
      const int saved = errno;
      close(fd);
      SetError(error, OpenError(path, std::strerror(saved)));
      return false;
    }
    target_ = path;
    return true;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    SetError(error, OpenError(path, std::strerror(EISDIR)));
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    SetError(error, OpenError(path, "it is not a regular file, character device or FIFO"));
    return false;
  }
  // The replacement would not need write access to the old file, but fopen
  // does: a file the user protected stays protected.
  if (exists && access(path.c_str(), W_OK) != 0) {
    SetError(error, OpenError(path, std::strerror(errno)));
    return false;
  }
  target_ = FollowLinks(path);
  const int fd = CreateTemporary(target_, &temporary_);
  if (fd < 0) {
    const int saved = errno;
    temporary_.clear();
    SetError(error, OpenError(path, std::strerror(saved)));
    return false;
  }
  if (exists) {
    // The replacement keeps what the old file had, as far as this process may
    // give it; the owner first, since a change of owner clears set-id bits.
    if ((st.st_uid != geteuid() || st.st_gid != getegid()) && fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Not permitted: the new file stays this process's, like any it creates.
    }
    fchmod(fd, st.st_mode & 0777);
  }
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    const int saved = errno;
    close(fd);
    Discard();
    SetError(error, OpenError(path, std::strerror(saved)));
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (!stream_) {
    SetError(error, "cannot write " + path_ + ": it is not open");
    return false;
  }
  // A write that failed earlier left its errno; fflush sets a fresh one.
  int failure = 0;
  if (std::fflush(stream_) != 0)
    failure = errno;
  else if (std::ferror(stream_))
    failure = errno != 0 ? errno : EIO;
  const int closed = std::fclose(stream_);
  stream_ = nullptr;
  if (closed != 0 && failure == 0) failure = errno;
  if (failure == 0 && !temporary_.empty() && rename(temporary_.c_str(), target_.c_str()) != 0) failure = errno;
  if (failure != 0) {
    Discard();
    SetError(error, "error writing " + path_ + ": " + std::strerror(failure));
    return false;
  }
  temporary_.clear();
  return true;
}

}  // namespace hosts
