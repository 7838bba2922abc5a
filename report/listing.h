// The listing: a two-line column header, one line per entry in the list's order,
// and a summary line with the count and the total size; or "no files" alone for an
// empty list.
//
//   Last Write        Last Access       Creation          Size   Name
//   97.03.15 13:45:58 01.01.01 00:00:00 80.01.01 00:00:00  1.05M .\SUB\A.TXT
//           1 file(s)     1050000 bytes used
#ifndef MORVA_REPORT_LISTING_H_
#define MORVA_REPORT_LISTING_H_

#include "files/file_entry.h"
#include "host/text_sink.h"
#include "list/file_list.h"
#include "values/istring.h"
#include "values/status.h"

namespace morva {

// What listingLine gives: the entry's line without a line end, or the two header
// lines, each with its line end. Any other value gives empty text.
enum class Layout : int { entryLine = 1, header = 2 };

IString listingLine(const FileEntry& entry, Layout layout);

// The whole report: the header (the layout after layout), the entry lines
// (layout), the summary.
IString listingText(const FileList& list, Layout layout);

// Writes the report of layout 1 to out as it is built, in pieces; on a terminal
// the control characters of names show as "?". A list kept in runs that cannot
// be read to its end ends its listing there, with no summary; gives why.
Status writeListing(const FileList& list, TextSink& out);

}  // namespace morva

#endif  // MORVA_REPORT_LISTING_H_
