/*
 * Tests the writers of a batch command file and of a plain name list, both as text sent to a
 * StringSink and as files written by name. The command text is the fixed preamble kHead, one line
 * per entry, then an ":end" label. The cases cover quoted, doubled and refused names, an empty
 * list, CR LF line ends on disk, and files that cannot be written. Each failure is counted in the
 * return value and reported as an error line.
 */
#include "report/command_file.h"

#include <gtest/gtest.h>

#include "host/host_path.h"
#include "tests/support/entries.h"
#include "tests/support/run_morva.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

using testing::crlf;
using testing::listOf;
using testing::TempTree;

// The usage line names the command file itself; commandText passes "sub\\Do.Cmd", and the disk
// test swaps in the real file name.
const std::string kHead =
    "@ECHO off\n"
    "\n"
    "ECHO This file was created automatically by Morva\n"
    "ECHO for the purposes of processing a group of files\n"
    "\n"
    "IF \"%1\" == \"\" GOTO usage\n"
    "GOTO process\n"
    "\n"
    ":Usage\n"
    "\n"
    "  ECHO Usage:\n"
    "  ECHO   sub\\Do.Cmd [p1] [p2] [p3]... [p9]\n"
    "  ECHO Where:\n"
    "  ECHO   [p1] [file] [p2] [p3] [p4]... [p9]\n"
    "  GOTO end\n"
    "\n"
    ":Process\n"
    "\n";

// The errors are handed back only when errorText is given, so tests that expect no refused names
// can ignore them.
std::string commandText(const FileList& list, std::string* errorText = nullptr) {
  StringSink out;
  StringSink errors;
  writeCommandText(list, "sub\\Do.Cmd", out, errors);
  if (errorText) *errorText = errors.text();
  return out.text();
}

// kHead is 18 lines; the blank line and ":end" after it make 20.
TEST(CommandFileTest, EmptyListGivesTwentyLines) {
  EXPECT_EQ(commandText(FileList()), kHead + "\n:end\n");
}

// The name sits between %1 and %2..%9, as the usage text describes: the first argument is the
// command, the rest follow the file.
TEST(CommandFileTest, OneLinePerEntry) {
  EXPECT_EQ(commandText(listOf({{".\\A.TXT"}, {".\\SUB\\B"}})),
            kHead +
                "  %1 .\\A.TXT %2 %3 %4 %5 %6 %7 %8 %9\n"
                "  %1 .\\SUB\\B %2 %3 %4 %5 %6 %7 %8 %9\n"
                "\n:end\n");
}

// A space or one of &=,;()^|<> puts the name in quotes, and "%" is written as "%%". A name holding
// a double quote or a control character is left out and reported. "!$'" passes unquoted.
TEST(CommandFileTest, NamesTheInterpreterWouldReadAsMoreAreQuotedOrLeftOut) {
  std::string errors;
  const std::string text = commandText(listOf({{".\\my file"},
                                               {".\\100%"},
                                               {".\\a&b"},
                                               {".\\x=y,z;(1)^|<>"},
                                               {".\\say \"hi\""},
                                               {".\\line\nfeed"},
                                               {".\\esc\x1b[2J"},
                                               {".\\del\x7f"},
                                               {".\\plain-name!$'"}}),
                                       &errors);
  EXPECT_EQ(text, kHead +
                      "  %1 \".\\my file\" %2 %3 %4 %5 %6 %7 %8 %9\n"
                      "  %1 \".\\100%%\" %2 %3 %4 %5 %6 %7 %8 %9\n"
                      "  %1 \".\\a&b\" %2 %3 %4 %5 %6 %7 %8 %9\n"
                      "  %1 \".\\x=y,z;(1)^|<>\" %2 %3 %4 %5 %6 %7 %8 %9\n"
                      "  %1 .\\plain-name!$' %2 %3 %4 %5 %6 %7 %8 %9\n"
                      "\n:end\n");
  // Error lines show bytes below 0x20 as "?" (newline, ESC), but DEL (0x7f) stays as it is.
  EXPECT_EQ(errors,
            "ERROR: cannot write name to command file -> .\\say \"hi\"\n"
            "ERROR: cannot write name to command file -> .\\line?feed\n"
            "ERROR: cannot write name to command file -> .\\esc?[2J\n"
            "ERROR: cannot write name to command file -> .\\del\x7f\n");
}

