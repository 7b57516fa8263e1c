// Where a test writes its files: a fresh scratch folder of its own, and the
// working directory for in-process programs that open files by bare name.
// Used by every test that writes a file, and by the program harness
// (run_program.h).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh empty folder for one test, removed with all it holds when the
// object goes. Named after the running test plus a unique suffix, under
// $TMPDIR (or /tmp), so tests run side by side, and two runs of the suite at
// once, never share a file.
class ScratchDir {
 public:
  ScratchDir() {
    std::string name = "kambrel-test";
    if (const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info())
      name += std::string("-") + t->test_suite_name() + "." + t->name();
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') c = '_';
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()))
      path_ = pattern;
    else
      ADD_FAILURE() << "cannot make a scratch folder " << pattern << ": " << std::strerror(errno);
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs in `dir` for as long as it lives (in-process programs open files by bare name).
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(previous_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace testing_support
