#include "tests/support/test_tree.h"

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

#include "platform/calendar.h"

namespace morva::testing {

namespace fs = std::filesystem;

namespace {

// Tests compare local times as UTC: fix the zone before anything reads it.
const bool kUtc = [] { return ::setenv("TZ", "UTC", 1) == 0; }();

void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

std::int64_t utcSeconds(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                        unsigned second) {
  return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

TempTree::TempTree() {
  (void)kUtc;
  std::string pattern = "/tmp/morva-test-XXXXXX";
  check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  path_ = pattern;
  ::chmod(path_.c_str(), 0755);
}

TempTree::~TempTree() {
  std::error_code ignored;
  // Give back every permission a test took away, so that all can be removed.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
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

std::vector<std::string> TempTree::files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(path_)) {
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
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

}  // namespace morva::testing
