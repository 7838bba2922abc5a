// The texts of the error lines that name files.
#ifndef MORVA_REPORT_MESSAGES_H_
#define MORVA_REPORT_MESSAGES_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "values/istring.h"
#include "values/status.h"

namespace morva {

// A name as an error line shows it: every control character (below 0x20) as "?",
// so that no name can break the line or speak to the terminal.
IString shownName(std::string_view name);

// Shows every control character of text from position from on (below 0x20, and
// 0x7F) as "?": what a name becomes on a terminal, where it must not move the
// cursor, colour the screen or fake a line.
void maskForTerminal(std::string& text, std::size_t from = 0);
// The same for the bytes from begin to end.
void maskForTerminal(char* begin, char* end);

// "ERROR: " what " -> " name, then " (" reason ")" when a reason is given.
IString errorLine(std::string_view what, std::string_view name, const Status& reason = Status());

}  // namespace morva

#endif  // MORVA_REPORT_MESSAGES_H_
