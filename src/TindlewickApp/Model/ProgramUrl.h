#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A URL that asks this program for something: scheme "tindlewick" or "quillfen" (the former product's),
// and the host, which names what is asked for.
struct ProgramUrl {
    std::string scheme;
    // The authority after "//" up to "/", "?" or "#", without user information and port, exactly as
    // written (neither case-folded nor percent-decoded); nothing when the URL has no authority.
    std::optional<std::string> host;

    static constexpr size_t maxBytes = 2048;
    static inline const std::string needsYourCall = "needs-your-call";

    bool operator==(const ProgramUrl&) const = default;
};

// Reads a program URL. The scheme is found as a URL scheme is (a letter, then letters, digits, "+", "-"
// or "."; then ":") and compared exactly: "TINDLEWICK:" is not ours. Nothing for any other scheme, for a
// text with a control character or a space, and for one over 2,048 bytes.
std::optional<ProgramUrl> parseProgramUrl(std::string_view text);
