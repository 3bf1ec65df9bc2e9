// The growing sounding: derived quantities per row, ascent rates, flight events and the summary.
#include "sounding/Sounding.h"

#include <algorithm>
#include <cmath>

#include "sounding/Thermo.h"

namespace {

// A climb counts as the launch once it gains LaunchClimb metres within LaunchWindow seconds
// without sinking more than GroundJitter below where it started.
constexpr double LaunchClimb = 100.0;
constexpr double LaunchWindow = 120.0;
// Altitudes from pressure jitter by about ten metres near the ground.
constexpr double GroundJitter = 20.0;
// A frame takes seconds to send, so LaunchWindow never holds this many rows; the bound keeps a
// file whose clock stood still from walking the whole flight for every row.
constexpr std::size_t LaunchWindowRows = 1000;
// The burst is confirmed once the sonde has stayed BurstDrop metres below its highest row for
// BurstHold seconds: a balloon drifting at its ceiling does not fall that far, a burst falls it
// in seconds.
constexpr double BurstDrop = 300.0;
constexpr double BurstHold = 60.0;
// Depth of the layers the tropopause search averages over, m.
constexpr double LayerDepth = 250.0;
// The lapse-rate tropopause: the lowest level where the lapse rate falls to 2 K/km or less and
// the mean lapse rate from it to every level within the next 2 km stays at 2 K/km or less. Only
// levels above 500 hPa qualify, so that a ground inversion is not taken for it.
constexpr double TropopauseLapse = 2.0;
constexpr double TropopauseDepth = 2000.0;
constexpr double TropopauseHighestPressure = 500.0;

bool Known(double value) {
    return std::isfinite(value);
}

// K/km, positive when the air cools with height.
double LapseRate(double lowerAltitude, double lowerTemperature, double upperAltitude,
                 double upperTemperature) {
    return -(upperTemperature - lowerTemperature) / (upperAltitude - lowerAltitude) * 1000.0;
}

} // namespace

TSounding::TSounding() = default;

void TSounding::Clear() {
    std::vector<std::size_t> revisions = std::move(RevisionFirstRows);
    *this = TSounding();
    RevisionFirstRows = std::move(revisions);
    RevisionFirstRows.push_back(0);
}

void TSounding::Reserve(std::size_t rows) {
    Rows.reserve(rows);
    AscentFlags.reserve(rows);
}

std::size_t TSounding::RevisedFrom(std::size_t revision) const {
    std::size_t first = Rows.size();
    for (std::size_t r = revision; r < RevisionFirstRows.size(); ++r)
        first = std::min(first, RevisionFirstRows[r]);
    return first;
}

void TSounding::Append(std::span<const TSoundingSample> samples) {
    if (samples.empty())
        return;
    // The rows before the new ones may still be marked or cleared by them; they join the flight state then.
    std::size_t firstChanged = Rows.size();
    for (const TSoundingSample& sample : samples) {
        const TQualityVerdict verdict = Quality.Check(sample);
        if (!Rows.empty()) {
            if (verdict.ClearedPrevious != 0) {
                ClearDoubt(Rows.back(), verdict.ClearedPrevious);
                firstChanged = std::min(firstChanged, Rows.size() - 1);
            }
            if (verdict.MarkedPrevious != 0) {
                MarkDoubt(Rows.back(), verdict.MarkedPrevious);
                firstChanged = std::min(firstChanged, Rows.size() - 1);
            }
        }
        if (Rows.size() >= 2 && verdict.MarkedTwoBefore != 0) {
            MarkDoubt(Rows[Rows.size() - 2], verdict.MarkedTwoBefore);
            firstChanged = std::min(firstChanged, Rows.size() - 2);
        }
        // A row joins the flight state once the rows after it can no longer change it.
        if (Rows.size() >= QualityReach)
            TrackFlight(Rows.size() - QualityReach);
        TSoundingPoint point;
        static_cast<TSoundingSample&>(point) = sample;
        point.Received = sample;
        Rows.push_back(point);
        MarkDoubt(Rows.back(), verdict.Doubtful);
    }
    UpdateAscentRates(firstChanged);
    TrackLaunch();
}

