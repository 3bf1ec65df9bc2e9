// The feed of flights to the shared page and the server-sent events built from it.
#include "web/FlightFeed.h"

#include "web/Json.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Holds the state of two flight slots, the page settings, the receiver signal and the shown slot,
// and turns whatever a stream has not yet seen of it into server-sent event text. Publishing
// methods change the state under Lock, mark the change with a generation, stamp or version where
// there is one, and notify Changed after releasing the lock. NextEvents waits on Changed, has
// UpToDate compare the stream's cursor with the state, lets Collect copy the news and advance the
// cursor under the same lock, and formats the text once the lock is released.
std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The empty line ends the event. Only one data line is written, so data must not contain a line
// break.
void AddEvent(std::string& text, const char* name, const std::string& data) {
    text += "event: ";
    text += name;
    text += "\ndata: ";
    text += data;
    text += "\n\n";
}

// The object is left open, as in {"slot":"live","gen":3, so that the caller can add its own fields
// and the closing brace.
std::string SlotPrefix(int slot, std::uint64_t generation) {
    return std::string("{\"slot\":\"") + SlotName(static_cast<TFlightSlot>(slot)) +
           "\",\"gen\":" + std::to_string(generation);
}

} // namespace

const char* SlotName(TFlightSlot slot) {
    return slot == TFlightSlot::Live ? "live" : "saved";
}

std::string SourceLabel(TFrameSource source, double speedup) {
    // The receiver case returns before the speedup is looked at, so its label stays empty at any
    // speed.
    if (source == TFrameSource::Receiver)
        return {};
    std::string label = source == TFrameSource::Simulator ? "simulated"
                        : source == TFrameSource::Replay  ? "replayed"
                                                          : "a recording";
    // A replay at 20 becomes "replayed 20 x faster", and a simulator at 2.5 becomes "simulated,
    // 2.5 x faster". A speedup of 1 or less adds nothing.
    if (speedup > 1.0) {
        std::string times;
        AppendJsonNumber(times, speedup, speedup == std::floor(speedup) ? 0 : 1);
        label += (source == TFrameSource::Replay ? " " : ", ") + times + " x faster";
    }
    return label;
}

std::string PageSettingsJson(const TPageSettings& settings, const std::string& replay) {
    std::string out = "{\"source\":";
    AppendJsonString(out, settings.Source);
    out += std::string(",\"units\":{\"temp\":\"") + (settings.Units.Fahrenheit() ? "F" : "C") +
           "\",\"alt\":\"" + (settings.Units.Feet() ? "ft" : "m") + "\",\"press\":\"" +
           (settings.Units.InchesOfMercury() ? "inHg" : "mbar") + "\"},\"replay\":";
    AppendJsonString(out, replay);
    return out + "}";
}

std::string SignalJson(const TSignalReading& reading) {
    switch (reading.State) {
    case TSignalReading::TState::Unknown:
        return "{\"state\":\"unknown\"}";
    case TSignalReading::TState::NoSignal:
        return "{\"state\":\"none\"}";
    case TSignalReading::TState::Heard:
        break;
    }
    std::string out = "{\"state\":\"heard\",\"snr\":";
    AppendJsonNumber(out, reading.SnrDb, 0);
    return out + "}";
}

std::string ClockEvent() {
    std::string text;
    AddEvent(text, "clock", "{\"now\":" + std::to_string(NowMs()) + "}");
    return text;
}

// What a stream lacks, copied under the lock and formatted after it.
struct TFlightFeed::TPending {
    // Rows and the summary are shared pointers to constant strings, so taking them under the lock
    // copies no text, and they stay alive for formatting even if the slot is replaced meanwhile.
    struct TSlotNews {
        bool NewFlight = false;
        std::uint64_t Generation = 0;
        std::string Header;
        std::size_t First = 0;
        std::vector<std::shared_ptr<const std::string>> Rows;
        std::int64_t PublishedMs = 0;
        std::shared_ptr<const std::string> Summary;
    };
    std::array<TSlotNews, 2> Slots;
    // -1 means that the view has not changed for this stream. Settings and Signal use the empty
    // string in the same way, which works because their JSON is never empty.
    int Shown = -1;
    std::string Settings;
    std::string Signal;
};

