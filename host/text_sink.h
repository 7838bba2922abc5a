// Where the program's text goes: the console streams, the two output files, or a
// string in tests. Every line end is written as "\n"; a text-mode sink of the host
// turns it into CR LF on its way out.
#ifndef MORVA_HOST_TEXT_SINK_H_
#define MORVA_HOST_TEXT_SINK_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "values/status.h"

namespace morva {

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void write(std::string_view text) = 0;
  // Passes on what is buffered; gives the first failure since the sink was made.
  // After a failure the sink drops what it is given.
  virtual Status flush() { return Status(); }
  // Whether the text reaches a terminal, where a name must not move the cursor.
  virtual bool terminal() const { return false; }
  // The width of that terminal in columns, or 0 when unknown.
  virtual std::size_t columns() const { return 0; }
  // The host descriptor the text is written to, or -1.
  virtual int descriptor() const { return -1; }
  // Writes text and a line end in one write.
  void line(std::string_view text);
  // Writes the same line count times, in as few writes as is reasonable.
  void repeatLine(std::string_view text, std::size_t count);
};

class StringSink : public TextSink {
 public:
  void write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace morva

#endif  // MORVA_HOST_TEXT_SINK_H_