void TSounding::Finish() {
    while (AscentFlags.size() < Rows.size())
        TrackFlight(AscentFlags.size());
    TrackLaunch(true);
}

void TSounding::MarkDoubt(TSoundingPoint& point, std::uint8_t flags) {
    const std::uint8_t before = point.Doubtful;
    point.Doubtful |= flags;
    if ((flags & DoubtfulTemperature) != 0)
        point.Temperature = NoValue;
    if ((flags & DoubtfulPressure) != 0)
        point.Pressure = point.Altitude = NoValue;
    if ((flags & DoubtfulHumidity) != 0)
        point.Humidity = NoValue;
    if (before == 0 && point.Doubtful != 0)
        ++DoubtfulRows;
    Derive(point);
}

void TSounding::ClearDoubt(TSoundingPoint& point, std::uint8_t flags) {
    const std::uint8_t before = point.Doubtful;
    point.Doubtful = static_cast<std::uint8_t>(point.Doubtful & ~flags);
    if ((flags & DoubtfulTemperature) != 0)
        point.Temperature = point.Received.Temperature;
    if ((flags & DoubtfulPressure) != 0) {
        point.Pressure = point.Received.Pressure;
        point.Altitude = point.Received.Altitude;
    }
    if ((flags & DoubtfulHumidity) != 0)
        point.Humidity = point.Received.Humidity;
    if (before != 0 && point.Doubtful == 0)
        --DoubtfulRows;
    Derive(point);
}

void TSounding::Derive(TSoundingPoint& point) const {
    using namespace thermo;
    point.DewPoint = DewPoint(point.Temperature, point.Humidity);
    point.MixingRatio = MixingRatio(SaturationVapourPressure(point.DewPoint), point.Pressure);
    point.PotentialTemperature = PotentialTemperature(point.Temperature, point.Pressure);
    point.VirtualPotentialTemperature =
        VirtualPotentialTemperature(point.Temperature, point.Pressure, point.MixingRatio);
    point.EquivalentPotentialTemperature =
        EquivalentPotentialTemperature(point.Temperature, point.DewPoint, point.Pressure);
}

void TSounding::TrackFlight(std::size_t index) {
    const TSoundingPoint& point = Rows[index];
    const auto signedIndex = static_cast<long>(index);
    bool ascent = false;
    if (Known(point.Altitude) &&
        (HighestIndex < 0 || point.Altitude > Rows[static_cast<std::size_t>(HighestIndex)].Altitude)) {
        HighestIndex = signedIndex;
        ascent = true;
        AddToLayers(point);
    }
    AscentFlags.push_back(ascent);
    if (Known(point.Altitude) && Known(point.Time))
        NewestWithAltitude = signedIndex;
    if (Known(point.Temperature) &&
        (ColdestIndex < 0 || point.Temperature < Rows[static_cast<std::size_t>(ColdestIndex)].Temperature))
        ColdestIndex = signedIndex;
}

void TSounding::AddToLayers(const TSoundingPoint& point) {
    if (!Known(point.Temperature) || !Known(point.Pressure) || point.Pressure <= 0.0)
        return;
    if (!Known(LayerBase))
        LayerBase = point.Altitude;
    // Ascent rows climb, so layers only ever open above the last one.
    const auto layer = static_cast<std::size_t>((point.Altitude - LayerBase) / LayerDepth);
    if (layer >= Layers.size())
        Layers.resize(layer + 1);
    TLayer& into = Layers[layer];
    into.Count += 1.0;
    into.AltitudeSum += point.Altitude;
    into.TemperatureSum += point.Temperature;
    into.PressureSum += point.Pressure;
}

