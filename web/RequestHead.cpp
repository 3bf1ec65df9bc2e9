// A strict reading of the request head: only what decides how the connection is served.
#include "web/RequestHead.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// Finds the end of a request head and reads from it the request line and the two headers that
// frame a body. The caller first asks RequestHeadLength whether a whole head has arrived, then
// gives that text to ParseRequestHead, which takes it line by line: the first through
// ParseRequestLine, the others through ParseHeader. One malformed line rejects the whole head.
// Other headers are checked for form only and then dropped.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    // tolower is undefined for negative values other than EOF, hence the casts to unsigned char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsToken(std::string_view text) {
    // Refusing spaces in a name also refuses "Content-Length : 5" and continuation lines that
    // begin with a blank.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c > ' ' && c < 0x7f && c != ':' && c != '(' && c != ')' && c != '"';
    });
}

// "METHOD TARGET HTTP/1.x" with single spaces.
bool ParseRequestLine(std::string_view line, TRequestHead& head) {
    const std::size_t first = line.find(' ');
    const std::size_t last = line.rfind(' ');
    // With no space, or only one, there are not three parts. For "GET /a HTTP/1.1" first is 3 and
    // last is 6, which makes the target "/a".
    if (first == std::string_view::npos || first == last)
        return false;
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, last - first - 1);
    const std::string_view version = line.substr(last + 1);
    if (!IsToken(method) || target.empty() || target.find(' ') != std::string_view::npos ||
        (version != "HTTP/1.0" && version != "HTTP/1.1"))
        return false;
    head.Method = method;
    head.Target = target;
    head.Version = version;
    return true;
}

bool ParseHeader(std::string_view line, TRequestHead& head, bool& lengthSeen) {
    // The first colon ends the name, so a value such as "localhost:80" may hold more of them.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
        return false;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trim(line.substr(colon + 1));
    if (SameName(name, "Content-Length")) {
        std::size_t length = 0;
        // from_chars takes neither a sign nor leading blanks, reports overflow in ec, and stops at
        // the first other character, so "12x" fails the end test below.
        const auto result = std::from_chars(value.data(), value.data() + value.size(), length);
        // Two lengths, or one that is not a plain number, leave the body's end in doubt.
        if (lengthSeen || value.empty() || result.ec != std::errc() ||
            result.ptr != value.data() + value.size())
            return false;
        lengthSeen = true;
        head.ContentLength = length;
    } else if (SameName(name, "Transfer-Encoding")) {
        head.Encoded = true;
    }
    return true;
}

} // namespace

std::size_t RequestHeadLength(std::string_view text) {
    // Bare line feeds are accepted as line ends, as the request parser behind this one does.
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        // The length counts the empty line too: "GET / HTTP/1.1" with CRLF ends has its first line
        // feed at 15, which gives 18.
        if (at + 1 < text.size() && text[at + 1] == '\n')
            return at + 2;
        if (at + 2 < text.size() && text[at + 1] == '\r' && text[at + 2] == '\n')
            return at + 3;
    }
    return 0;
}

std::optional<TRequestHead> ParseRequestHead(std::string_view head) {
    TRequestHead parsed;
    bool lengthSeen = false;
    bool first = true;
    while (!head.empty()) {
        const std::size_t end = head.find('\n');
        std::string_view line = head.substr(0, end);
        // The line is cut off before it is examined, so each round shortens the head and the loop
        // ends even without a last line feed.
        head.remove_prefix(end == std::string_view::npos ? head.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            break;
        if (first ? !ParseRequestLine(line, parsed) : !ParseHeader(line, parsed, lengthSeen))
            return std::nullopt;
        first = false;
    }
    // Still set when the head was empty or began with an empty line: there was no request line.
    if (first)
        return std::nullopt;
    return parsed;
}

std::string_view TargetPath(std::string_view target) {
    return target.substr(0, target.find('?'));
}
