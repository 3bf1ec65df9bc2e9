// Durable appending with a queue per data file that survives write failures.
#include "datafile/DataFileWriter.h"

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Frames(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " data frame" : " data frames");
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string FileLabel(const std::string& path, bool current) {
    return (current ? "the data file " : "the earlier flight's data file ") + Quoted(path);
}

std::string FailureText(const std::string& path, bool current, const std::string& reason,
                        std::size_t waiting) {
    return "Cannot write to " + FileLabel(path, current) + ": " + reason + ". " + Frames(waiting) +
           (waiting == 1 ? " is" : " are") +
           " kept and will be written to it as soon as it can be written again.";
}

// Leaves out lines that came with the present call, since those never had to wait; kept is what
// had piled up before it.
std::string RecoveryText(const std::string& path, bool current, std::size_t kept) {
    std::string text = FileLabel(path, current) + " can be written again: the " + Frames(kept) +
                       " kept since writing failed " + (kept == 1 ? "has" : "have") +
                       " been written to it, in order.";
    // Both labels begin with a lower-case "the", which here opens the sentence.
    text[0] = 'T';
    return text;
}

// Two names for one file, when both exist; otherwise equal names.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    // Device and inode together identify a file, so a link or a differently spelled path to it
    // still matches.
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return a == b;
}

void AppendParagraph(std::string& text, const std::string& paragraph) {
    if (!text.empty())
        text += "\n";
    text += paragraph;
}

} // namespace

// Gathers the texts of all queues during one Append, kept apart by kind so that a single report
// can be chosen at the end.
struct TDataFileWriter::TAttemptOutcome {
    std::string BeganText;
    std::string RecoveredText;
};

TDataFileWriter::TDataFileWriter() : TDataFileWriter(::write) {}

TDataFileWriter::TDataFileWriter(TWriteFunction write) : Write(std::move(write)) {}

// Sorts out each existing queue, including the one that was current until now, before the new one
// is added. An empty queue goes silently, one whose file the new path replaced is dropped with a
// notice, and the rest stay in their order.
std::string TDataFileWriter::Start(const std::string& path) {
    std::string notice;
    for (auto it = Queues.begin(); it != Queues.end();) {
        if (it->PendingLines == 0) {
            it = Queues.erase(it);
        } else if (SameFile(it->Path, path)) {
            // The new header has just replaced that file, so its flight's remaining frames have no
            // file left to go to; appending them would mix two flights in one file.
            AppendParagraph(notice, Frames(it->PendingLines) +
                                        " of the earlier flight that were waiting for " + Quoted(it->Path) +
                                        " were dropped, because the new flight's file replaced that file.");
            it = Queues.erase(it);
        } else {
            AppendParagraph(notice,
                            Frames(it->PendingLines) + " of the earlier flight could not be written to " +
                                Quoted(it->Path) +
                                " yet. They are kept and will be written to that file, not to the new one, "
                                "as soon as it can be written.");
            ++it;
        }
    }
    // The last place is what makes a queue the current one for Append and Path. It starts with no
    // cut owed (-1), even when a dropped queue for the same file still owed one.
    Queues.push_back(TFileQueue{path, {}, 0, false, -1});
    return notice;
}

TAppendReport TDataFileWriter::Append(const TUlvaneResultList& records) {
    // Taking back() of an empty deque would be undefined.
    if (Queues.empty())
        throw std::logic_error("TDataFileWriter::Append called before Start");
    TFileQueue& current = Queues.back();
    // New lines join the queue before any write is tried, so a failure leaves them waiting behind
    // the older ones.
    for (const auto& record : records) {
        current.Pending += record->GetDataLine();
        current.Pending += "\r\n";
    }
    current.PendingLines += records.size();

    TAttemptOutcome outcome;
    for (auto it = Queues.begin(); it != Queues.end();) {
        const bool isCurrent = std::next(it) == Queues.end();
        // New records go to the current file only, so an earlier file is always tried with none
        // fresh.
        Attempt(*it, isCurrent, isCurrent ? records.size() : 0, outcome);
        // An earlier flight's queue is finished once it is empty, but the current one must stay
        // for the next Append. Erasing from a deque invalidates iterators, so the loop goes on
        // from the one erase returns.
        it = (!isCurrent && it->PendingLines == 0) ? Queues.erase(it) : std::next(it);
    }

    TAppendReport report;
    // A new failure outranks a recovery of another file in the same call; the recovery text then
    // follows in the same message.
    if (!outcome.BeganText.empty()) {
        report.Status = TAppendStatus::FailureBegan;
        report.Message = outcome.BeganText;
        AppendParagraph(report.Message, outcome.RecoveredText);
    } else if (!outcome.RecoveredText.empty()) {
        report.Status = TAppendStatus::Recovered;
        report.Message = outcome.RecoveredText;
    } else if (WaitingCount() > 0) {
        report.Status = TAppendStatus::StillFailing;
    }
    return report;
}

// Sends all waiting lines as one block and clears them only on success. A failed block can be sent
// again whole, because AppendDurably cuts the file back or notes in TruncateTo the length to cut
// to first. Failing changes only at the start and end of a streak, which keeps the retries between
// silent. With 3 lines waiting and 2 fresh ones, 5 are written and the recovery text speaks of 3.
void TDataFileWriter::Attempt(TFileQueue& queue, bool current, std::size_t fresh, TAttemptOutcome& outcome) {
    // Spares opening and syncing a file for nothing when an empty list is passed.
    if (queue.PendingLines == 0)
        return;
    std::string reason;
    if (AppendDurably(queue.Path, queue.Pending, Write, queue.TruncateTo, reason)) {
        if (queue.Failing)
            AppendParagraph(outcome.RecoveredText,
                            RecoveryText(queue.Path, current, queue.PendingLines - fresh));
        queue.Pending.clear();
        queue.PendingLines = 0;
        queue.Failing = false;
    } else if (!queue.Failing) {
        queue.Failing = true;
        AppendParagraph(outcome.BeganText, FailureText(queue.Path, current, reason, queue.PendingLines));
    }
}

std::size_t TDataFileWriter::WaitingCount() const {
    std::size_t count = 0;
    for (const TFileQueue& queue : Queues)
        count += queue.PendingLines;
    return count;
}

std::string TDataFileWriter::WaitingSummary() const {
    std::string summary;
    for (const TFileQueue& queue : Queues) {
        if (queue.PendingLines > 0)
            AppendParagraph(summary, Frames(queue.PendingLines) + " could not be written to " +
                                         Quoted(queue.Path) + " yet.");
    }
    return summary;
}

std::string TDataFileWriter::Path() const {
    return Queues.empty() ? std::string() : Queues.back().Path;
}
