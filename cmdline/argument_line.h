// ArgumentLine holds the whole command line as one encoded text and answers three
// kinds of question about it: is a switch on, what value has an option, which text
// is the n-th positional parameter. No lookup reports an error: each falls back on
// the default its caller gives.
//
// The encoding: the argument separator 0x1D opens the line and follows every
// argument; every blank inside an argument is replaced by the blank marker 0x1C.
// Options are written with a prefix "/", "-" or "+", the name (letters matched
// without regard to case), and either nothing more or one of ":", "=", "+", "-"
// followed by a value. The last occurrence of an option wins.
#ifndef MORVA_CMDLINE_ARGUMENT_LINE_H_
#define MORVA_CMDLINE_ARGUMENT_LINE_H_

#include <cstdint>

#include "values/istring.h"

namespace morva {

class ArgumentLine {
 public:
  static constexpr char kSeparator = '\x1D';
  static constexpr char kBlankMarker = '\x1C';

  // argc counts the command name, which is not part of the line.
  ArgumentLine(int argc, const char* const* argv);

  // Off when the found option text ends with "-"; on otherwise; the default when
  // the name is not given.
  bool switchOn(const IString& name, bool byDefault) const;
  // The text after the name and its mark, blanks restored; empty for the bare form.
  IString optionValue(const IString& name, const IString& byDefault) const;
  // The n-th argument (from 1) that does not begin with "/" or "-".
  IString parameter(std::size_t n, const IString& byDefault) const;
  // The option value read as a signed decimal number, saturated to 32 bits.
  std::int32_t numericOption(const IString& name, std::int32_t byDefault) const;
  IString encodedText() const { return line_; }

  // The last argument that gives the option: "+" for the bare form, else the whole
  // argument from its prefix on (typed case, blank markers in place); empty if none.
  IString findOption(const IString& name) const;

 private:
  IString line_;
  IString upperLine_;
};

}  // namespace morva

#endif  // MORVA_CMDLINE_ARGUMENT_LINE_H_
