#include "report/progress_line.h"

#include <gtest/gtest.h>

#include <string>

namespace morva {
namespace {

using Time = std::chrono::steady_clock::time_point;
using std::chrono::milliseconds;

class TerminalSink : public StringSink {
 public:
  explicit TerminalSink(std::size_t columns = 0) : columns_(columns) {}
  bool terminal() const override { return true; }
  std::size_t columns() const override { return columns_; }

 private:
  std::size_t columns_;
};

// A clock that stands still until the test moves it on.
struct TestClock {
  Time now{};
  ProgressLine::Clock clock() {
    return [this] { return now; };
  }
};

void callOften(ProgressLine& progress, const std::string& text) {
  for (int i = 0; i < 256; ++i)
    progress.update([&] { return text; });
}

TEST(ProgressLineTest, ShowsAFewTimesASecondOnATerminalAndLeavesNothingBehind) {
  TerminalSink terminal;
  TestClock time;
  {
    ProgressLine progress(terminal, time.clock());
    callOften(progress, "1 files");
    EXPECT_EQ(terminal.text(), "");  // nothing within the first quarter second
    time.now += milliseconds(300);
    callOften(progress, "12345 files, 6 directories");
    EXPECT_EQ(terminal.text(), "\r12345 files, 6 directories");
    time.now += milliseconds(100);
    callOften(progress, "12346 files");  // too soon again
    time.now += milliseconds(200);
    callOften(progress, "9 files");
    EXPECT_EQ(terminal.text(), "\r12345 files, 6 directories\r9 files                   ");
  }
  // Erased when it goes: blanks over what stood there, the cursor back at the start.
  EXPECT_EQ(terminal.text(), "\r12345 files, 6 directories\r9 files                   \r       \r");

  StringSink file;
  {
    ProgressLine progress(file, time.clock());
    EXPECT_FALSE(progress.shown());
    time.now += milliseconds(300);
    callOften(progress, "1 files");
  }
  EXPECT_EQ(file.text(), "");
}

// In a narrow terminal the line is cut short of the last column, so that it never
// wraps onto a row that erasing would leave behind.
TEST(ProgressLineTest, FitsANarrowTerminal) {
  TerminalSink terminal(20);
  TestClock time;
  {
    ProgressLine progress(terminal, time.clock());
    time.now += milliseconds(300);
    callOften(progress, "12345 files, 678 directories");
  }
  EXPECT_EQ(terminal.text(), "\r12345 files, 678 di\r" + std::string(19, ' ') + "\r");
}

}  // namespace
}  // namespace morva
