/*
 * Splits a filter expression into field, operator and data triples and removes from a list the
 * entries that a known triple matches. apply() runs the triples in order, each on what the earlier
 * ones kept. A triple with a word it does not know removes nothing and only counts the entries it
 * reached. writeErrors() turns those counts into repeated lines, so apply() may run over many
 * parts before writeErrors() is called once.
 */
#include "list/filter.h"

#include <cstdlib>
#include <vector>

#include "list/expression_words.h"

namespace morva {

namespace {

enum class Field { size, creation, lastAccess, lastWrite, unknown };
enum class Operator { greater, less, equal, unknown };

Field fieldOf(const IString& word) {
  if (word == "S") return Field::size;
  if (word == "C") return Field::creation;
  if (word == "LA") return Field::lastAccess;
  if (word == "LW") return Field::lastWrite;
  return Field::unknown;
}

// EQ is known only for sizes: "C,EQ,19970101" gets a bad-operator line, since a stamp is compared
// as text, by GT or LT only.
Operator operatorOf(const IString& word, Field field) {
  if (word == "GT") return Operator::greater;
  if (word == "LT") return Operator::less;
  if (word == "EQ" && field == Field::size) return Operator::equal;
  return Operator::unknown;
}

// The true stamp: a file written in 1975 is before 19800101.
Stamp stampOf(const FileEntry& entry, Field field) {
  // Only stamp fields reach this, as apply() handles size apart, so the default stands for
  // lastWrite.
  switch (field) {
    case Field::creation:
      return entry.trueStamp(StampOf::creation);
    case Field::lastAccess:
      return entry.trueStamp(StampOf::lastAccess);
    default:
      return entry.trueStamp(StampOf::lastWrite);
  }
}

template <typename T>
bool holds(Operator op, const T& value, const T& data) {
  switch (op) {
    case Operator::greater:
      return value > data;
    case Operator::less:
      return value < data;
    default:
      return value == data;
  }
}

}  // namespace

std::uint64_t filterNumber(const IString& word) {
  return std::strtoull(word.data(), nullptr, 10);
}

Filter::Filter(const IString& expression) {
  const std::vector<IString> words = expressionWords(expression);
  // size() - at never underflows, as at stays at most size(); seven words make two triples and
  // drop the seventh, and two words make none.
  for (std::size_t at = 0; words.size() - at >= 3; at += 3) {
    comparisons_.push_back(Comparison{words[at], words[at + 1], words[at + 2]});
  }
}

void Filter::apply(FileList& list) {
  for (Comparison& comparison : comparisons_) {
    const Field field = fieldOf(comparison.field);
    const Operator op =
        field == Field::unknown ? Operator::unknown : operatorOf(comparison.op, field);
    if (op == Operator::unknown) {
      // Adding rather than setting keeps the count across parts, so the error lines match what a
      // whole list would give.
      comparison.reached += list.size();
      continue;
    }
    if (field == Field::size) {
      const std::uint64_t number = filterNumber(comparison.data);
      list.removeIf([&](const FileEntry& entry) { return holds(op, entry.size(), number); });
    } else {
      const std::string_view dataBytes = comparison.data.view();
      list.removeIf([&](const FileEntry& entry) {
        char key[Stamp::kKeyLength];
        stampOf(entry, field).writeKey(key);
        // The key is compared byte by byte with the word, so a shorter word acts as a prefix: key
        // 19970101000000 is greater than 19970101, and LW,GT,19970101 removes that whole day.
        const std::strong_ordering order = IString::compareBytes({key, sizeof key}, dataBytes);
        return op == Operator::greater ? order > 0 : order < 0;
      });
    }
  }
}

std::size_t Filter::writeErrors(TextSink& errors) const {
  std::size_t errorLines = 0;
  for (const Comparison& comparison : comparisons_) {
    const Field field = fieldOf(comparison.field);
    if (field != Field::unknown && operatorOf(comparison.op, field) != Operator::unknown) continue;
    const IString line = field == Field::unknown
                             ? IString("ERROR: bad filter parameter -> ") + comparison.field
                             : IString("ERROR: bad operator -> ") + comparison.op;
    // A count of zero, as for an empty list, writes nothing.
    errors.repeatLine(line.view(), comparison.reached);
    errorLines += comparison.reached;
  }
  return errorLines;
}

std::size_t filter(FileList& list, const IString& expression, TextSink& errors) {
  Filter filter(expression);
  filter.apply(list);
  return filter.writeErrors(errors);
}

}  // namespace morva
