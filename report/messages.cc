/*
 * Builds "ERROR:" lines that name files, and masks control characters in names for display.
 */
#include "report/messages.h"

namespace morva {

IString shownName(std::string_view name) {
  IString shown(name);
  for (std::size_t i = 0; i < name.size(); ++i) {
    // A name byte at index i sits at position i + 1 in shown. Only bytes below 0x20 are masked;
    // 0x7F stays.
    if (static_cast<unsigned char>(name[i]) < 0x20) shown.at(i + 1) = '?';
  }
  return shown;
}

void maskForTerminal(char* begin, char* end) {
  for (char* at = begin; at < end; ++at) {
    const auto c = static_cast<unsigned char>(*at);
    if (c < 0x20 || c == 0x7F) *at = '?';
  }
}

void maskForTerminal(std::string& text, std::size_t from) {
  if (from < text.size()) maskForTerminal(text.data() + from, text.data() + text.size());
}

IString errorLine(std::string_view what, std::string_view name, const Status& reason) {
  IString line("ERROR: ");
  line.append(what);
  line += " -> ";
  line += shownName(name);
  // A default Status is ok, so an error line gets no parenthesised reason.
  if (!reason.ok()) {
    line += " (";
    line.append(reason.reason());
    line += ")";
  }
  return line;
}

}  // namespace morva
