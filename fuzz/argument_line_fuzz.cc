// The argument line on any arguments (separated by zero bytes in the input).
#include <cstdint>
#include <string>
#include <vector>

#include "cmdline/argument_line.h"
#include "fuzz/fuzz_check.h"

using morva::ArgumentLine;
using morva::IString;

// The input is split at zero bytes into the arguments that follow the program name and an empty
// first argument. Both encoding characters are dropped. The line is built from these arguments,
// and then its encoding, its options and its parameters are checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments{"morva", ""};
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0') {
      arguments.emplace_back();
    } else if (c != ArgumentLine::kSeparator && c != ArgumentLine::kBlankMarker) {
      arguments.back() += c;  // arguments hold neither character of the encoding
    }
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(argument.c_str());
  const ArgumentLine line(static_cast<int>(argv.size()), argv.data());

  const IString encoded = line.encodedText();
  FUZZ_CHECK(encoded.at(1) == ArgumentLine::kSeparator);
  FUZZ_CHECK(encoded.at(encoded.length()) == ArgumentLine::kSeparator);
  std::size_t separators = 0;
  for (char c : encoded.view())
    separators += c == ArgumentLine::kSeparator;
  // The count of separators in the encoding must equal the number of arguments.
  FUZZ_CHECK(separators == arguments.size());

  std::vector<IString> names = {"S",     "O", "Filter", "CMDFile", "TXTFile", "?", "Help",
                                "-Help", "H", "Quiet",  "Delete",  "N",       ""};
  // The first argument after the program name, cut to 12 characters, is also tried as an option
  // name, so names that are actually present get probed.
  if (arguments.size() > 1) names.emplace_back(arguments[1].substr(0, 12).c_str());
  for (const IString& name : names) {
    const IString found = line.findOption(name);
    const bool off = line.switchOn(name, false);
    const bool on = line.switchOn(name, true);
    // For an option that is absent, switchOn gives back its default. For one that is present, the
    // answer does not depend on the default.
    FUZZ_CHECK(found.empty() ? (!off && on) : off == on);
    const IString value = line.optionValue(name, "default");
    FUZZ_CHECK(!found.empty() || value == "default");
    FUZZ_CHECK(!value.contains(ArgumentLine::kBlankMarker));
    FUZZ_CHECK(!value.contains(ArgumentLine::kSeparator));
    // Only run, so that any numeric text can reach it; its result is not checked.
    line.numericOption(name, 7);
  }
  for (std::size_t n = 0; n <= 4; ++n) {
    const IString parameter = line.parameter(n, "default");
    if (parameter == "default") continue;
    FUZZ_CHECK(!parameter.empty());
    // A parameter that is found is never empty, never starts like an option and holds no
    // separator.
    FUZZ_CHECK(parameter.at(1) != '/' && parameter.at(1) != '-');
    FUZZ_CHECK(!parameter.contains(ArgumentLine::kSeparator));
  }
  return 0;
}
