#include "report/messages.h"

namespace morva {

IString shownName(std::string_view name) {
  IString shown(name);
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (static_cast<unsigned char>(name[i]) < 0x20) shown.at(i + 1) = '?';
  }
  return shown;
}

void maskForTerminal(std::string& text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) text[i] = '?';
  }
}

IString errorLine(std::string_view what, std::string_view name, const Status& reason) {
  IString line("ERROR: ");
  line.append(what);
  line += " -> ";
  line += shownName(name);
  if (!reason.ok()) {
    line += " (";
    line.append(reason.reason());
    line += ")";
  }
  return line;
}

}  // namespace morva