namespace {

// The least-squares sums of the rows in a sliding ascent-rate window, relative to a reference row
// near it, so that they stay small (exact enough) however long the flight is.
class TWindowFit {
public:
    explicit TWindowFit(const std::vector<TSoundingPoint>& rows) : Rows(rows) {}

    // Moves the window to the rows [lo, hi) around row centre; both bounds only ever grow.
    void Slide(std::size_t lo, std::size_t hi, std::size_t centre) {
        // Rows that left since the sums were built cost their rebuild, which keeps the
        // rounding of the subtractions from piling up and the reference close to the window.
        if (Removed > static_cast<double>(Hi - Lo) || !Known(RefTime)) {
            Rebuild(std::max(lo, Lo), std::max(hi, Hi), centre);
            Lo = std::max(lo, Lo);
            return;
        }
        for (; Hi < hi; ++Hi)
            Add(Rows[Hi], 1.0);
        for (; Lo < lo; ++Lo) {
            Add(Rows[Lo], -1.0);
            ++Removed;
        }
    }

    // m/s; NaN as TSoundingPoint::AscentRate says.
    double Slope() {
        while (First < Hi && (First < Lo || !Usable(Rows[First])))
            ++First;
        if (N < 2.0 || First >= Hi || !(Rows[Last].Time - Rows[First].Time >= MinimumRateSpan))
            return NoValue;
        const double variance = N * Stt - St * St;
        return variance > 0.0 ? (N * Stz - St * Sz) / variance : NoValue;
    }

private:
    static bool Usable(const TSoundingPoint& row) { return Known(row.Time) && Known(row.Altitude); }

    void Rebuild(std::size_t lo, std::size_t hi, std::size_t centre) {
        N = St = Sz = Stt = Stz = 0.0;
        Removed = 0.0;
        RefTime = Rows[centre].Time;
        RefAltitude = NoValue;
        for (std::size_t i = lo; i < hi && !Known(RefAltitude); ++i)
            if (Usable(Rows[i]))
                RefAltitude = Rows[i].Altitude;
        for (std::size_t i = lo; i < hi; ++i)
            Add(Rows[i], 1.0);
        Hi = hi;
    }

    void Add(const TSoundingPoint& row, double sign) {
        if (!Usable(row))
            return;
        if (!Known(RefAltitude))
            RefAltitude = row.Altitude;
        const double t = row.Time - RefTime;
        const double z = row.Altitude - RefAltitude;
        N += sign;
        St += sign * t;
        Sz += sign * z;
        Stt += sign * t * t;
        Stz += sign * t * z;
        if (sign > 0.0)
            Last = static_cast<std::size_t>(&row - Rows.data());
    }

    const std::vector<TSoundingPoint>& Rows;
    std::size_t Lo = 0, Hi = 0, First = 0, Last = 0;
    double N = 0.0, St = 0.0, Sz = 0.0, Stt = 0.0, Stz = 0.0, Removed = 0.0;
    double RefTime = NoValue, RefAltitude = NoValue;
};

} // namespace

