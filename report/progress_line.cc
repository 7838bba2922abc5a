#include "report/progress_line.h"

#include <utility>

namespace morva {

namespace {

constexpr std::chrono::milliseconds kInterval{250};

}  // namespace

// A run that ends within the first interval shows nothing.
ProgressLine::ProgressLine(TextSink& err, Clock now)
    : err_(err), now_(std::move(now)), shown_(err.terminal()), last_(now_()) {}

void ProgressLine::show(std::string_view text) {
  const auto now = now_();
  if (now - last_ < kInterval) return;
  last_ = now;
  // One column short of the width: a line that fills the last column leaves the
  // cursor waiting to wrap on some terminals.
  if (const std::size_t columns = err_.columns(); columns > 1 && text.size() >= columns) {
    text = text.substr(0, columns - 1);
  }
  std::string line = "\r";
  line += text;
  if (text.size() < width_) line.append(width_ - text.size(), ' ');
  width_ = text.size();
  err_.write(line);
}

void ProgressLine::erase() {
  if (width_ == 0) return;
  std::string blank = "\r";
  blank.append(width_, ' ');
  blank += '\r';
  width_ = 0;
  err_.write(blank);
}

}  // namespace morva
