// Number and time conventions of a locale: reading installed locales and the configuration files.
#include "codec/CommonUtilities.h"
#include "codec/LocaleHandle.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <langinfo.h>
#include <string_view>
#include <utility>

namespace {

using caldrine_codec_detail::OpenLocale;

// Returns a copy, because the text from nl_langinfo_l may be overwritten by a later call and does
// not outlive the locale handle. An empty entry counts as missing and gives the fallback.
std::string LangInfo(nl_item item, locale_t locale, const std::string& fallback) {
    const char* text = nl_langinfo_l(item, locale);
    return (text == nullptr || *text == '\0') ? fallback : std::string(text);
}

// What the locale's time format says about the long time form.
struct TTimeLayout {
    // Stays false for a format without an hour, which tells SetLongTimeFormat to ignore the rest
    // of the layout.
    bool HasHour = false;
    bool TwelveHourClock = true;
    bool HourLeadingZero = false;
    bool DesignatorFirst = false;
    std::string Separator;
};

// Replaces the composite conversions by their parts so the scan below sees only simple ones.
std::string ExpandTimeFormat(const std::string& format, const std::string& ampmFormat) {
    std::string expanded;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A lone '%' at the very end is copied like ordinary text, as there is no letter to
        // expand.
        if (format[i] != '%' || i + 1 >= format.size()) {
            expanded += format[i];
            continue;
        }
        // Taking the '%' and the next character together keeps an escaped percent sign whole:
        // "%%T" stays a percent sign followed by the letter T and is not expanded to a time.
        const char conversion = format[++i];
        if (conversion == 'T')
            expanded += "%H:%M:%S";
        else if (conversion == 'R')
            expanded += "%H:%M";
        else if (conversion == 'r')
            expanded += ampmFormat.empty() ? "%I:%M:%S %p" : ampmFormat;
        else
            (expanded += '%') += conversion;
    }
    return expanded;
}

// One conversion of a time format: its letter and its padding flag ('-' none, '_' blanks, '0' zeros).
struct TConversion {
    char Letter = '\0';
    char Padding = '\0';
};

// Reads the conversion whose '%' stands at `i`, skipping flags, width and the E/O modifiers; `i` ends
// on the conversion letter. A format that ends inside the conversion gives the letter '\0'.
TConversion ReadConversion(const std::string& format, std::size_t& i) {
    TConversion conversion;
    while (i + 1 < format.size() && std::string_view("-_0^#").find(format[i + 1]) != std::string_view::npos)
        conversion.Padding = format[++i];
    while (i + 1 < format.size() && (std::isdigit(static_cast<unsigned char>(format[i + 1])) ||
                                     format[i + 1] == 'E' || format[i + 1] == 'O'))
        ++i;
    if (i + 1 < format.size())
        conversion.Letter = format[++i];
    else
        i = format.size();
    return conversion;
}

// Notes what an hour or designator conversion says; true for an hour.
bool NoteConversion(TTimeLayout& layout, const TConversion& conversion) {
    const bool padded = conversion.Padding != '-' && conversion.Padding != '_';
    const bool zeroFlag = conversion.Padding == '0';
    const bool hour = std::string_view("HkIl").find(conversion.Letter) != std::string_view::npos;
    if (hour) {
        layout.HasHour = true;
        layout.TwelveHourClock = conversion.Letter == 'I' || conversion.Letter == 'l';
        layout.HourLeadingZero = (conversion.Letter == 'H' || conversion.Letter == 'I') ? padded : zeroFlag;
    } else if ((conversion.Letter == 'p' || conversion.Letter == 'P') && !layout.HasHour) {
        layout.DesignatorFirst = true;
    }
    return hour;
}

// Reads the clock, the hour's padding, the designator's place and the separator that follows the hour.
TTimeLayout ScanTimeFormat(const std::string& format) {
    TTimeLayout layout;
    // True between an hour and the next conversion. In "%H:%M:%S" the hour turns it on, ':' is
    // collected and %M turns it off, so the second ':' is not added. A separator may be longer
    // than one character.
    bool collectingSeparator = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            if (collectingSeparator)
                layout.Separator += format[i];
            continue;
        }
        const TConversion conversion = ReadConversion(format, i);
        if (conversion.Letter == '%') {
            if (collectingSeparator)
                layout.Separator += '%';
            continue;
        }
        const bool hour = NoteConversion(layout, conversion);
        collectingSeparator = hour && layout.Separator.empty();
    }
    return layout;
}

constexpr nl_item ShortMonthItems[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                         ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};

// Each lookup passes the field's current value as its fallback, so a locale without day-half names
// keeps "am" and "pm". A missing time format arrives as an empty text, has no hour and leaves the
// clock settings alone.
void ApplyTimeLocale(TFormatSettings& settings, locale_t locale) {
    settings.TimeAMString = LangInfo(AM_STR, locale, settings.TimeAMString);
    settings.TimePMString = LangInfo(PM_STR, locale, settings.TimePMString);
    for (std::size_t month = 0; month < 12; ++month)
        settings.ShortMonthNames[month] =
            LangInfo(ShortMonthItems[month], locale, settings.ShortMonthNames[month]);
    SetLongTimeFormat(settings, LangInfo(T_FMT, locale, ""), LangInfo(T_FMT_AMPM, locale, ""));
}

