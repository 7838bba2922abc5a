#include "report/progress_line.h"

namespace morva {

namespace {

constexpr std::chrono::milliseconds kInterval{250};

}  // namespace

// A run that ends within the first interval shows nothing.
ProgressLine::ProgressLine(TextSink& err)
    : err_(err), shown_(err.terminal()), last_(std::chrono::steady_clock::now()) {}

void ProgressLine::show(std::string_view text) {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < kInterval) return;
  last_ = now;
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