void TSounding::UpdateAscentRates(std::size_t firstNew) {
    // Rows up to one half window before the first new row see the new rows in their window.
    double newest = NoValue;
    for (std::size_t i = firstNew; i < Rows.size() && !Known(newest); ++i)
        newest = Rows[i].Time;
    std::size_t from = firstNew;
    if (Known(newest))
        while (from > 0 && firstNew - from < AscentRateMaxRows &&
               !(Rows[from - 1].Time < newest - AscentRateHalfWindow))
            --from;
    // Times arrive in order, so the window's bounds only move on as its centre does: every revised
    // row costs a constant amount, and no more than AscentRateMaxRows rows are revised before the
    // new ones, however many share their two minutes.
    double first = NoValue;
    for (std::size_t i = from; i < Rows.size() && !Known(first); ++i)
        first = Rows[i].Time;
    std::size_t lo = from;
    if (Known(first))
        while (lo > 0 && from - lo < AscentRateMaxRows && !(Rows[lo - 1].Time < first - AscentRateHalfWindow))
            --lo;
    TWindowFit fit(Rows);
    std::size_t hi = lo;
    for (std::size_t i = from; i < Rows.size(); ++i) {
        const double centre = Rows[i].Time;
        if (!Known(centre)) {
            Rows[i].AscentRate = NoValue;
            continue;
        }
        while (lo < i && (i - lo > AscentRateMaxRows || !(Rows[lo].Time >= centre - AscentRateHalfWindow)))
            ++lo;
        while (hi < Rows.size() && hi <= i + AscentRateMaxRows &&
               !(Rows[hi].Time > centre + AscentRateHalfWindow))
            ++hi;
        fit.Slide(lo, hi, i);
        Rows[i].AscentRate = fit.Slope();
    }
    RevisionFirstRows.push_back(from);
}

void TSounding::TrackLaunch(bool flightEnded) {
    if (LaunchIndex >= 0)
        return;
    // Only rows whose values are settled: the newest may still be cleared.
    const std::size_t settled = AscentFlags.size();
    for (; LaunchCandidate < settled; ++LaunchCandidate) {
        const TSoundingPoint& start = Rows[LaunchCandidate];
        if (!Known(start.Altitude) || !Known(start.Time))
            continue;
        // Without a row high enough in the candidate's whole window no walk can find a climb: on the
        // ground, and on any slow rise, each row is passed over in constant time.
        const bool windowComplete = ExtendLaunchWindow(settled);
        if (windowComplete && !(LaunchPeaks.WindowHighest() >= start.Altitude + LaunchClimb))
            continue;
        const TLaunchWalk walk = WalkFromCandidate(settled);
        if (walk == TLaunchWalk::Launch)
            return;
        // A live flight waits for more rows; after an ended flight's last row no climb can follow.
        if (walk == TLaunchWalk::Undecided && !flightEnded)
            return;
    }
}

bool TSounding::ExtendLaunchWindow(std::size_t settled) {
    const TSoundingPoint& start = Rows[LaunchCandidate];
    LaunchPeaks.DropUpTo(LaunchCandidate);
    for (; LaunchWindowEnd < settled; ++LaunchWindowEnd) {
        if (LaunchWindowEnd <= LaunchCandidate)
            continue;
        const TSoundingPoint& row = Rows[LaunchWindowEnd];
        if (!Known(row.Altitude) || !Known(row.Time))
            continue;
        if (row.Time - start.Time > LaunchWindow || LaunchWindowEnd - LaunchCandidate > LaunchWindowRows)
            return true;
        LaunchPeaks.Add(LaunchWindowEnd, row.Altitude);
    }
    return false;
}

TSounding::TLaunchWalk TSounding::WalkFromCandidate(std::size_t settled) {
    const TSoundingPoint& start = Rows[LaunchCandidate];
    // Walk the window: the climb is sustained once it gains LaunchClimb without sinking.
    double lowest = start.Altitude;
    for (std::size_t i = LaunchCandidate + 1; i < settled; ++i) {
        const TSoundingPoint& row = Rows[i];
        if (!Known(row.Altitude) || !Known(row.Time))
            continue;
        if (row.Time - start.Time > LaunchWindow || i - LaunchCandidate > LaunchWindowRows ||
            row.Altitude < start.Altitude - GroundJitter)
            return TLaunchWalk::NoClimb;
        lowest = std::min(lowest, row.Altitude);
        if (row.Altitude >= start.Altitude + LaunchClimb) {
            // The launch is the last row still on the ground, within the jitter of the lowest.
            std::size_t launch = LaunchCandidate;
            for (std::size_t j = LaunchCandidate; j < i; ++j)
                if (Known(Rows[j].Altitude) && Rows[j].Altitude <= lowest + GroundJitter)
                    launch = j;
            LaunchIndex = static_cast<long>(launch);
            return TLaunchWalk::Launch;
        }
    }
    return TLaunchWalk::Undecided;
}

