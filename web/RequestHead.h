// The head of an HTTP request as far as the connection layer needs it: where it ends, the method,
// the target, the version and how a body is framed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct TRequestHead {
    std::string Method;
    std::string Target;
    std::string Version; // "HTTP/1.0" or "HTTP/1.1"
    // The declared body length; 0 when none was declared.
    std::size_t ContentLength = 0;
    // Transfer-Encoding was given: the body's length is not known from the head.
    bool Encoded = false;
};

// The length of the head including its empty line, or 0 while the text holds no whole head yet.
std::size_t RequestHeadLength(std::string_view text);

// The head's fields; nothing when the request line or a header is malformed, the version is not
// HTTP/1.x, or Content-Length is not one plain number.
std::optional<TRequestHead> ParseRequestHead(std::string_view head);

// The target's path without its query.
std::string_view TargetPath(std::string_view target);
