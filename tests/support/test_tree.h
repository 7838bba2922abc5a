// Fixtures for tests that touch the file system: a temporary directory tree with
// set sizes and stamps, and a guard that runs a test from inside it.
#ifndef MORVA_TESTS_SUPPORT_TEST_TREE_H_
#define MORVA_TESTS_SUPPORT_TEST_TREE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace morva::testing {

// Seconds since 1970-01-01 00:00:00 UTC of a UTC calendar moment.
std::int64_t utcSeconds(int year, unsigned month, unsigned day, unsigned hour = 0,
                        unsigned minute = 0, unsigned second = 0);

// A fresh directory below /tmp, readable by everyone, removed with all it holds.
class TempTree {
 public:
  TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  ~TempTree();

  const std::string& path() const { return path_; }
  // The host path of a relative name ("a/b.txt").
  std::string at(const std::string& relative) const;

  // Creates the directories on the way and a file of size bytes (sparse) whose
  // last-write and last-access times are set when given (seconds, UTC).
  void file(const std::string& relative, std::uint64_t size = 0, std::int64_t lastWrite = -1,
            std::int64_t lastAccess = -1) const;
  void fileWithContent(const std::string& relative, const std::string& content) const;
  void directory(const std::string& relative) const;
  void symlink(const std::string& target, const std::string& relative) const;
  void fifo(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  std::string content(const std::string& relative) const;
  // A chain of levels directories named component below the tree, and a file of
  // that name at its bottom, made one name at a time: the chain may be longer than
  // the host's path limit. Gives the relative name of the file in program form.
  // With everyLevel, a file of that name stands in every directory of the chain.
  std::string deepFile(int levels, const std::string& component, const std::string& file,
                       bool everyLevel = false) const;
  bool deepFileExists(int levels, const std::string& component, const std::string& file) const;
  // Every file below the tree, as sorted relative names.
  std::vector<std::string> files() const;

 private:
  std::string path_;
};

// Runs the rest of a scope in another working directory.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& path);
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  ~WorkingDirectory();

 private:
  std::string previous_;
};

}  // namespace morva::testing

#endif  // MORVA_TESTS_SUPPORT_TEST_TREE_H_
