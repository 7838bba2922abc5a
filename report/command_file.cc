/*
 * Builds the two hand-off files from a FileList. Each writer reads the list entry by entry,
 * assembles the full name, checks it and appends it to a buffer. The buffer goes to the sink
 * whenever it reaches 64 KiB. The command text is a head naming fileName, one call line per name
 * and then a tail; the name list is one name per line. writeCommandFile and writeNameList pass the
 * opened named file as the sink, and every function returns how many error lines it wrote.
 */
#include "report/command_file.h"

#include <functional>
#include <string>

#include "host/text_writer.h"
#include "report/messages.h"

namespace morva {

namespace {

// The head ends in the middle of the usage line; writeCommandText appends fileName and then
// kCommandMiddle to finish it.
constexpr std::string_view kCommandHead =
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
    "  ECHO   ";
constexpr std::string_view kCommandMiddle =
    " [p1] [p2] [p3]... [p9]\n"
    "  ECHO Where:\n"
    "  ECHO   [p1] [file] [p2] [p3] [p4]... [p9]\n"
    "  GOTO end\n"
    "\n"
    ":Process\n"
    "\n";
constexpr std::string_view kCommandTail =
    "\n"
    ":end\n";

// Buffered text is written once it reaches this size, so the buffer holds at most one piece plus
// one line.
constexpr std::size_t kPiece = 64 * 1024;

// Codes below 0x20, and DEL.
bool isControl(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == '\x7f';
}

void assignFullName(std::string& name, const FileEntry& entry) {
  name.clear();
  entry.fullNamePieces().forEach([&](std::string_view piece) { name.append(piece); });
}

// Characters that make the command interpreter read more than a name.
bool needsQuotes(char c) {
  // Includes "%", so any name holding one is quoted and gets it doubled.
  return std::string_view(" &|<>^(),;=%").find(c) != std::string_view::npos;
}

// A list kept in runs that could not be read back: one error line.
std::size_t readFailure(const FileList::Reader& reader, TextSink& errors) {
  errors.line(errorLine("cannot read", reader.where(), reader.status()).view());
  return 1;
}

std::size_t writeFileText(const IString& fileName, TextSink& output, TextSink& errors,
                          const std::function<std::size_t(TextSink&, TextSink&)>& writeText) {
  TextFile file(fileName, {&output, &errors});
  if (!file.status().ok()) {
    errors.line(errorLine("cannot write", fileName.view(), file.status()).view());
    return 1;
  }
  // A failed close adds one error line to those writeText counted.
  std::size_t errorLines = writeText(file, errors);
  if (const Status status = file.close(); !status.ok()) {
    errors.line(errorLine("cannot write", fileName.view(), status).view());
    ++errorLines;
  }
  return errorLines;
}

}  // namespace

std::size_t writeCommandText(const FileList& list, const IString& fileName, TextSink& out,
                             TextSink& errors) {
  const bool terminal = out.terminal();
  std::string text(kCommandHead);
  text.append(fileName.view());
  text.append(kCommandMiddle);
  std::size_t errorLines = 0;
  std::string name;
  FileList::Reader reader(list);
  while (const FileEntry* next = reader.next()) {
    const FileEntry& entry = *next;
    assignFullName(name, entry);
    bool quote = false;
    bool unsafe = false;
    for (char c : name) {
      // Names are checked before any masking; a refused name is counted and left out.
      unsafe |= c == '"' || isControl(c);
      quote |= needsQuotes(c);
    }
    if (unsafe) {
      errors.line(errorLine("cannot write name to command file", name).view());
      ++errorLines;
      continue;
    }
    if (terminal) maskForTerminal(name);
    // Example: "a&b" becomes `  %1 "a&b" %2 ... %9` and "50%" becomes "50%%" in quotes, so the
    // command in %1 gets the name as its first argument and %2 to %9 after it.
    text.append("  %1 ");
    if (quote) {
      text.push_back('"');
      for (char c : name) {
        if (c == '%') text.push_back('%');
        text.push_back(c);
      }
      text.push_back('"');
    } else {
      text.append(name);
    }
    text.append(" %2 %3 %4 %5 %6 %7 %8 %9\n");
    if (text.size() >= kPiece) {
      out.write(text);
      text.clear();
    }
  }
  if (!reader.status().ok()) {
    // The file ends where the list could not be read: no usage tail, and the error.
    out.write(text);
    return errorLines + readFailure(reader, errors);
  }
  // The usage tail is appended only when the whole list was read.
  text.append(kCommandTail);
  out.write(text);
  return errorLines;
}

std::size_t writeNameListText(const FileList& list, TextSink& out, TextSink& errors) {
  // On a terminal, no name may speak to it (the listing shows names alike).
  const bool terminal = out.terminal();
  std::string text;
  std::size_t errorLines = 0;
  std::string name;
  FileList::Reader reader(list);
  while (const FileEntry* next = reader.next()) {
    const FileEntry& entry = *next;
    assignFullName(name, entry);
    // Only CR and LF are refused, since the text file needs nothing more than one name per line.
    if (name.find_first_of("\r\n") != std::string::npos) {
      errors.line(errorLine("cannot write name to text file", name).view());
      ++errorLines;
      continue;
    }
    if (terminal) maskForTerminal(name);
    text.append(name);
    text.push_back('\n');
    if (text.size() >= kPiece) {
      out.write(text);
      text.clear();
    }
  }
  // An empty list writes nothing to out.
  if (!text.empty()) out.write(text);
  if (!reader.status().ok()) errorLines += readFailure(reader, errors);
  return errorLines;
}

std::size_t writeCommandFile(const FileList& list, const IString& fileName, TextSink& output,
                             TextSink& errors) {
  // The lambda gets the opened file as its out, so the text goes into the named file.
  return writeFileText(fileName, output, errors, [&](TextSink& out, TextSink& err) {
    return writeCommandText(list, fileName, out, err);
  });
}

std::size_t writeNameList(const FileList& list, const IString& fileName, TextSink& output,
                          TextSink& errors) {
  return writeFileText(fileName, output, errors, [&](TextSink& out, TextSink& err) {
    return writeNameListText(list, out, err);
  });
}

}  // namespace morva
