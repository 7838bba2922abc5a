#include "report/progress_line.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace morva {
namespace {

class TerminalSink : public StringSink {
 public:
  bool terminal() const override { return true; }
};

void callOften(ProgressLine& progress, const std::string& text) {
  for (int i = 0; i < 256; ++i)
    progress.update([&] { return text; });
}

TEST(ProgressLineTest, ShowsAFewTimesASecondOnATerminalAndLeavesNothingBehind) {
  TerminalSink terminal;
  {
    ProgressLine progress(terminal);
    callOften(progress, "1 files");
    EXPECT_EQ(terminal.text(), "");  // nothing within the first quarter second
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    callOften(progress, "12345 files, 6 directories");
    EXPECT_EQ(terminal.text(), "\r12345 files, 6 directories");
    callOften(progress, "12346 files");  // too soon again
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    callOften(progress, "9 files");
    EXPECT_EQ(terminal.text(), "\r12345 files, 6 directories\r9 files                   ");
  }
  // Erased when it goes: blanks over what stood there, the cursor back at the start.
  EXPECT_EQ(terminal.text(), "\r12345 files, 6 directories\r9 files                   \r       \r");

  StringSink file;
  {
    ProgressLine progress(file);
    EXPECT_FALSE(progress.shown());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    callOften(progress, "1 files");
  }
  EXPECT_EQ(file.text(), "");
}

}  // namespace
}  // namespace morva