void TSlidingPeak::Add(std::size_t index, double value) {
    while (!Entries.empty() && Entries.back().second <= value)
        Entries.pop_back();
    Entries.emplace_back(index, value);
}

void TSlidingPeak::DropUpTo(std::size_t index) {
    while (!Entries.empty() && Entries.front().first <= index)
        Entries.pop_front();
}

double TSlidingPeak::WindowHighest() const {
    return Entries.empty() ? -std::numeric_limits<double>::infinity() : Entries.front().second;
}

std::vector<TSounding::TLevel> TSounding::Levels() const {
    std::vector<TLevel> levels;
    levels.reserve(Layers.size());
    for (const TLayer& layer : Layers)
        if (layer.Count > 0.0)
            levels.push_back({layer.AltitudeSum / layer.Count, layer.TemperatureSum / layer.Count,
                              layer.PressureSum / layer.Count});
    return levels;
}

double TSounding::AltitudeAtPressure(double pressure) const {
    const std::vector<TLevel> levels = Levels();
    if (!(pressure > 0.0))
        return NoValue;
    for (std::size_t i = 1; i < levels.size(); ++i) {
        const TLevel& lower = levels[i - 1];
        const TLevel& upper = levels[i];
        if (pressure <= lower.Pressure && pressure >= upper.Pressure && lower.Pressure > upper.Pressure) {
            const double f = std::log(lower.Pressure / pressure) / std::log(lower.Pressure / upper.Pressure);
            return lower.Altitude + f * (upper.Altitude - lower.Altitude);
        }
    }
    return NoValue;
}

TFlightSummary TSounding::Summary() const {
    TFlightSummary summary;
    summary.FramesReceived = Rows.size();
    summary.Warning = Warning;
    summary.DoubtfulRows = DoubtfulRows;
    if (Rows.empty())
        return summary;
    if (HighestIndex >= 0) {
        const TSoundingPoint& top = Rows[static_cast<std::size_t>(HighestIndex)];
        summary.MaxAltitude = top.Altitude;
        summary.MaxAltitudeTime = top.Time;
    }
    if (ColdestIndex >= 0) {
        const TSoundingPoint& coldest = Rows[static_cast<std::size_t>(ColdestIndex)];
        summary.MinTemperature = coldest.Temperature;
        summary.MinTemperatureAltitude = coldest.Altitude;
    }
    if (LaunchIndex >= 0) {
        const TSoundingPoint& launch = Rows[static_cast<std::size_t>(LaunchIndex)];
        summary.LaunchIndex = LaunchIndex;
        summary.LaunchTime = launch.Time;
        summary.LaunchAltitude = launch.Altitude;
    }
    FindBurst(summary);
    const std::vector<TLevel> levels = Levels();
    FindTropopause(levels, summary);
    FindLcl(levels, summary);

    const double start = Known(summary.LaunchTime) ? summary.LaunchTime : Rows.front().Time;
    summary.Duration = Rows.back().Time - start;
    if (LaunchIndex >= 0 && Known(summary.MaxAltitude)) {
        const double topTime = summary.BurstIndex >= 0 ? summary.BurstTime : summary.MaxAltitudeTime;
        const double topAltitude = summary.BurstIndex >= 0 ? summary.BurstAltitude : summary.MaxAltitude;
        if (topTime > summary.LaunchTime)
            summary.MeanAscentRate = (topAltitude - summary.LaunchAltitude) / (topTime - summary.LaunchTime);
    }
    return summary;
}

