// Temperature units and list splitting.
#include "codec/CommonUtilities.h"

double CelsiusToKelvin(double celsius) {
    return celsius + 273.15;
}
double KelvinToCelsius(double kelvin) {
    return kelvin - 273.15;
}

std::vector<std::string> SplitString(const std::string& separator, const std::string& text) {
    std::vector<std::string> items;
    // An empty separator is found at every position without moving the start forward, so the loop
    // below would never end.
    if (separator.empty()) {
        items.push_back(text);
        return items;
    }
    std::size_t start = 0;
    for (std::size_t found = text.find(separator); found != std::string::npos;
         found = text.find(separator, start)) {
        items.emplace_back(text, start, found - start);
        start = found + separator.size();
    }
    // The rest after the last separator is kept even when empty: "a;b;" split at ";" gives "a",
    // "b" and "", and an empty text gives one empty piece.
    items.emplace_back(text, start);
    return items;
}

std::string JoinStrings(const std::string& separator, const std::vector<std::string>& list) {
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += separator;
        text += list[i];
    }
    return text;
}