// The plain list does no quoting: spaces, tabs and "%" pass through. A name with a carriage return
// is refused, and the return value counts refusals: 1 here, 0 for the empty list.
TEST(CommandFileTest, TextFile) {
  StringSink empty;
  StringSink errors;
  EXPECT_EQ(writeNameListText(FileList(), empty, errors), 0u);
  EXPECT_EQ(empty.text(), "");
  StringSink out;
  EXPECT_EQ(writeNameListText(listOf({{".\\a b"}, {".\\cr\rhere"}, {".\\tab\tok"}, {".\\%"}}), out,
                              errors),
            1u);
  EXPECT_EQ(out.text(), ".\\a b\n.\\tab\tok\n.\\%\n");
  EXPECT_EQ(errors.text(), "ERROR: cannot write name to text file -> .\\cr?here\n");
}

// The file starts at 5000 bytes, so a shorter result proves the old content is cut off rather than
// overwritten in place.
TEST(CommandFileTest, FilesOnDiskUseCrLfAndReplaceLongerFiles) {
  TempTree tree;
  tree.fileWithContent("out.cmd", std::string(5000, 'x'));
  const IString name = programNameOf(tree.at("out.cmd"));
  StringSink output;
  StringSink errors;
  EXPECT_EQ(writeNameList(listOf({{".\\A"}, {".\\B"}}), name, output, errors), 0u);
  EXPECT_EQ(tree.content("out.cmd"), ".\\A\r\n.\\B\r\n");
  EXPECT_EQ(writeNameList(FileList(), name, output, errors), 0u);
  EXPECT_EQ(tree.content("out.cmd"), "");
  EXPECT_EQ(writeCommandFile(FileList(), name, output, errors), 0u);
  std::string expected = kHead + "\n:end\n";
  // "sub\\Do.Cmd" is 10 characters in the source text; it is replaced by the name actually
  // written.
  expected.replace(expected.find("sub\\Do.Cmd"), 10, name.str());
  EXPECT_EQ(tree.content("out.cmd"), crlf(expected));
  EXPECT_EQ(errors.text(), "");
  EXPECT_EQ(output.text(), "");
}

// Three failures with their reasons: a missing parent directory, a directory as the target, and a
// drive-letter name on a host without drives.
TEST(CommandFileTest, AFileThatCannotBeWrittenIsReported) {
  TempTree tree;
  tree.directory("dir");
  StringSink output;
  StringSink errors;
  const IString missing = programNameOf(tree.at("no/such/dir/out.txt"));
  EXPECT_EQ(writeNameList(listOf({{"A"}}), missing, output, errors), 1u);
  EXPECT_EQ(writeCommandFile(listOf({{"A"}}), programNameOf(tree.at("dir")), output, errors), 1u);
  EXPECT_EQ(writeNameList(listOf({{"A"}}), "C:\\OUT.TXT", output, errors), 1u);
  EXPECT_EQ(errors.text(), "ERROR: cannot write -> " + missing.str() +
                               " (No such file or directory)\n"
                               "ERROR: cannot write -> " +
                               programNameOf(tree.at("dir")).str() +
                               " (Is a directory)\n"
                               "ERROR: cannot write -> C:\\OUT.TXT (no drives on this host)\n");
  StringSink full;
  // A separate sink checks the full-device message alone; writing there fails with "No space left
  // on device".
  EXPECT_EQ(writeNameList(listOf({{"A"}}), "\\dev\\full", output, full), 1u);
  EXPECT_EQ(full.text(), "ERROR: cannot write -> \\dev\\full (No space left on device)\n");
}

}  // namespace
}  // namespace morva
