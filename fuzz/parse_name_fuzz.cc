// Name parsing on any text.
#include <cstdint>

#include "files/file_entry.h"
#include "fuzz/fuzz_check.h"

using morva::FileEntry;
using morva::IString;
using morva::NameForm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The entry is static, so each input is parsed over what the one before left. This tests that
  // parsing replaces every part.
  static FileEntry entry;
  const IString text(reinterpret_cast<const char*>(data), size);
  entry.parseName(text);
  const IString full = entry.fullName();
  FUZZ_CHECK(full == full.trim());
  // The full name must be as long as its pieces joined.
  FUZZ_CHECK(full.length() == entry.fullNamePieces().length());
  FUZZ_CHECK(entry.drive().length() <= 1);
  FUZZ_CHECK(!entry.contentLoaded());
  const IString prefix = entry.directoryPrefix();
  // For URL and network names the prefix stays empty and the full name is the trimmed name. For
  // local ones the full name is the trimmed prefix plus the name.
  if (entry.form() != NameForm::local) {
    FUZZ_CHECK(prefix.empty());
    FUZZ_CHECK(full == entry.name().trim());
  } else {
    FUZZ_CHECK(full == (prefix + entry.name()).trim());
    // A local name never carries a separator in its name part.
    FUZZ_CHECK(!entry.name().contains('\\'));
  }
  // The network form is chosen exactly when the text starts with two backslashes.
  FUZZ_CHECK((entry.form() == NameForm::unc) == (text.view().substr(0, 2) == "\\\\"));
  // The full name is parsed again so that parse outputs also serve as inputs.
  entry.parseName(full);
  return 0;
}
