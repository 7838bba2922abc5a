// The two files that hand the list on to work done outside the program:
// - the command file, a batch script that, run with a command and its parameters,
//   runs that command once for every file of the list, the file's full name its
//   first argument;
// - the text file, one full name per line.
// Names are outside input: a name that the command interpreter would read as more
// than a name is written in double quotes (each "%" doubled), and a name that
// cannot be written safely (a double quote or a control character in the command
// file, a CR or LF in the text file) is left out with an error line.
#ifndef MORVA_REPORT_COMMAND_FILE_H_
#define MORVA_REPORT_COMMAND_FILE_H_

#include <cstddef>

#include "host/text_sink.h"
#include "list/file_list.h"
#include "values/istring.h"

namespace morva {

// The command file's text, its usage line naming fileName as typed. Gives the
// number of error lines written to errors.
std::size_t writeCommandText(const FileList& list, const IString& fileName, TextSink& out,
                             TextSink& errors);
// The text file's text, likewise.
std::size_t writeNameListText(const FileList& list, TextSink& out, TextSink& errors);

// Create or replace the named file and write the text into it; a file that cannot
// be opened or written is reported on errors. A name that stands for the object
// output or errors already writes to is written through that stream. Give the
// number of error lines.
std::size_t writeCommandFile(const FileList& list, const IString& fileName, TextSink& output,
                             TextSink& errors);
std::size_t writeNameList(const FileList& list, const IString& fileName, TextSink& output,
                          TextSink& errors);

}  // namespace morva

#endif  // MORVA_REPORT_COMMAND_FILE_H_
