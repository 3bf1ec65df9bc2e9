// The page's own files, built into the program.
#pragma once

#include <string_view>

struct TPageAsset {
    std::string_view Name;
    std::string_view ContentType;
    std::string_view Body;
};

// The asset of that name ("index.html", "app.js", "style.css"); nullptr when there is none.
const TPageAsset* FindPageAsset(std::string_view name);
