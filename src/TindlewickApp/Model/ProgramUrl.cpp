/*
 * Rejects unsuitable text first, then matches the scheme, then narrows a view of the authority
 * down to the host, copying it only at the end.
 */
#include "Model/ProgramUrl.h"

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::optional<ProgramUrl> parseProgramUrl(std::string_view text) {
    if (text.size() > ProgramUrl::maxBytes) return std::nullopt;
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, are not negative and caught
    // by the first test.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return std::nullopt;

    size_t colon = 0;
    if (text.empty() || !isAlpha(text[0])) return std::nullopt;
    while (colon < text.size() && text[colon] != ':') {
        const char c = text[colon];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        ++colon;
    }
    if (colon == text.size()) return std::nullopt;
    const std::string_view scheme = text.substr(0, colon);
    if (scheme != "tindlewick" && scheme != "quillfen") return std::nullopt;

    ProgramUrl url{std::string(scheme), std::nullopt};
    std::string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return url;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // User information goes first because it may hold a colon: "a:b@needs-your-call:80" becomes
    // "needs-your-call:80", and the port cut then leaves "needs-your-call".
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        // A bracketed address literal holds colons of its own; the port follows the bracket.
        const size_t close = authority.find(']');
        // "[::1]:80" becomes "[::1]"; without a closing bracket the authority is kept whole.
        if (close != std::string_view::npos) authority = authority.substr(0, close + 1);
    } else if (const size_t port = authority.find(':'); port != std::string_view::npos) {
        authority = authority.substr(0, port);
    }
    url.host = std::string(authority);
    return url;
}
