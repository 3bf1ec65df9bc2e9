// Locale handles shared by the settings reader and the number reader.
#pragma once

#include <locale.h>
#include <memory>
#include <string>
#include <type_traits>

namespace caldrine_codec_detail {

using TLocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)>;

// An installed locale by name; "" and names that are not installed give the POSIX locale, so the
// process environment never leaks in through newlocale's empty-name rule.
inline TLocaleHandle OpenLocale(const std::string& name) {
    locale_t handle = name.empty() ? nullptr : newlocale(LC_ALL_MASK, name.c_str(), nullptr);
    if (handle == nullptr)
        handle = newlocale(LC_ALL_MASK, "C", nullptr);
    return TLocaleHandle(handle, &freelocale);
}

} // namespace caldrine_codec_detail
