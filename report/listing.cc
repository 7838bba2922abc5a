#include "report/listing.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "report/messages.h"
#include "report/unit_prefix.h"
#include "values/calendar.h"

namespace morva {

namespace {

constexpr std::string_view kHeader =
    "Last Write        Last Access       Creation          Size   Name\n"
    "----------------- ----------------- ----------------- ------ -------------------\n";
constexpr std::size_t kColumnsBeforeName = 61;

// "00" to "99", for writing two digits at once.
constexpr auto kTwoDigits = [] {
  std::array<char, 200> digits{};
  for (unsigned i = 0; i < 100; ++i) {
    digits[2 * i] = static_cast<char>('0' + i / 10);
    digits[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return digits;
}();

char* putTwoDigits(char* out, unsigned value) {
  std::memcpy(out, &kTwoDigits[2 * value], 2);
  return out + 2;
}

// Writes the lines' stamps by "%y.%m.%d " and "%H:%M:%S ". A listing holds few
// different days, so each day's text is made once and kept in a small table.
class StampWriter {
 public:
  char* write(char* out, const Stamp& stamp) {
    const std::int32_t day = stamp.date.dayNumber();
    Day& kept = days_[static_cast<std::uint32_t>(day) % days_.size()];
    if (!kept.made || kept.number != day) {
      const CivilDate date = civilFromDays(day);
      char* p = putTwoDigits(kept.text, static_cast<unsigned>(date.year) % 100);
      *p++ = '.';
      p = putTwoDigits(p, date.month);
      *p++ = '.';
      putTwoDigits(p, date.day);
      kept.number = day;
      kept.made = true;
    }
    std::memcpy(out, kept.text, sizeof kept.text);
    out += sizeof kept.text;
    *out++ = ' ';
    const auto seconds = static_cast<unsigned>(stamp.time.seconds());
    out = putTwoDigits(out, seconds / 3600);
    *out++ = ':';
    out = putTwoDigits(out, seconds / 60 % 60);
    *out++ = ':';
    out = putTwoDigits(out, seconds % 60);
    *out++ = ' ';
    return out;
  }

 private:
  struct Day {
    std::int32_t number = 0;
    bool made = false;
    char text[8];
  };
  std::array<Day, 256> days_{};
};

// The text of each directory of a searched tree that the lines name, with the
// separator a file's name follows, spelled once for the whole listing. Kept by
// the directory's serial in its tree; a directory of another tree with the same
// serial takes the place over.
class DirectoryTexts {
 public:
  std::string_view of(const SearchOrigin& directory) {
    if (directory.serial >= texts_.size()) texts_.resize(directory.serial + 1);
    Text& text = texts_[directory.serial];
    if (text.directory != &directory) {
      text.directory = &directory;
      text.spelled.clear();
      forEachDirectoryPiece(directory, [&](std::string_view piece) { text.spelled.append(piece); });
      if (!endsWithSeparator(directory)) text.spelled.push_back('\\');
    }
    return text.spelled;
  }

 private:
  struct Text {
    const SearchOrigin* directory = nullptr;
    std::string spelled;
  };
  std::vector<Text> texts_;
};

// What the lines of one listing share.
struct LineWriter {
  StampWriter stamps;
  DirectoryTexts directories;
  bool terminal = false;
};

// Appends the entry's line, without a line end. For a terminal, every control
// character of the name (below 0x20, and 0x7F) shows as "?", so that no name can
// move the cursor, colour the screen or fake a line; elsewhere the bytes stay.
void appendEntryLine(std::string& out, const FileEntry& entry, LineWriter& writer) {
  const FullNamePieces name = entry.fullNamePieces();
  const std::size_t at = out.size();
  out.resize(at + kColumnsBeforeName + 32);
  char* p = out.data() + at;
  p = writer.stamps.write(p, entry.lastWrite());
  p = writer.stamps.write(p, entry.lastAccess());
  p = writer.stamps.write(p, entry.creation());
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
  if (name.tree != nullptr) {
    // An entry of a searched tree: its directory's text, then its name.
    out.append(writer.directories.of(*name.tree));
    out.append(name.pieces.back());
  } else {
    name.forEach([&](std::string_view piece) { out.append(piece); });
  }
  if (writer.terminal) maskForTerminal(out, nameAt);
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
  LineWriter writer;
  appendEntryLine(line, entry, writer);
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
  LineWriter writer;
  writer.terminal = out.terminal();
  Total total = 0;
  // The names of a sorted list lie anywhere in memory: ask for them a few lines early.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0, n = list.size(); i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(list.at(i + kAhead + 1).nameAddress());
    const FileEntry& entry = list.at(i + 1);
    appendEntryLine(piece, entry, writer);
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
