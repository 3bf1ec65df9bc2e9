// A flight's reference sounding as the page's JSON.
#include "web/ReferenceLines.h"

#include "sounding/Reference.h"
#include "web/Json.h"

std::string ReferenceLinesJson(const std::string& dataFile) {
    TReferenceSounding remembered;
    try {
        if (!dataFile.empty())
            remembered = LoadReferenceSideFile(dataFile);
    } catch (const EReferenceError&) {
        // The program's own window names a damaged side file; the page just draws the standard.
    }
    const TReferenceSounding& reference = remembered.Empty() ? StandardAtmosphereSounding() : remembered;
    std::string json = "{\"name\":";
    AppendJsonString(json, reference.Legend());
    json += ",\"levels\":[";
    for (std::size_t i = 0; i < reference.Levels.size(); ++i) {
        const TReferenceLevel& level = reference.Levels[i];
        json += i == 0 ? "[" : ",[";
        AppendJsonNumber(json, level.Pressure, 2);
        json += ',';
        AppendJsonNumber(json, level.Height, 1);
        json += ',';
        AppendJsonNumber(json, level.Temperature, 2);
        json += ',';
        AppendJsonNumber(json, level.DewPoint, 2);
        json += ']';
    }
    json += "]}";
    return json;
}
