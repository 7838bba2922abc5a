// A line on a terminal that shows how far long work has come, such as "12345
// files, 678 directories", rewritten a few times a second in place and erased
// before anything else is written, so that the lines that stay on the screen are
// the ones the run writes anyway. Where the error stream is no terminal, nothing
// at all is written. The line is cut to the terminal's width, so that it never
// wraps onto a row that erasing would leave behind.
#ifndef MORVA_REPORT_PROGRESS_LINE_H_
#define MORVA_REPORT_PROGRESS_LINE_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "host/text_sink.h"

namespace morva {

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // now tells the time; tests give a clock of their own.
  explicit ProgressLine(TextSink& err, Clock now = std::chrono::steady_clock::now);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { erase(); }

  // Whether it writes at all.
  bool shown() const { return shown_; }
  // Cheap enough to call for every file: looks at the clock only now and then.
  template <typename Text>
  void update(Text text) {
    if (shown_ && ++calls_ % 256 == 0) show(text());
  }
  // Takes the line off the screen, if one stands there.
  void erase();

 private:
  void show(std::string_view text);

  TextSink& err_;
  Clock now_;
  bool shown_;
  std::size_t calls_ = 0;
  std::size_t width_ = 0;  // of the line on the screen
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace morva

#endif  // MORVA_REPORT_PROGRESS_LINE_H_
