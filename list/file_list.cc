#include "list/file_list.h"

#include <cassert>
#include <limits>

#include "platform/file_services.h"

namespace morva {

namespace {

bool isDotName(const FILEFINDBUF4& record) {
  return record.achName[0] == '.' &&
         (record.achName[1] == '\0' || (record.achName[1] == '.' && record.achName[2] == '\0'));
}

// Calls found(record) for every object that a search of text with mask returns;
// the search is closed also when it found nothing.
template <typename Found>
void searchAll(const IString& text, ULONG mask, Found found) {
  FILEFINDBUF4 record;
  HDIR handle = HDIR_SYSTEM;
  ULONG count = 1;
  Status status = DosFindFirst(text, handle, mask, record, sizeof record, count, FIL_QUERYEASIZE);
  while (status.ok()) {
    if (!isDotName(record)) found(record);
    status = DosFindNext(handle, record, sizeof record, count);
  }
  DosFindClose(handle);
}

}  // namespace

FileList::FileList(const IString& skeleton, int recurse) {
  gather(skeleton, (recurse & 1) != 0);
}

void FileList::gather(const IString& skeleton, bool recurse) {
  const FileEntry pattern(skeleton);
  // A URL or network name names nothing this host can search; a drive with no
  // directory after it (C:*.TXT) names no directory on a host without drives.
  if (pattern.form() != NameForm::local) return;
  const IString prefix = pattern.directoryPrefix();
  if (!prefix.empty() && prefix.at(prefix.length()) != '\\') return;
  const IString& name = pattern.name();

  // The start directory is the prefix without its separator; the root's text is
  // empty, and its entries carry "\" so that their full names begin with it.
  IString start = prefix.empty() ? IString(".") : prefix.slice(1, prefix.length() - 1);
  std::deque<IString> pending{start};
  while (!pending.empty()) {
    const IString& directory = pending.front();
    const IString entryDirectory = directory.empty() ? IString("\\") : directory;
    const IString separator = directory + "\\";
    searchAll(separator + name, FILE_NORMAL,
              [&](const FILEFINDBUF4& record) { entries_.emplace_back(record, entryDirectory); });
    if (recurse) {
      searchAll(separator + "*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY,
                [&](const FILEFINDBUF4& record) {
                  pending.push_back(separator + IString(record.achName, record.cchName));
                });
    }
    pending.pop_front();
  }
}

void FileList::reorder(const std::vector<std::uint32_t>& order) {
  assert(order.size() == entries_.size());
  // Follows each cycle of the permutation once, moving every entry exactly once.
  std::vector<bool> placed(order.size(), false);
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (placed[start] || order[start] == start) continue;
    FileEntry held = std::move(entries_[start]);
    std::size_t at = start;
    while (order[at] != start) {
      entries_[at] = std::move(entries_[order[at]]);
      placed[at] = true;
      at = order[at];
    }
    entries_[at] = std::move(held);
    placed[at] = true;
  }
}

}  // namespace morva