void TFlightFeed::StartFlight(TFlightSlot slot, std::string headerJson, std::string dataFile) {
    {
        const std::lock_guard guard(Lock);
        TSlot& target = Slots[static_cast<std::size_t>(slot)];
        // Rows, stamps and versions all start over here. Only the new generation tells a cursor
        // that its own counts for the slot no longer apply.
        target = TSlot();
        // The counter is shared by both slots and starts at 1, so a started or cleared slot never
        // has the generation 0 of a fresh cursor.
        target.Generation = NextGeneration++;
        target.HeaderJson = std::move(headerJson);
        target.DataFile = std::move(dataFile);
    }
    Changed.notify_all();
}

void TFlightFeed::ClearFlight(TFlightSlot slot) {
    {
        const std::lock_guard guard(Lock);
        TSlot& target = Slots[static_cast<std::size_t>(slot)];
        target = TSlot();
        // A new generation without a header tells pages that the slot is empty.
        target.Generation = NextGeneration++;
    }
    Changed.notify_all();
}

void TFlightFeed::PublishRows(TFlightSlot slot, std::size_t firstRow, std::vector<std::string> rows,
                              std::string summaryJson) {
    // The strings are made before the lock is taken; under it only pointers move.
    std::vector<std::shared_ptr<const std::string>> shared;
    shared.reserve(rows.size());
    for (std::string& row : rows)
        shared.push_back(std::make_shared<const std::string>(std::move(row)));
    std::shared_ptr<const std::string> summary;
    if (!summaryJson.empty())
        summary = std::make_shared<const std::string>(std::move(summaryJson));
    const std::int64_t now = NowMs();
    {
        const std::lock_guard guard(Lock);
        TSlot& target = Slots[static_cast<std::size_t>(slot)];
        // A firstRow past the end is pulled back to the end, so no gap can arise: with 10 rows, a
        // firstRow of 12 appends at 10.
        const std::size_t first = std::min(firstRow, target.Rows.size());
        // Rows are only ever replaced as a tail, so stamps never decrease along the rows, and
        // Collect depends on that. If 10 rows carry stamp 1 and the next publish writes 3 rows
        // from row 8, rows 0 to 7 keep stamp 1 and rows 8 to 10 get stamp 2.
        ++target.Stamp;
        target.Rows.resize(first);
        target.Stamps.resize(first);
        for (auto& row : shared) {
            target.Rows.push_back(std::move(row));
            target.Stamps.push_back(target.Stamp);
        }
        target.PublishedMs = now;
        // Without a new summary the old one and its version stay, so streams that have it are not
        // sent it again.
        if (summary) {
            target.Summary = std::move(summary);
            ++target.SummaryVersion;
        }
    }
    Changed.notify_all();
}

void TFlightFeed::Show(TFlightSlot slot) {
    {
        const std::lock_guard guard(Lock);
        // No version is needed, since cursors hold the shown slot itself. Showing the same slot
        // again wakes the streams but sends nothing.
        Shown = static_cast<int>(slot);
    }
    Changed.notify_all();
}

void TFlightFeed::SetSettings(const TPageSettings& settings) {
    {
        const std::lock_guard guard(Lock);
        // Returning here also skips the notification, so repeated equal settings wake no stream.
        if (settings == Settings)
            return;
        Settings = settings;
        ++SettingsVersion;
    }
    Changed.notify_all();
}

void TFlightFeed::SetReplay(const std::string& label) {
    {
        const std::lock_guard guard(Lock);
        if (label == Replay)
            return;
        Replay = label;
        // The replay label travels in the settings event, so it raises the same version as the
        // settings do.
        ++SettingsVersion;
    }
    Changed.notify_all();
}

