#include "host/text_writer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/host_path.h"
#include "host/process.h"

namespace morva {

TextModeWriter::TextModeWriter(int fd, std::size_t bufferSize)
    : fd_(fd),
      terminal_(fd >= 0 && ::isatty(fd) == 1),
      unbuffered_(bufferSize == 0),
      capacity_(bufferSize == 0 ? 64 * 1024 : bufferSize),
      buffer_(new char[capacity_]) {}

TextModeWriter::~TextModeWriter() = default;

void TextModeWriter::fail(Status status) {
  if (failure_.ok()) failure_ = status;
}

std::size_t TextModeWriter::columns() const {
  struct winsize size {};
  if (!terminal_ || ::ioctl(fd_, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void TextModeWriter::adopt(int fd) {
  fd_ = fd;
  terminal_ = fd >= 0 && ::isatty(fd) == 1;
}

int TextModeWriter::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void TextModeWriter::writeOut(const char* bytes, std::size_t length) {
  while (length > 0 && failure_.ok()) {
    const ssize_t n = ::write(fd_, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) endOnClosedPipe();
      fail(Status::fromErrno(errno));
      return;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void TextModeWriter::put(const char* bytes, std::size_t length) {
  if (length > capacity_ - used_) {
    drain();
    if (length >= capacity_) {
      writeOut(bytes, length);
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes, length);
  used_ += length;
}

void TextModeWriter::write(std::string_view text) {
  if (!failure_.ok() || fd_ < 0) return;
  // Line ends become CR LF on their way into the buffer.
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    put(text.data(), end);
    put("\r\n", 2);
    text.remove_prefix(end + 1);
  }
  put(text.data(), text.size());
  if (unbuffered_) drain();
}

void TextModeWriter::drain() {
  if (used_ > 0 && fd_ >= 0) writeOut(buffer_.get(), used_);
  used_ = 0;
}

Status TextModeWriter::flush() {
  drain();
  return failure_;
}

Console::Console() : out_(1, 256 * 1024), err_(out_) {}

void Console::ErrorStream::write(std::string_view text) {
  // The output stream keeps its own failure; the phase that wrote to it reports it.
  static_cast<void>(out_.flush());
  // The messages show a name's characters below 0x20 as "?"; on a terminal DEL
  // goes the same way.
  if (terminal() && text.find('\x7f') != std::string_view::npos) {
    std::string shown(text);
    std::replace(shown.begin(), shown.end(), '\x7f', '?');
    TextModeWriter::write(shown);
    return;
  }
  TextModeWriter::write(text);
}

namespace {

bool sameObject(const struct stat& a, int fd) {
  struct stat b {};
  return fd >= 0 && ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

TextFile::TextFile(const IString& name, std::initializer_list<TextSink*> streams)
    : TextModeWriter(-1, 64 * 1024) {
  std::string path;
  opened_ = hostPathOf(name.view(), path);
  // Opened without emptying it: only an object that no stream writes to is emptied.
  const int fd =
      opened_.ok() ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666) : -1;
  if (opened_.ok() && fd < 0) opened_ = Status::fromErrno(errno);
  if (fd >= 0) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      opened_ = Status::fromErrno(errno);
    } else {
      for (TextSink* stream : streams) {
        if (stream != nullptr && sameObject(info, stream->descriptor())) through_ = stream;
      }
      if (through_ == nullptr && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
        opened_ = Status::fromErrno(errno);
      }
    }
    if (through_ != nullptr || !opened_.ok()) {
      ::close(fd);
    } else {
      adopt(fd);
    }
  }
  if (!opened_.ok()) fail(opened_);
}

TextFile::~TextFile() {
  // A caller that wants to know whether the file was written calls close() first;
  // a second close finds nothing left to fail.
  static_cast<void>(close());
}

void TextFile::write(std::string_view text) {
  if (through_ != nullptr) {
    through_->write(text);
  } else {
    TextModeWriter::write(text);
  }
}

Status TextFile::close() {
  if (through_ != nullptr) return through_->flush();
  drain();
  const int fd = release();
  if (fd >= 0 && ::close(fd) != 0) fail(Status::fromErrno(errno));
  return flush();
}

}  // namespace morva