void TSounding::FindBurst(TFlightSummary& summary) const {
    // The newest row with an altitude decides whether the fall is sustained.
    if (HighestIndex < 0 || NewestWithAltitude <= HighestIndex)
        return;
    const TSoundingPoint& top = Rows[static_cast<std::size_t>(HighestIndex)];
    const TSoundingPoint& row = Rows[static_cast<std::size_t>(NewestWithAltitude)];
    if (row.Altitude <= top.Altitude - BurstDrop && row.Time - top.Time >= BurstHold) {
        summary.BurstIndex = HighestIndex;
        summary.BurstTime = top.Time;
        summary.BurstAltitude = top.Altitude;
        summary.BurstPressure = top.Pressure;
    }
}

void TSounding::FindTropopause(const std::vector<TLevel>& levels, TFlightSummary& summary) const {
    for (std::size_t k = 0; k + 1 < levels.size(); ++k) {
        const TLevel& level = levels[k];
        if (level.Pressure > TropopauseHighestPressure ||
            LapseRate(level.Altitude, level.Temperature, levels[k + 1].Altitude, levels[k + 1].Temperature) >
                TropopauseLapse)
            continue;
        bool holds = true;
        bool deepEnough = false;
        for (std::size_t m = k + 1; m < levels.size() && holds; ++m) {
            if (levels[m].Altitude - level.Altitude > TropopauseDepth) {
                deepEnough = true;
                break;
            }
            holds = LapseRate(level.Altitude, level.Temperature, levels[m].Altitude, levels[m].Temperature) <=
                    TropopauseLapse;
        }
        // A level near the top of the ascent so far waits until the 2 km above it are measured.
        if (!holds)
            continue;
        if (!deepEnough)
            break;
        summary.TropopauseAltitude = level.Altitude;
        summary.TropopausePressure = level.Pressure;
        summary.TropopauseTemperature = level.Temperature;
        break;
    }
    if (levels.size() < 2)
        return;
    const TLevel& bottom = levels.front();
    const double topAltitude =
        Known(summary.TropopauseAltitude) ? summary.TropopauseAltitude : levels.back().Altitude;
    const double topTemperature =
        Known(summary.TropopauseAltitude) ? summary.TropopauseTemperature : levels.back().Temperature;
    if (topAltitude > bottom.Altitude)
        summary.MeanLapseRate = LapseRate(bottom.Altitude, bottom.Temperature, topAltitude, topTemperature);
}

void TSounding::FindLcl(const std::vector<TLevel>& levels, TFlightSummary& summary) const {
    // The surface air: the launch row when it is complete, else the first complete row.
    const auto complete = [](const TSoundingPoint& row) {
        return Known(row.Temperature) && Known(row.DewPoint) && Known(row.Pressure);
    };
    std::size_t surface = LaunchIndex >= 0 ? static_cast<std::size_t>(LaunchIndex) : 0;
    while (surface < Rows.size() && !complete(Rows[surface]))
        ++surface;
    if (surface == Rows.size())
        return;
    const TSoundingPoint& air = Rows[surface];
    const thermo::TLcl lcl = thermo::LiftingCondensationLevel(air.Temperature, air.DewPoint, air.Pressure);
    summary.LclPressure = lcl.Pressure;
    summary.LclTemperature = lcl.Temperature;
    if (!Known(lcl.Pressure))
        return;
    if (lcl.Pressure >= air.Pressure) {
        summary.LclAltitude = air.Altitude;
        return;
    }
    // Between the surface row and the first level, or within the ascent's levels.
    if (!levels.empty() && Known(air.Altitude) && lcl.Pressure >= levels.front().Pressure &&
        air.Pressure > levels.front().Pressure) {
        const double f =
            std::log(air.Pressure / lcl.Pressure) / std::log(air.Pressure / levels.front().Pressure);
        summary.LclAltitude = air.Altitude + f * (levels.front().Altitude - air.Altitude);
        return;
    }
    summary.LclAltitude = AltitudeAtPressure(lcl.Pressure);
}