void ApplyNumericLocale(TFormatSettings& settings, locale_t locale) {
    settings.DecimalSeparator = LangInfo(RADIXCHAR, locale, settings.DecimalSeparator);
    settings.ThousandSeparator = LangInfo(THOUSEP, locale, settings.ThousandSeparator);
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    // A non-blank character exists at this point, so find_last_not_of always finds one. Carriage
    // returns are trimmed too, which lets files with Windows line ends be read.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Unquoted(const std::string& value) {
    // Just a matching pair is removed. The length test keeps a single quote character from serving
    // as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Returns one of the given pointers, not a copy, so the result must be used while its source
// lives. Null entries are allowed because getenv gives null for an unset variable.
const char* FirstNonEmpty(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (name != nullptr && *name != '\0')
            return name;
    return "";
}

TFormatSettings LoadSystemFormatSettings() {
    TLocaleNames names = ReadLocaleConfigFile("/etc/default/locale");
    // The second file is a replacement, not a supplement: it is read when the first names no
    // locale for either purpose, and the two are never merged.
    if (names.Numeric.empty() && names.Time.empty())
        names = ReadLocaleConfigFile("/etc/locale.conf");
    return FormatSettingsForLocales(names.Numeric, names.Time);
}

TFormatSettings LoadUserFormatSettings() {
    const char* all = std::getenv("LC_ALL");
    const char* lang = std::getenv("LANG");
    return FormatSettingsForLocales(FirstNonEmpty({all, std::getenv("LC_NUMERIC"), lang}),
                                    FirstNonEmpty({all, std::getenv("LC_TIME"), lang}));
}

// Null means that no scope is active on this thread and the cached settings apply. Being per
// thread, an override does not reach code running on other threads.
thread_local const TFormatSettings* SystemOverride = nullptr;
thread_local const TFormatSettings* UserOverride = nullptr;
} // namespace

TFormatSettings FormatSettingsForLocales(const std::string& numericLocale, const std::string& timeLocale) {
    TFormatSettings settings;
    // The temporary handle lives until the end of the statement and is then freed. This works
    // because the settings hold copied strings.
    ApplyNumericLocale(settings, OpenLocale(numericLocale).get());
    ApplyTimeLocale(settings, OpenLocale(timeLocale).get());
    return settings;
}

void SetLongTimeFormat(TFormatSettings& settings, const std::string& timeFormat,
                       const std::string& ampmFormat) {
    const TTimeLayout layout = ScanTimeFormat(ExpandTimeFormat(timeFormat, ampmFormat));
    if (!layout.HasHour)
        return;
    settings.TwelveHourClock = layout.TwelveHourClock;
    settings.HourLeadingZero = layout.HourLeadingZero;
    // A designator has no place in a 24-hour time, so its position is noted for the 12-hour clock
    // alone.
    settings.DesignatorFirst = layout.TwelveHourClock && layout.DesignatorFirst;
    if (!layout.Separator.empty())
        settings.TimeSeparator = layout.Separator;
}

TFormatSettings FormatSettingsForLocale(const std::string& localeName) {
    return FormatSettingsForLocales(localeName, localeName);
}

TLocaleNames ReadLocaleConfigFile(const std::string& path) {
    std::ifstream file(path);
    std::string all, numeric, time, lang, line;
    // A file that cannot be opened ends the loop at once and leaves both names empty. A repeated
    // key keeps its last value, and keys other than the four below are ignored.
    while (std::getline(file, line)) {
        line = Trimmed(line);
        if (line.rfind("export ", 0) == 0)
            line = Trimmed(line.substr(7));
        const auto equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        const std::string key = Trimmed(line.substr(0, equals));
        const std::string value = Unquoted(Trimmed(line.substr(equals + 1)));
        if (key == "LC_ALL")
            all = value;
        else if (key == "LC_NUMERIC")
            numeric = value;
        else if (key == "LC_TIME")
            time = value;
        else if (key == "LANG")
            lang = value;
    }
    // With LANG=en_US.UTF-8 and LC_TIME=de_DE.UTF-8, numbers take the first name and times the
    // second. The chosen pointers are copied into strings before the local variables go away.
    return {FirstNonEmpty({all.c_str(), numeric.c_str(), lang.c_str()}),
            FirstNonEmpty({all.c_str(), time.c_str(), lang.c_str()})};
}

const TFormatSettings& GetSystemFormatSettings() {
    // The override is tested before the static is reached, so a thread under a scope does not
    // trigger the load. The reference then points into the scope object and must not be kept
    // beyond it.
    if (SystemOverride != nullptr)
        return *SystemOverride;
    static const TFormatSettings settings = LoadSystemFormatSettings();
    return settings;
}

const TFormatSettings& GetUserFormatSettings() {
    if (UserOverride != nullptr)
        return *UserOverride;
    static const TFormatSettings settings = LoadUserFormatSettings();
    return settings;
}

// The earlier pointers are saved in the initialiser list, before the body replaces them. The
// overrides point at this object's own members, so nested scopes must end in reverse order, on the
// thread that created them.
ScopedFormatSettings::ScopedFormatSettings(TFormatSettings system, TFormatSettings user)
    : System(std::move(system)), User(std::move(user)), SavedSystem(SystemOverride), SavedUser(UserOverride) {
    SystemOverride = &System;
    UserOverride = &User;
}

ScopedFormatSettings::~ScopedFormatSettings() {
    SystemOverride = SavedSystem;
    UserOverride = SavedUser;
}
