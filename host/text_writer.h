// Text-mode output on this host: every LF written leaves as CR LF, on the console
// as in the two output files. A writer keeps the first failure and drops what it
// is given afterwards.
#ifndef MORVA_HOST_TEXT_WRITER_H_
#define MORVA_HOST_TEXT_WRITER_H_

#include <initializer_list>
#include <memory>
#include <string>

#include "host/text_sink.h"
#include "values/istring.h"
#include "values/status.h"

namespace morva {

class TextModeWriter : public TextSink {
 public:
  // bufferSize 0 writes every text at once.
  TextModeWriter(int fd, std::size_t bufferSize);
  TextModeWriter(const TextModeWriter&) = delete;
  TextModeWriter& operator=(const TextModeWriter&) = delete;
  ~TextModeWriter() override;

  void write(std::string_view text) override;
  Status flush() override;
  bool terminal() const override { return terminal_; }
  std::size_t columns() const override;
  int descriptor() const override { return fd_; }

 protected:
  int fd() const { return fd_; }
  void fail(Status status);
  // Takes fd to write to. REQUIRES: the writer has none.
  void adopt(int fd);
  // Gives up the descriptor without closing it.
  int release();
  // Passes on what the buffer holds; a failure is kept for flush() to give.
  void drain();

 private:
  void writeOut(const char* bytes, std::size_t length);
  // Copies bytes into the buffer as they are, passing on what it holds when full.
  void put(const char* bytes, std::size_t length);

  int fd_;
  bool terminal_;
  bool unbuffered_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  Status failure_;
};

// The standard output and error streams. The error stream is unbuffered and
// passes on what the output stream holds before each of its writes, so that
// messages and listing appear in the order written.
class Console {
 public:
  Console();
  TextSink& out() { return out_; }
  TextSink& err() { return err_; }

 private:
  class ErrorStream : public TextModeWriter {
   public:
    explicit ErrorStream(TextSink& out) : TextModeWriter(2, 0), out_(out) {}
    void write(std::string_view text) override;

   private:
    TextSink& out_;
  };

  TextModeWriter out_;
  ErrorStream err_;
};

// A text file opened for writing: created, or emptied when it exists. A name
// that stands for the very object one of the given streams already writes to
// (/dev/stdout, or the file the output is redirected to) is written through that
// stream instead, so that it is neither emptied nor overwritten out of order.
class TextFile : public TextModeWriter {
 public:
  // Opens name (program form); check status() before writing.
  TextFile(const IString& name, std::initializer_list<TextSink*> streams);
  ~TextFile() override;
  void write(std::string_view text) override;
  // A file written through a stream reaches what that stream reaches.
  bool terminal() const override {
    return through_ != nullptr ? through_->terminal() : TextModeWriter::terminal();
  }
  Status status() const { return opened_; }
  // Writes what is left and closes the file; gives the first failure.
  Status close();

 private:
  Status opened_;
  TextSink* through_ = nullptr;
};

}  // namespace morva

#endif  // MORVA_HOST_TEXT_WRITER_H_
