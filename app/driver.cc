#include "app/driver.h"

#include <new>
#include <string>

#include "cmdline/argument_line.h"
#include "host/posix_file_system.h"
#include "list/delete_phase.h"
#include "list/file_list.h"
#include "list/filter.h"
#include "list/list_plan.h"
#include "list/sort.h"
#include "report/command_file.h"
#include "report/listing.h"
#include "report/messages.h"
#include "report/progress_line.h"
#include "search/work_pool.h"

namespace morva {

const std::string_view kUsageText =
    "Usage:\n"
    "  Morva [skeleton] [parameter1] [parameter2] [parameter3]...\n"
    "\n"
    "Parameters:\n"
    "  /S                 recurse subdirectories\n"
    "  /O:<N|S|C|LA|LW>   sort output\n"
    "  /Filter=<N|S|C|LA|LW>,<LT|GT|EQ>,<data>\n"
    "  /CMDFile=<file>    create command file\n"
    "  /TXTFile=<file>    create text file\n"
    "  /Quiet             don't output file list\n"
    "  /Delete            delete files\n"
    "  /?                 this help text\n"
    "\n"
    "Legend:\n"
    "  N  = Name\n"
    "  S  = Size\n"
    "  C  = Creation date\n"
    "  LA = Last access date\n"
    "  LW = Last write date\n"
    "\n"
    "  GT = Greater than\n"
    "  LT = Less than\n"
    "  EQ = Equal to\n";

namespace {

constexpr std::string_view kVersionLine = "Dorvenix  v1.0\n";
constexpr std::string_view kBanner =
    "Dorvenix  v1.0\n"
    "Morva lists, sorts, filters and deletes files by skeleton\n"
    "\n";

// The skeleton as people here type it: "/" between directories means "\". A URL
// keeps its slashes.
IString hostSkeleton(IString skeleton) {
  if (!skeleton.contains("://")) skeleton.replaceAll('/', '\\');
  return skeleton;
}

class Run {
 public:
  Run(const ArgumentLine& arguments, TextSink& out, TextSink& err, FileSystem& fileSystem,
      unsigned helpers)
      : arguments_(arguments), out_(out), err_(err), fileSystem_(fileSystem), helpers_(helpers) {}

  int usage() {
    out_.write(kUsageText);
    checkOutput();
    return status();
  }

  // The banner's first line alone, on the output stream: this host's habit.
  int version() {
    out_.write(kVersionLine);
    checkOutput();
    return status();
  }

  int execute() {
    const IString skeleton = hostSkeleton(arguments_.parameter(1, "*"));
    const bool recurse = arguments_.switchOn("S", false);
    const bool quiet = arguments_.switchOn("Quiet", false);
    const bool remove = arguments_.switchOn("Delete", false);

    IString filterExpression = arguments_.optionValue("Filter", IString());
    filterExpression.toUpper();
    IString sortExpression = arguments_.optionValue("O", IString());
    sortExpression.toUpper();
    // Known before gathering: a list too large for memory is filtered and sorted a
    // part at a time as it comes.
    ListPlan plan(filterExpression, sortKeysOf(sortExpression), fileSystem_);

    progress("fetching...");
    ProgressLine found(err_);
    const GatheringProgress counts = [&found](std::size_t files, std::size_t directories) {
      found.update([&] {
        return std::to_string(files) + " files, " + std::to_string(directories) + " directories";
      });
    };
    FileList list(skeleton, recurse ? Recursion::subdirectories : Recursion::none, fileSystem_,
                  helpers_, found.shown() ? counts : GatheringProgress(), FileList::kLargeDirectory,
                  &plan);
    found.erase();
    for (const SearchFailure& failure : list.failures()) {
      error(errorLine("cannot search", failure.directory.view(), failure.status).view());
    }
    if (list.leftAlone() > 0) {
      // No error: these names can be neither shown nor touched truthfully, and so
      // are not.
      progress(list.leftAlone() == 1
                   ? "left alone: 1 name that holds \"\\\" or ends in a blank, the first " +
                         list.firstLeftAlone()
                   : "left alone: " + IString::fromUnsigned(list.leftAlone()) +
                         " names that hold \"\\\" or end in a blank, the first " +
                         list.firstLeftAlone());
    }

    if (!plan.status().ok()) {
      // The list is not whole: no phase may run on it, and nothing is deleted.
      error(
          errorLine(plan.readFailed() ? "cannot read" : "cannot write", plan.where(), plan.status())
              .view());
      return status();
    }

    bool badFilter = false;
    if (!filterExpression.empty()) {
      progress("filtering... (" + filterExpression + ")");
      const std::size_t errorLines = plan.filter(list, err_);
      errors_ += errorLines;
      badFilter = errorLines > 0;
    }

    if (!sortExpression.empty()) {
      progress("sorting... (" + sortExpression + ")");
      plan.sort(list);
    }
    plan.finish(list);

    if (!quiet) {
      const Status read = writeListing(list, out_);
      checkOutput();
      if (!read.ok()) {
        // What was not listed must not be deleted: no later phase runs.
        error(errorLine("cannot read", list.scratchDirectory(), read).view());
        return status();
      }
    }

    if (remove) {
      if (badFilter) {
        // A typo in the filter must not widen a deletion to every file gathered.
        error("ERROR: bad filter, nothing deleted");
      } else if (recurse && list.startsAtRoot()) {
        // Below the root is every file system mounted, /proc and network shares
        // among them; one stray backslash in a script reaches it.
        error("ERROR: will not delete below the root directory, nothing deleted");
      } else {
        progress("deleting...");
        errors_ += deleteEntries(list, err_, fileSystem_);
      }
    }

    const IString commandFile = arguments_.optionValue("CMDFile", IString());
    if (!commandFile.empty()) {
      progress("creating command file... (" + commandFile + ")");
      errors_ += writeCommandFile(list, commandFile, out_, err_);
    }
    const IString textFile = arguments_.optionValue("TXTFile", IString());
    if (!textFile.empty()) {
      progress("creating text file... (" + textFile + ")");
      errors_ += writeNameList(list, textFile, out_, err_);
    }
    return status();
  }

