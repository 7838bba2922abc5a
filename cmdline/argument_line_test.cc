/*
 * Checks ArgumentLine through its lookups. Each test builds a line from a list of arguments, then
 * compares the encoded text or what a lookup returns, including the defaults each lookup falls
 * back on.
 */
#include "cmdline/argument_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace morva {
namespace {

// Puts a command name first, because argv[0] is not part of the line.
ArgumentLine lineOf(std::vector<const char*> args) {
  args.insert(args.begin(), "morva");
  return ArgumentLine(static_cast<int>(args.size()), args.data());
}

TEST(ArgumentLineTest, EncodesSeparatorsAndBlankMarkers) {
  // An empty line is the opening separator alone.
  EXPECT_EQ(lineOf({}).encodedText(), "\x1D");
  EXPECT_EQ(lineOf({"*.txt", "/S", "/TXTFile=my list.txt"}).encodedText(),
            "\x1D*.txt\x1D/S\x1D/TXTFile=my\x1Clist.txt\x1D");
}

TEST(ArgumentLineTest, NoArgumentsGiveEveryDefault) {
  ArgumentLine line = lineOf({});
  EXPECT_TRUE(line.switchOn("S", true));
  EXPECT_FALSE(line.switchOn("S", false));
  EXPECT_EQ(line.optionValue("O", "dflt"), "dflt");
  EXPECT_EQ(line.parameter(1, "*"), "*");
  EXPECT_EQ(line.numericOption("N", 7), 7);
}

TEST(ArgumentLineTest, SwitchTable) {
  struct Case {
    std::vector<const char*> args;
    bool expected;  // with default off
  };
  // An option matches only when its name is followed by the argument's end or a mark, so "/Sx" and
  // "/Size=5" are other options, and "a/S" has no prefix at its start. "/S=-" has the value "-",
  // which ends in "-" and so turns the switch off. In {"/S-", "/Sx"} the last S is still "/S-".
  const std::vector<Case> cases = {
      {{"/S"}, true},         {{"-S"}, true},          {{"+S"}, true},   {{"/s"}, true},
      {{"/S-"}, false},       {{"/S+"}, true},         {{"/S:x"}, true}, {{"/S=-"}, false},
      {{"/S", "/S-"}, false}, {{"/S-", "/S"}, true},   {{"/Sx"}, false}, {{"/Size=5"}, false},
      {{"a/S"}, false},       {{"/S-", "/Sx"}, false}, {{"S"}, false},
  };
  for (const Case& c : cases) {
    ArgumentLine line = lineOf(c.args);
    EXPECT_EQ(line.switchOn("S", false), c.expected) << line.encodedText();
  }
  // Default on survives "/Sx", which shows the false above was the default and not an off.
  EXPECT_TRUE(lineOf({"/Sx"}).switchOn("S", true));
  for (const char* quiet : {"/QUIET", "/quiet", "-Quiet", "+qUIET"}) {
    EXPECT_TRUE(lineOf({quiet}).switchOn("Quiet", false)) << quiet;
  }
}

TEST(ArgumentLineTest, OptionValues) {
  struct Case {
    std::vector<const char*> args;
    const char* name;
    const char* expected;
  };
  // "/O:N", "/Ox" gives N because "/Ox" names another option. "/Filter" is not O, so the default
  // comes back.
  const std::vector<Case> cases = {
      {{"/O:n-"}, "O", "n-"},
      {{"/O-N"}, "O", "N"},
      {{"/o=N,S"}, "O", "N,S"},
      {{"/O"}, "O", ""},
      {{"/O:"}, "O", ""},
      {{"/O:N", "x", "/O:S"}, "O", "S"},
      {{"/O:N", "/Ox"}, "O", "N"},
      {{"/TXTFile=my list.txt"}, "TXTFile", "my list.txt"},
      {{"/CMDFile"}, "CMDFile", ""},
      {{"-cmdfile+Do.Cmd"}, "CMDFile", "Do.Cmd"},
      {{"/Filter"}, "O", "default"},
  };
  for (const Case& c : cases) {
    ArgumentLine line = lineOf(c.args);
    EXPECT_EQ(line.optionValue(c.name, "default"), c.expected) << line.encodedText();
  }
}

TEST(ArgumentLineTest, FindOptionKeepsTypedCaseAndMarkers) {
  ArgumentLine line = lineOf({"/txtfile=A b", "/Q"});
  EXPECT_EQ(line.findOption("TXTFILE"),
            "/txtfile=A\x1C"
            "b");
  // The bare form answers "+", which switchOn reads as on.
  EXPECT_EQ(line.findOption("q"), "+");
  EXPECT_EQ(line.findOption("X"), "");
}

TEST(ArgumentLineTest, Parameters) {
  EXPECT_EQ(lineOf({"/S", "*.txt"}).parameter(1, "*"), "*.txt");
  // Only "/" and "-" keep an argument out of the parameters, so "+abc" is parameter 1 and, on the
  // next line, also switch ABC.
  EXPECT_EQ(lineOf({"+abc", "x"}).parameter(1, "*"), "+abc");
  EXPECT_TRUE(lineOf({"+abc"}).switchOn("ABC", false));
  EXPECT_EQ(lineOf({"a b", "-x", "c"}).parameter(1, ""), "a b");
  EXPECT_EQ(lineOf({"a b", "-x", "c"}).parameter(2, ""), "c");
  EXPECT_EQ(lineOf({"a\tb"}).parameter(2, ""), "b");   // a tab splits the argument
  EXPECT_EQ(lineOf({"", "x"}).parameter(1, ""), "x");  // an empty argument gives no word
  EXPECT_EQ(lineOf({"x"}).parameter(2, "dflt"), "dflt");
}

TEST(ArgumentLineTest, NumericOption) {
  struct Case {
    const char* arg;
    std::int32_t expected;
  };
  // Digits are read up to the first other character ("12abc" is 12, "abc" is 0). A blank before
  // the sign is skipped, an empty value gives the default, and the last two saturate to the 32-bit
  // limits.
  for (const Case& c : {Case{"/N:12abc", 12}, Case{"/N:abc", 0}, Case{"/N:", 99},
                        Case{"/N= -17", -17}, Case{"/N:+5", 5}, Case{"/N:99999999999", 2147483647},
                        Case{"/N:-99999999999", -2147483647 - 1}}) {
    EXPECT_EQ(lineOf({c.arg}).numericOption("N", 99), c.expected) << c.arg;
  }
}

}  // namespace
}  // namespace morva
