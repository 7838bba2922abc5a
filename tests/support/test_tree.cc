/*
 * Builds real file trees under /tmp for tests with POSIX calls and std::filesystem. TempTree makes
 * a fresh directory with mkdtemp and fills it with files of set size and times, links, FIFOs and
 * chains deeper than the path limit. Its destructor removes everything one descriptor-relative
 * name at a time. WorkingDirectory moves the process into a directory for a scope and back. TZ is
 * fixed to UTC during static initialisation, before any test reads the zone.
 */
#include "tests/support/test_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "values/calendar.h"

namespace morva::testing {

namespace fs = std::filesystem;

namespace {

// Tests compare local times as UTC: fix the zone before anything reads it.
const bool kUtc = [] { return ::setenv("TZ", "UTC", 1) == 0; }();

// errno is read here, so check must come straight after the call whose result it tests.
void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

std::int64_t utcSeconds(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                        unsigned second) {
  // Adds the time of day to the day's start: 02:30:15 adds 2*3600 + 30*60 + 15 = 9015 seconds.
  return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

TempTree::TempTree() {
  (void)kUtc;
  std::string pattern = "/tmp/morva-test-XXXXXX";
  // mkdtemp writes the chosen name over the XXXXXX in pattern and creates the directory with mode
  // 0700; the chmod below widens it to 0755.
  check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  path_ = pattern;
  ::chmod(path_.c_str(), 0755);
}

namespace {

// Removes everything below the open directory fd, one name at a time relative to
// it, so that trees deeper than the host's path limit go too.
void removeBelow(int fd) {
  // A duplicate goes to fdopendir because closedir closes the descriptor it owns; the caller's fd
  // stays open for the unlinkat calls below.
  DIR* directory = ::fdopendir(::dup(fd));
  if (directory == nullptr) return;
  // All names are gathered and the stream closed before anything is removed, so removal does not
  // disturb readdir and each level holds one descriptor.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(directory);
  for (const std::string& name : names) {
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW makes a link to a directory be unlinked as a link, never descended.
    if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // The directory is given mode 0700 first, so a test that took permissions away can still have
    // it emptied; O_NOFOLLOW refuses a link put in its place.
    if (S_ISDIR(info.st_mode)) {
      ::fchmodat(fd, name.c_str(), 0700, 0);
      const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (child >= 0) {
        removeBelow(child);
        ::close(child);
      }
      ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(fd, name.c_str(), 0);
    }
  }
}

}  // namespace

TempTree::~TempTree() {
  ::chmod(path_.c_str(), 0700);
  const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd >= 0) {
    removeBelow(fd);
    ::close(fd);
  }
  ::rmdir(path_.c_str());
}

std::string TempTree::at(const std::string& relative) const {
  return path_ + "/" + relative;
}

void TempTree::directory(const std::string& relative) const {
  fs::create_directories(at(relative));
}

void TempTree::file(const std::string& relative, std::uint64_t size, std::int64_t lastWrite,
                    std::int64_t lastAccess) const {
  const std::string path = at(relative);
  fs::create_directories(fs::path(path).parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  check(fd >= 0, "open " + path);
  check(::ftruncate(fd, static_cast<off_t>(size)) == 0, "ftruncate " + path);
  // A negative time leaves that stamp alone through UTIME_OMIT; nanoseconds are zero. ftruncate
  // makes the file sparse.
  if (lastWrite >= 0 || lastAccess >= 0) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    if (lastAccess >= 0) times[0] = {static_cast<time_t>(lastAccess), 0};
    if (lastWrite >= 0) times[1] = {static_cast<time_t>(lastWrite), 0};
    check(::futimens(fd, times) == 0, "futimens " + path);
  }
  ::close(fd);
}

void TempTree::fileWithContent(const std::string& relative, const std::string& content) const {
  const std::string path = at(relative);
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

void TempTree::symlink(const std::string& target, const std::string& relative) const {
  check(::symlink(target.c_str(), at(relative).c_str()) == 0, "symlink " + relative);
}

void TempTree::fifo(const std::string& relative) const {
  check(::mkfifo(at(relative).c_str(), 0644) == 0, "mkfifo " + relative);
}

bool TempTree::exists(const std::string& relative) const {
  struct stat info {};
  return ::lstat(at(relative).c_str(), &info) == 0;
}

std::string TempTree::content(const std::string& relative) const {
  std::ifstream in(at(relative), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string TempTree::deepFile(int levels, const std::string& component, const std::string& file,
                               bool everyLevel) const {
  // fd walks down one level at a time, and the level above is closed once the next is open.
  // mkdirat's result is not checked, so a directory already there is reused. With levels 2,
  // component "d" and file "f", the result is ".\d\d\f".
  int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
  std::string name = ".";
  for (int i = 0; i < levels; ++i) {
    // The file is made before descending, so with everyLevel the tree's top holds one too.
    if (everyLevel) ::close(::openat(fd, file.c_str(), O_WRONLY | O_CREAT, 0644));
    ::mkdirat(fd, component.c_str(), 0755);
    const int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    check(next >= 0, "openat " + component);
    fd = next;
    name += "\\" + component;
  }
  const int created = ::openat(fd, file.c_str(), O_WRONLY | O_CREAT, 0644);
  check(created >= 0, "create " + file);
  ::close(created);
  ::close(fd);
  return name + "\\" + file;
}

bool TempTree::deepFileExists(int levels, const std::string& component,
                              const std::string& file) const {
  int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
  // The walk stops at the first level that cannot be opened, and the answer is then false.
  for (int i = 0; i < levels && fd >= 0; ++i) {
    const int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  if (fd < 0) return false;
  struct stat info {};
  const bool exists = ::fstatat(fd, file.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  ::close(fd);
  return exists;
}

std::vector<std::string> TempTree::files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(path_)) {
    // is_directory follows links, so a link to a directory is left out, while links to files and
    // FIFOs are listed.
    if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), path_).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

WorkingDirectory::WorkingDirectory(const std::string& path) {
  previous_ = fs::current_path().string();
  fs::current_path(path);
}

WorkingDirectory::~WorkingDirectory() {
  // The error_code form keeps the destructor from throwing when the old directory is gone.
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

}  // namespace morva::testing
