#include "report/listing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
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

// Writes the lines' stamps by "%y.%m.%d " and "%H:%M:%S ". A listing holds few
// different days, so each day's text is made once and kept in a small table.
class StampWriter {
 public:
  char* write(char* out, const Stamp& stamp) {
    const std::int32_t day = stamp.date.dayNumber();
    Day& kept = days_[static_cast<std::uint32_t>(day) % days_.size()];
    if (!kept.made || kept.number != day) {
      const CivilDate date = civilFromDays(day);
      char* p = writeTwoDigits(kept.text, static_cast<unsigned>(date.year) % 100);
      *p++ = '.';
      p = writeTwoDigits(p, date.month);
      *p++ = '.';
      writeTwoDigits(p, date.day);
      kept.number = day;
      kept.made = true;
    }
    std::memcpy(out, kept.text, sizeof kept.text);
    out += sizeof kept.text;
    *out++ = ' ';
    const auto seconds = static_cast<unsigned>(stamp.time.seconds());
    out = writeTwoDigits(out, seconds / 3600);
    *out++ = ':';
    out = writeTwoDigits(out, seconds / 60 % 60);
    *out++ = ':';
    out = writeTwoDigits(out, seconds % 60);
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
// serial takes the place over. The texts kept are 2 MiB at most, none longer than
// 4 KiB: past that a directory is spelled for each of its lines, which costs about
// what writing the line costs, so that a deep tree, whose texts add up to the
// square of its depth, is listed in memory that grows with the tree.
class DirectoryTexts {
 public:
  std::string_view of(const SearchOrigin& directory) {
    if (directory.serial >= texts_.size()) texts_.resize(directory.serial + 1);
    Text& text = texts_[directory.serial];
    if (text.directory == &directory) return text.spelled;
    spell(directory, scratch_);
    if (scratch_.size() > kLongest || kept_ - text.spelled.size() + scratch_.size() > kMostKept) {
      return scratch_;
    }
    kept_ = kept_ - text.spelled.size() + scratch_.size();
    text.directory = &directory;
    text.spelled = scratch_;
    return text.spelled;
  }

 private:
  static constexpr std::size_t kMostKept = std::size_t{2} << 20;
  // A longer text costs little beside the line it is written into.
  static constexpr std::size_t kLongest = 4096;

  static void spell(const SearchOrigin& directory, std::string& into) {
    into.clear();
    forEachDirectoryPiece(directory, [&](std::string_view piece) { into.append(piece); });
    if (!endsWithSeparator(directory)) into.push_back('\\');
  }

  struct Text {
    const SearchOrigin* directory = nullptr;
    std::string spelled;
  };
  std::vector<Text> texts_;
  std::size_t kept_ = 0;  // bytes of the texts kept
  std::string scratch_;
};

// What the lines of one listing share.
struct LineWriter {
  StampWriter stamps;
  DirectoryTexts directories;
  bool terminal = false;
};

// Text written in place: room is made for a line, its bytes go straight in, and
// nothing is filled in first.
class LineBuffer {
 public:
  explicit LineBuffer(std::size_t capacity)
      : bytes_(std::make_unique<char[]>(capacity)), capacity_(capacity) {}
  // Room for at least count more bytes, at the end of the text.
  char* room(std::size_t count) {
    if (used_ + count > capacity_) {
      const std::size_t capacity = std::max(2 * capacity_, used_ + count);
      auto bytes = std::make_unique<char[]>(capacity);
      std::memcpy(bytes.get(), bytes_.get(), used_);
      bytes_ = std::move(bytes);
      capacity_ = capacity;
    }
    return bytes_.get() + used_;
  }
  // The text now ends at end, within the room last made.
  void endAt(const char* end) { used_ = static_cast<std::size_t>(end - bytes_.get()); }
  void append(std::string_view text) {
    endAt(static_cast<char*>(std::memcpy(room(text.size()), text.data(), text.size())) +
          text.size());
  }
  std::string_view text() const { return {bytes_.get(), used_}; }
  void clear() { used_ = 0; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Appends the entry's line and a line end. For a terminal, every control
// character of the name (below 0x20, and 0x7F) shows as "?", so that no name can
// move the cursor, colour the screen or fake a line; elsewhere the bytes stay.
void appendEntryLine(LineBuffer& out, const FileEntry& entry, LineWriter& writer) {
  const FullNamePieces name = entry.fullNamePieces();
  // An entry of a searched tree is its directory's text, then its name.
  const std::string_view directory =
      name.tree != nullptr ? writer.directories.of(*name.tree) : std::string_view();
  const std::size_t nameLength =
      name.tree != nullptr ? directory.size() + name.pieces.back().size() : name.length();
  char* p = out.room(kColumnsBeforeName + nameLength + 1);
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
  char* const nameAt = p;
  if (name.tree != nullptr) {
    p = put(p, directory);
    p = put(p, name.pieces.back());
  } else {
    name.forEach([&](std::string_view piece) { p = put(p, piece); });
  }
  if (writer.terminal) maskForTerminal(nameAt, p);
  *p++ = '\n';
  out.endAt(p);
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

// The count and the total, each padded on the left and never cut. A total too
// wide for its 11 columns keeps one blank before it, so that the line still
// splits into its words.
std::string summaryLine(std::size_t count, Total total) {
  std::string line = decimalOf(count);
  if (line.size() < 9) line.insert(0, 9 - line.size(), ' ');
  const std::string sum = decimalOf(total);
  line.append(" file(s)").append(sum.size() < 11 ? 11 - sum.size() : 1, ' ');
  return line.append(sum).append(" bytes used\n");
}

}  // namespace

IString listingLine(const FileEntry& entry, Layout layout) {
  if (layout == Layout::header) return IString(kHeader);
  if (layout != Layout::entryLine) return IString();
  LineBuffer line(256);
  LineWriter writer;
  appendEntryLine(line, entry, writer);
  const std::string_view text = line.text();
  return IString(text.substr(0, text.size() - 1));
}

IString listingText(const FileList& list, Layout layout) {
  FileList::Reader reader(list);
  const FileEntry* entry = reader.next();
  if (entry == nullptr) return "no files\n";
  IString text = listingLine(*entry, static_cast<Layout>(static_cast<int>(layout) + 1));
  Total total = 0;
  std::size_t count = 0;
  for (; entry != nullptr; entry = reader.next()) {
    text += listingLine(*entry, layout);
    text += '\n';
    total += entry->size();
    ++count;
  }
  return text + summaryLine(count, total).c_str();
}

Status writeListing(const FileList& list, TextSink& out) {
  FileList::Reader reader(list);
  const FileEntry* entry = reader.next();
  if (entry == nullptr) {
    if (reader.status().ok()) out.write("no files\n");
    return reader.status();
  }
  constexpr std::size_t kPiece = 128 * 1024;
  LineBuffer piece(kPiece + 4096);
  piece.append(kHeader);
  LineWriter writer;
  writer.terminal = out.terminal();
  Total total = 0;
  std::size_t count = 0;
  for (; entry != nullptr; entry = reader.next()) {
    appendEntryLine(piece, *entry, writer);
    total += entry->size();
    ++count;
    if (piece.text().size() >= kPiece) {
      out.write(piece.text());
      piece.clear();
    }
  }
  // A list that could not be read to its end has no summary.
  if (reader.status().ok()) piece.append(summaryLine(count, total));
  out.write(piece.text());
  return reader.status();
}

}  // namespace morva
