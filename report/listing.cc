#include "report/listing.h"

#include <string>

#include "platform/calendar.h"
#include "report/unit_prefix.h"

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

// Appends the entry's line, without a line end.
void appendEntryLine(std::string& out, const FileEntry& entry) {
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
  name.forEach([&](std::string_view piece) { out.append(piece); });
}

// The count and the total, each padded on the left and never cut.
std::string summaryLine(std::size_t count, std::uint64_t total) {
  auto padded = [](const IString& number, std::size_t width) {
    return number.length() >= width ? number : number.padLeft(width);
  };
  return (padded(IString::fromUnsigned(count), 9) + " file(s)" +
          padded(IString::fromUnsigned(total), 11) + " bytes used\n")
      .str();
}

}  // namespace

IString listingLine(const FileEntry& entry, int layout) {
  if (layout == 2) return IString(kHeader);
  if (layout != 1) return IString();
  std::string line;
  appendEntryLine(line, entry);
  return IString(line);
}

IString listingText(const FileList& list, int layout) {
  if (list.empty()) return "no files\n";
  IString text = listingLine(list.at(1), layout + 1);
  std::uint64_t total = 0;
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
  std::uint64_t total = 0;
  // The names of a sorted list lie anywhere in memory: ask for them a few lines early.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0, n = list.size(); i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(list.at(i + kAhead + 1).name().data());
    const FileEntry& entry = list.at(i + 1);
    appendEntryLine(piece, entry);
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