void TFlightFeed::SetSignal(const TSignalReading& reading) {
    // The reading is normalised before it is compared: 11.8 and 12.3 dB both become 12 and count
    // as equal. A value that is not finite becomes 0, as NaN would differ from itself each time,
    // and without a heard signal the SNR is cleared so that a leftover number makes no difference.
    TSignalReading shown = reading;
    if (shown.State == TSignalReading::TState::Heard)
        shown.SnrDb = std::isfinite(shown.SnrDb) ? std::round(shown.SnrDb) + 0.0 : 0.0; // no "-0"
    else
        shown.SnrDb = 0.0;
    {
        const std::lock_guard guard(Lock);
        if (shown == Signal)
            return;
        Signal = shown;
        ++SignalVersion;
    }
    Changed.notify_all();
}

// The stopping flags belong to the callers, and a flag has to be set before this call for the
// woken stream to see it.
void TFlightFeed::WakeAll() {
    // Taking the lock orders the waker after a stream's check of its flag.
    { const std::lock_guard guard(Lock); }
    Changed.notify_all();
}

std::string TFlightFeed::DataFile(TFlightSlot slot) const {
    const std::lock_guard guard(Lock);
    // The string is copied into the return value before the guard releases the lock.
    return Slots[static_cast<std::size_t>(slot)].DataFile;
}

std::size_t TFlightFeed::RowCount(TFlightSlot slot) const {
    const std::lock_guard guard(Lock);
    return Slots[static_cast<std::size_t>(slot)].Rows.size();
}

// The caller must hold Lock. Both Sent and Seen are compared: Seen reveals rewritten rows even
// when their number is unchanged, and Sent reveals rows held back by the limit for one call.
bool TFlightFeed::UpToDate(const TCursor& cursor) const {
    if (cursor.Shown != Shown || cursor.SettingsVersion != SettingsVersion ||
        cursor.SignalVersion != SignalVersion)
        return false;
    for (std::size_t i = 0; i < Slots.size(); ++i) {
        const TSlot& slot = Slots[i];
        if (cursor.Generation[i] != slot.Generation || cursor.Sent[i] != slot.Rows.size() ||
            cursor.Seen[i] != slot.Stamp || cursor.SummaryVersion[i] != slot.SummaryVersion)
            return false;
    }
    return true;
}

