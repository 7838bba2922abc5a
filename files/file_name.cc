// Splitting a name text into the parts of a FileEntry, and joining them back.

#include "files/file_entry.h"

namespace morva {

const IString FileEntry::kNone;

namespace {

// The character at position 2, read the way the parse has always read it: a text
// shorter than two characters is first lengthened with blanks, and the lengthened
// text is the one the parse goes on with.
char secondCharacter(IString& text) {
  if (text.length() < 2) text.at(2);
  return static_cast<const IString&>(text).at(2);
}

bool beginsWith(const IString& text, std::string_view prefix) {
  return text.view().substr(0, prefix.size()) == prefix;
}

// Cuts the host off a network or ftp name: the text before the first separator.
// A text without that separator is all host and leaves nothing behind it.
IString takeHost(IString& text, char separator) {
  const std::size_t at = text.find(separator);
  if (at == 0) {
    IString host = text;
    text = IString();
    return host;
  }
  IString host = text.slice(1, at - 1);
  text = text.slice(at + 1);
  return host;
}

}  // namespace

void FileEntry::setHost(IString host) {
  if (hasRare_ || !host.empty()) rare().host = std::move(host);
}

void FileEntry::setDrive(IString drive) {
  if (hasRare_ || !drive.empty()) rare().drive = std::move(drive);
}

void FileEntry::parseName(IString text) {
  if (beginsWith(text, "\\\\")) {
    form_ = NameForm::unc;
    noFileAccess_ = false;
    chunkedTransfer_ = true;
  } else if (text.contains("://")) {
    form_ = NameForm::url;
    noFileAccess_ = true;
    chunkedTransfer_ = true;
  } else {
    form_ = NameForm::local;
    noFileAccess_ = false;
    chunkedTransfer_ = false;
  }
  setHost(IString());
  setDrive(IString());
  setDirectory(IString());
  inTree_ = false;
  name_ = CompactText();
  contentLoaded_ = false;
  identity_ = FileIdentity{};
  originRef().reset();
  switch (form_) {
    case NameForm::local:
      parseLocal(std::move(text));
      break;
    case NameForm::url:
      parseUrl(std::move(text));
      break;
    case NameForm::unc:
      parseUnc(std::move(text));
      break;
  }
}

void FileEntry::parseLocal(IString text) {
  if (secondCharacter(text) == ':') {
    setDrive(IString(text.at(1)));
    text = text.slice(3);
  }
  const std::size_t cut = text.findLast('\\');
  if (cut == 0) {
    setName(text.trim());
    return;
  }
  setName(text.slice(cut + 1));
  setDirectory(cut == 1 ? IString("\\") : text.slice(1, cut - 1));
}

void FileEntry::parseUrl(IString text) {
  if (beginsWith(text, "file:///")) {
    text = text.slice(9);
    setHost("localhost");
    if (secondCharacter(text) == '|') {
      setDrive(IString(text.at(1)));
      text = text.slice(3);
    } else {
      setDirectory("/");
    }
  } else if (beginsWith(text, "ftp://")) {
    text = text.slice(7);
    setHost(takeHost(text, '/'));
    if (secondCharacter(text) == ':') {
      setDrive(IString(text.at(1)));
      text = text.slice(3);
    } else {
      setDirectory("/");
    }
  } else {
    return;  // another scheme: no parts
  }
  const std::size_t cut = text.findLast('/');
  if (cut == 0) {
    setName(text);
    return;
  }
  setName(text.slice(cut + 1));
  if (cut == 1) {
    setDirectory("/");
  } else {
    setDirectory(storedDirectory() + text.slice(1, cut - 1));
  }
}

void FileEntry::parseUnc(IString text) {
  text = text.slice(3);
  IString host = takeHost(text, '\\');
  host.toUpper();
  setHost(std::move(host));
  if (secondCharacter(text) == '$') {
    setDrive(IString(text.at(1)));
    text = text.slice(3);
  }
  const std::size_t cut = text.findLast('\\');
  if (cut == 0) {
    setName(text);
    return;
  }
  setName(text.slice(cut + 1));
  setDirectory(cut == 1 ? IString("\\") : text.slice(1, cut - 1));
}

IString FileEntry::directoryPrefix() const {
  IString prefix;
  if (form_ != NameForm::local) return prefix;
  if (!drive().empty()) {
    prefix += drive();
    prefix += ':';
  }
  const IString directoryText = directory();
  if (!directoryText.empty()) {
    prefix += directoryText;
    if (directoryText.at(directoryText.length()) != '\\') prefix += '\\';
  }
  return prefix;
}

std::size_t FullNamePieces::length() const {
  std::size_t total = 0;
  forEach([&](std::string_view piece) { total += piece.size(); });
  return total;
}

FullNamePieces FileEntry::fullNamePieces() const {
  FullNamePieces full;
  if (inTree_) {
    // The tree's texts were trimmed when it was searched, and its names end in no
    // white space.
    full.tree = origin().get();
    full.pieces[3] = endsWithSeparator(*origin()) ? std::string_view() : "\\";
    full.pieces[4] = name_.view();
    return full;
  }
  if (form_ == NameForm::local) {
    const IString& directory = storedDirectory();
    const bool separator = !directory.empty() && directory.at(directory.length()) != '\\';
    const IString& letter = drive();
    full.pieces = {letter.view(), letter.empty() ? std::string_view() : ":", directory.view(),
                   separator ? "\\" : std::string_view(), name_.view()};
  } else {
    full.pieces[4] = name_.view();
  }
  // White space off both ends of the whole, across the pieces.
  for (std::string_view& piece : full.pieces) {
    while (!piece.empty() && IString::isWhiteSpace(piece.front()))
      piece.remove_prefix(1);
    if (!piece.empty()) break;
  }
  for (auto piece = full.pieces.rbegin(); piece != full.pieces.rend(); ++piece) {
    while (!piece->empty() && IString::isWhiteSpace(piece->back()))
      piece->remove_suffix(1);
    if (!piece->empty()) break;
  }
  return full;
}

IString FileEntry::fullName() const {
  const FullNamePieces full = fullNamePieces();
  IString name;
  name.reserve(full.length());
  full.forEach([&](std::string_view piece) { name.append(piece); });
  return name;
}

}  // namespace morva
