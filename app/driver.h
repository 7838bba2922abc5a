// The command's driver: the banner, then either the usage text or one run through
// the phases in their fixed order: gather, filter, sort, list, delete, write the
// command file, write the text file. Each phase that runs announces itself on the
// error stream. The exit status is 1 when the run wrote any "ERROR:" line, else 0.
#ifndef MORVA_APP_DRIVER_H_
#define MORVA_APP_DRIVER_H_

#include <string_view>
#include <vector>

#include "host/text_sink.h"
#include "list/file_list.h"
#include "list/sort.h"
#include "values/istring.h"

namespace morva {

extern const std::string_view kUsageText;

// The delete phase (list/delete_phase.h) on fileSystem, reporting each file that
// cannot be deleted, in the list's order, and on a terminal the count of those
// deleted. Gives the number of error lines.
std::size_t deleteEntries(const FileList& list, TextSink& err, FileSystem& fileSystem);

// One run of the command on the host's file system with as many threads as help,
// or on fileSystem with helpers threads besides the caller's.
int runMorva(int argc, const char* const* argv, TextSink& out, TextSink& err);
int runMorva(int argc, const char* const* argv, TextSink& out, TextSink& err,
             FileSystem& fileSystem, unsigned helpers = 0);

}  // namespace morva

#endif  // MORVA_APP_DRIVER_H_
