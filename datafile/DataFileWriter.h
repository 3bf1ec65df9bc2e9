// Appends a flight's data lines durably and keeps every line that could not be written yet.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <sys/types.h>

#include "codec/UlvaneEdu.h"
#include "datafile/FileIo.h"

// What one Append call did. A failure streak is reported once when it begins and once when the
// waiting lines have all been written; the calls in between stay silent.
enum class TAppendStatus {
    Written,      // everything was written; nothing is waiting
    FailureBegan, // a file could not be written; its lines are kept (Message says so)
    StillFailing, // lines are still waiting; nothing new to tell
    Recovered,    // a file that had failed took its waiting lines (Message says which; an earlier
                  // flight's file may still be failing, as WaitingCount tells)
};

struct TAppendReport {
    TAppendStatus Status = TAppendStatus::Written;
    // The user-facing text for FailureBegan and Recovered; empty otherwise.
    std::string Message;
};

// Owned by the main window: the current data file, the lines waiting for each file and the failure
// state. Lines that could not be written are kept in arrival order and written before any newer line
// for that file; lines of an earlier flight stay bound to that flight's file and are never mixed into
// a newer one.
class TDataFileWriter {
public:
    TDataFileWriter();
    // For tests: every write to a data file goes through write.
    explicit TDataFileWriter(TWriteFunction write);

    // Makes path, whose header was just written, the file for new lines. Lines still waiting for an
    // earlier file stay queued for that file and are tried before the new file's lines on every
    // Append. Returns what the user should be told about them (empty when nothing waits).
    std::string Start(const std::string& path);

    // Appends the records' data lines to the current file, each waiting file's lines first. An empty
    // list only retries what waits. Raises std::logic_error before the first Start.
    TAppendReport Append(const TUlvaneResultList& records);

    // Data lines not yet written, over all files.
    std::size_t WaitingCount() const;
    // One sentence per file with waiting lines, for a question before quitting; empty when none wait.
    std::string WaitingSummary() const;
    // The current data file; empty before the first Start.
    std::string Path() const;

private:
    struct TFileQueue {
        std::string Path;
        std::string Pending; // complete lines, CR LF ended
        std::size_t PendingLines = 0;
        bool Failing = false;
        off_t TruncateTo = -1;
    };
    struct TAttemptOutcome;

    // Tries to write the queue's lines; fresh of them came with this call.
    void Attempt(TFileQueue& queue, bool current, std::size_t fresh, TAttemptOutcome& outcome);

    TWriteFunction Write;
    std::deque<TFileQueue> Queues; // earlier flights' files first, the current file last
};