// The caller must hold Lock and pass a fresh pending. The cursor is moved on here, so whatever is
// put into pending counts as sent.
void TFlightFeed::Collect(TCursor& cursor, TPending& pending) const {
    if (cursor.SettingsVersion != SettingsVersion) {
        pending.Settings = PageSettingsJson(Settings, Replay);
        cursor.SettingsVersion = SettingsVersion;
    }
    if (cursor.SignalVersion != SignalVersion) {
        pending.Signal = SignalJson(Signal);
        cursor.SignalVersion = SignalVersion;
    }
    for (std::size_t i = 0; i < Slots.size(); ++i) {
        const TSlot& slot = Slots[i];
        TPending::TSlotNews& news = pending.Slots[i];
        news.Generation = slot.Generation;
        // The cursor's counts belong to the previous flight. Setting them to 0 makes every row and
        // any summary of the new one count as unsent, since stamps and summary versions begin at 1
        // with the first publish.
        if (cursor.Generation[i] != slot.Generation) {
            news.NewFlight = true;
            news.Header = slot.HeaderJson;
            cursor.Generation[i] = slot.Generation;
            cursor.Sent[i] = 0;
            cursor.Seen[i] = 0;
            cursor.SummaryVersion[i] = 0;
        }
        // Rows rewritten since the stream's last visit form a tail; the stream resends from there.
        std::size_t changed = slot.Rows.size();
        // Because stamps never decrease along the rows, the walk back from the end can stop at the
        // first row the stream has already seen.
        while (changed > 0 && slot.Stamps[changed - 1] > cursor.Seen[i])
            --changed;
        // The start is the earlier of the first rewritten row and the first unsent one. With 10000
        // rows from one publish, the first call sends rows 0 to 3999; the next finds no newer
        // stamp, so changed is 10000, but Sent is 4000 and sending goes on from there.
        const std::size_t first = std::min(changed, std::min(cursor.Sent[i], slot.Rows.size()));
        const std::size_t end = std::min(slot.Rows.size(), first + MaxRowsPerCall);
        news.First = first;
        news.Rows.assign(slot.Rows.begin() + static_cast<std::ptrdiff_t>(first),
                         slot.Rows.begin() + static_cast<std::ptrdiff_t>(end));
        news.PublishedMs = slot.PublishedMs;
        cursor.Sent[i] = end;
        // The newest stamp may be recorded while rows are still left over, because Sent marks
        // where those begin.
        cursor.Seen[i] = slot.Stamp;
        // The summary goes with the last rows, so a page never shows a summary ahead of its rows.
        if (end == slot.Rows.size() && cursor.SummaryVersion[i] != slot.SummaryVersion) {
            news.Summary = slot.Summary;
            cursor.SummaryVersion[i] = slot.SummaryVersion;
        }
    }
    // A new cursor holds -1, so its first call reports the shown slot.
    if (cursor.Shown != Shown) {
        pending.Shown = Shown;
        cursor.Shown = Shown;
    }
}

std::string TFlightFeed::NextEvents(TCursor& cursor, std::chrono::milliseconds wait,
                                    const std::atomic<bool>& stopping) {
    TPending pending;
    {
        std::unique_lock guard(Lock);
        // The condition is tested before any waiting, so a stream with rows left over from the
        // limit goes on at once. Wakes that bring this stream nothing new only resume the wait.
        Changed.wait_for(guard, wait, [&] { return stopping.load() || !UpToDate(cursor); });
        // This separates a timeout from news, and stopping wins even when there is news. The
        // cursor is untouched in both cases.
        if (stopping.load() || UpToDate(cursor))
            return {};
        Collect(cursor, pending);
    }
    std::string text;
    // Settings come first, so that the rows after them are shown in the right units.
    if (!pending.Settings.empty())
        AddEvent(text, "settings", pending.Settings);
    for (std::size_t i = 0; i < pending.Slots.size(); ++i) {
        const TPending::TSlotNews& news = pending.Slots[i];
        const std::string prefix = SlotPrefix(static_cast<int>(i), news.Generation);
        // The flight event precedes its rows and summary, so a page can drop the old flight before
        // new data arrives. An empty header is sent as null, which marks a cleared slot.
        if (news.NewFlight)
            AddEvent(text, "flight",
                     prefix + ",\"header\":" + (news.Header.empty() ? std::string("null") : news.Header) +
                         "}");
        // The index in "first" tells the page where the block belongs, as it may overwrite rows
        // sent earlier.
        if (!news.Rows.empty()) {
            std::string data = prefix + ",\"first\":" + std::to_string(news.First) +
                               ",\"published\":" + std::to_string(news.PublishedMs) + ",\"rows\":[";
            for (std::size_t r = 0; r < news.Rows.size(); ++r) {
                if (r > 0)
                    data += ',';
                data += *news.Rows[r];
            }
            data += "]}";
            AddEvent(text, "rows", data);
        }
        if (news.Summary)
            AddEvent(text, "summary", prefix + ",\"summary\":" + *news.Summary + "}");
    }
    if (!pending.Signal.empty())
        AddEvent(text, "signal", pending.Signal);
    if (pending.Shown >= 0)
        AddEvent(text, "view",
                 std::string("{\"shown\":\"") + SlotName(static_cast<TFlightSlot>(pending.Shown)) + "\"}");
    return text;
}