 private:
  void progress(const IString& message) { err_.line(message.view()); }

  void error(std::string_view line) {
    err_.line(line);
    ++errors_;
  }

  // A listing or usage text that did not reach the output stream is reported
  // when its phase ends.
  void checkOutput() {
    const Status status = out_.flush();
    if (!status.ok() && !outputFailureReported_) {
      outputFailureReported_ = true;
      error(errorLine("cannot write", "standard output", status).view());
    }
  }

  int status() const { return errors_ > 0 ? 1 : 0; }

  const ArgumentLine& arguments_;
  TextSink& out_;
  TextSink& err_;
  FileSystem& fileSystem_;
  unsigned helpers_;
  std::size_t errors_ = 0;
  bool outputFailureReported_ = false;
};

}  // namespace

std::size_t deleteEntries(const FileList& list, TextSink& err, FileSystem& fileSystem) {
  // Each outcome as it is told: an error line, or one more on the progress line.
  class Report : public DeletionOutcomes {
   public:
    explicit Report(TextSink& err) : err_(err), progress_(err) {}
    void deleted(const FileEntry&) override {
      ++deleted_;
      showProgress();
    }
    void failed(const FileEntry& entry, const Status& status, const std::string& keptAs) override {
      progress_.erase();
      // An object that could not be put back under its name is named as it is now.
      const IString name =
          keptAs.empty() ? entry.fullName() : entry.directoryPrefix() + IString(keptAs);
      err_.line(errorLine("cannot delete", name.view(), status).view());
      ++errorLines_;
      showProgress();
    }
    void interrupted() override { progress_.erase(); }
    std::size_t errorLines() const { return errorLines_; }

   private:
    void showProgress() {
      progress_.update([this] { return std::to_string(deleted_) + " files deleted"; });
    }

    TextSink& err_;
    ProgressLine progress_;
    std::size_t deleted_ = 0;
    std::size_t errorLines_ = 0;
  } report(err);
  const Status read = deleteListed(list, fileSystem, report);
  if (!read.ok()) {
    // The files after the point the list could not be read are not deleted.
    err.line(errorLine("cannot read", list.scratchDirectory(), read).view());
    return report.errorLines() + 1;
  }
  return report.errorLines();
}

int runMorva(int argc, const char* const* argv, TextSink& out, TextSink& err) {
  return runMorva(argc, argv, out, err, hostFileSystem(), helperThreads());
}

int runMorva(int argc, const char* const* argv, TextSink& out, TextSink& err,
             FileSystem& fileSystem, unsigned helpers) {
  try {
    err.write(kBanner);
    const ArgumentLine arguments(argc, argv);
    Run run(arguments, out, err, fileSystem, helpers);
    // Besides "?" and "Help", this host's habits --help and -h ask for the usage.
    if (argc <= 1 || arguments.switchOn("?", false) || arguments.switchOn("Help", false) ||
        arguments.switchOn("-Help", false) || arguments.switchOn("H", false)) {
      return run.usage();
    }
    // And --version or /Version the version.
    if (arguments.switchOn("-Version", false) || arguments.switchOn("Version", false)) {
      return run.version();
    }
    return run.execute();
  } catch (const std::bad_alloc&) {
    // What the run held is freed by now; the line itself needs no memory. No later
    // phase runs, so nothing more is deleted.
    err.write("ERROR: out of memory\n");
    return 1;
  }
}

}  // namespace morva
