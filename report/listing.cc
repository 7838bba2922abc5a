#include "report/listing.h"

#include <string>

#include "report/messages.h"
#include "report/unit_prefix.h"
#include "values/calendar.h"

namespace morva {

namespace {

constexpr std::string_view kHeader =
    "Last Write        Last Access       Creation          Size   Name\n"
    "----------------- ----------------- ----------------- ------ -------------------\n";
constexpr std::size_t kColumnsBeforeName = 61;

// The stamp by "%y.%m.%d " and "%H:%M:%S ", written directly: three per line.
char* writeStamp(char* out, const Stamp& stamp) {
  const CivilDate date = civilFromDays(stamp.date.dayNumber());
  out = writeTwoDigits(out, static_cast<unsigned>(date.year) % 100);
  *out++ = '.';
  out = writeTwoDigits(out, date.month);
  *out++ = '.';
  out = writeTwoDigits(out, date.day);
  *out++ = ' ';
  out = writeTwoDigits(out, stamp.time.hour());
  *out++ = ':';
  out = writeTwoDigits(out, stamp.time.minute());
  *out++ = ':';
  out = writeTwoDigits(out, stamp.time.second());
  *out++ = ' ';
  return out;
}

// Appends the entry's line, without a line end. For a terminal, every control
// character of the name (below 0x20, and 0x7F) shows as "?", so that no name can
// move the cursor, colour the screen or fake a line; elsewhere the bytes stay.
void appendEntryLine(std::string& out, const FileEntry& entry, bool terminal = false) {
  const FullNamePieces name = entry.fullNamePieces();
  const std::size_t at = out.size();
  out.resize(at + kColumnsBeforeName + 32);
  char* p = out.data() + at;
  p = writeStamp(p, entry.lastWrite());
  p = writeStamp(p, entry.lastAccess());
  p = writeStamp(p, entry.creation());
  char size[32];
  const std::size_t sizeLength = static_cast<std::size_t>(writeSizeText(size, entry.size()) - size);
  // padLeft to 6: blanks in front, or the rightmost six characters.
  for (std::size_t i = sizeLength; i < 6; ++i)
    *p++ = ' ';
  for (std::size_t i = sizeLength > 6 ? sizeLength - 6 : 0; i < sizeLength; ++i)
    *p++ = size[i];
  *p++ = ' ';
  out.resize(static_cast<std::size_t>(p - out.data()));
  const std::size_t nameAt = out.size();
  name.forEach([&](std::string_view piece) { out.append(piece); });
  if (terminal) maskForTerminal(out, nameAt);
}

// The sum of the sizes, wide enough never to wrap: a list would need 2^64 files of
// the largest size to reach the top of it.
__extension__ using Total = unsigned __int128;

std::string decimalOf(Total value) {
  char digits[40];
  char* end = digits + sizeof digits;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + static_cast<unsigned>(value % 10));
    value /= 10;
  } while (value != 0);
  return std::string(p, end);
}

// The count and the total, each padded on the left and never cut.
std::string summaryLine(std::size_t count, Total total) {
  auto padded = [](std::string number, std::size_t width) {
    if (number.size() < width) number.insert(0, width - number.size(), ' ');
    return number;
  };
  return padded(decimalOf(count), 9) + " file(s)" + padded(decimalOf(total), 11) + " bytes used\n";
}

}  // namespace

IString listingLine(const FileEntry& entry, Layout layout) {
  if (layout == Layout::header) return IString(kHeader);
  if (layout != Layout::entryLine) return IString();
  std::string line;
  appendEntryLine(line, entry);
  return IString(line);
}

IString listingText(const FileList& list, Layout layout) {
  if (list.empty()) return "no files\n";
  IString text = listingLine(list.at(1), static_cast<Layout>(static_cast<int>(layout) + 1));
  Total total = 0;
  for (const FileEntry& entry : list) {
    text += listingLine(entry, layout);
    text += '\n';
    total += entry.size();
  }
  return text + summaryLine(list.size(), total).c_str();
}

void writeListing(const FileList& list, TextSink& out) {
  if (list.empty()) {
    out.write("no files\n");
    return;
  }
  constexpr std::size_t kPiece = 128 * 1024;
  std::string piece(kHeader);
  piece.reserve(kPiece + 4096);
  const bool terminal = out.terminal();
  Total total = 0;
  // The names of a sorted list lie anywhere in memory: ask for them a few lines early.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0, n = list.size(); i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(list.at(i + kAhead + 1).nameAddress());
    const FileEntry& entry = list.at(i + 1);
    appendEntryLine(piece, entry, terminal);
    piece.push_back('\n');
    total += entry.size();
    if (piece.size() >= kPiece) {
      out.write(piece);
      piece.clear();
    }
  }
  piece += summaryLine(list.size(), total);
  out.write(piece);
}

}  // namespace morva
