// The audit-record reader on the 100,000-line log beside the other ways it could be read: the core's
// reader (AuditRecord::fromJsonLine, over simdjson's DOM parser), the hand-written reader it replaced and
// nlohmann's SAX interface, each handing every member to the core's AuditRecordBuilder (so the records and
// their checks are the same and only the reading of JSON differs). First it shows where they disagree (every line of the log must agree; of a set of odd
// lines, those that differ are listed), then it times each decoding the whole log.
// Usage: audit_reader_bench [lines] [runs]
#include "HeavyAuditLog.h"
#include "audit/AuditRecord.h"
#include "audit/AuditRecordBuilder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---- The former hand-written reader --------------------------------------------------------------------

// The former hand-written reader for one JSON text. It reads exactly the JSON grammar (values nested
// deeper than 64 make the line unreadable).
class JsonReader {
public:
    // The reader keeps bare pointers into `text` and copies nothing, so the text must outlive it.
    explicit JsonReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // Only the four characters JSON counts as white space; a form feed or vertical tab stops here
    // and is then refused by the caller.
    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    bool atEnd() const { return p_ == end_; }
    // '\0' stands for the end of the text. No JSON value starts with it, so callers can switch on
    // the result without testing atEnd() first.
    char peek() const { return p_ < end_ ? *p_ : '\0'; }
    const char* position() const { return p_; }
    // `at` must come from position() on this same reader; handWritten uses the pair to read a
    // number a second time.
    void rewind(const char* at) { p_ = at; }
    bool consume(char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    // Moves only on a full match. What follows the word is not looked at: in "nullx" the word is
    // taken, and the caller then refuses the 'x' because it wants a comma or a closing bracket.
    bool consumeLiteral(std::string_view word) {
        if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    // A string value (the opening quote not yet consumed), unescaped into `out`.
    bool readString(std::string& out) {
        out.clear();
        if (!consume('"')) return false;
        while (p_ < end_) {
            // Plain ASCII is gathered into a run and appended in one go; only quotes, backslashes,
            // control characters and multi-byte sequences leave this inner loop.
            const char* run = p_;
            while (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x20 && *p_ != '"' && *p_ != '\\' &&
                   static_cast<unsigned char>(*p_) < 0x80)
                ++p_;
            out.append(run, p_);
            // The text ended before the closing quote.
            if (p_ == end_) return false;
            unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            // JSON wants control characters escaped, so a raw tab inside a string is refused while
            // the two characters \t are accepted.
            if (c < 0x20) return false;
            if (c == '\\') {
                ++p_;
                if (!readEscape(out)) return false;
                continue;
            }
            if (!readUtf8(out)) return false;
        }
        return false;
    }

    // A non-negative integer written without fraction or exponent, within 64 bits.
    bool readUnsigned(std::uint64_t& out) {
        // skipNumber first finds where the number ends by the grammar, then the digits are
        // converted. On failure the position may be past the number or inside it, so a caller that
        // wants to go on must rewind.
        const char* start = p_;
        if (!skipNumber()) return false;
        std::string_view digits(start, static_cast<size_t>(p_ - start));
        if (digits.empty() || digits.front() == '-') return false;
        std::uint64_t v = 0;
        for (char d : digits) {
            // A '.' or an exponent ends up here: 1.0 is a valid number but not an unsigned integer
            // in this sense.
            if (d < '0' || d > '9') return false;
            std::uint64_t digit = static_cast<std::uint64_t>(d - '0');
            // Tests for overflow before multiplying. For 18446744073709551615 the last step has v
            // = 1844674407370955161 and digit 5, and (UINT64_MAX - 5) / 10 is the same value, so
            // it passes; with a last digit of 6 the quotient is one less and the number is
            // refused.
            if (v > (UINT64_MAX - digit) / 10) return false;
            v = v * 10 + digit;
        }
        out = v;
        return true;
    }

    // Any value, checked and passed over.
    bool skipValue(int depth = 0) {
        // The outermost value has depth 0, so 65 arrays inside one another still pass and the 66th
        // is refused. The limit also bounds the recursion, and with it the stack a hostile or
        // broken line can use.
        if (depth > 64) return false;
        skipSpace();
        switch (peek()) {
        // Passed-over strings are still decoded, since that is what checks their escapes and
        // UTF-8. The result is dropped, so all nesting levels can share one buffer.
        case '"': return readString(scratch_);
        case '{': {
            ++p_;
            skipSpace();
            // The empty object is settled before the loop, which then demands a member after every
            // comma; `{"a":1,}` fails because no key follows.
            if (consume('}')) return true;
            for (;;) {
                skipSpace();
                if (!readString(scratch_)) return false;
                skipSpace();
                if (!consume(':') || !skipValue(depth + 1)) return false;
                skipSpace();
                if (consume('}')) return true;
                if (!consume(',')) return false;
            }
        }
        case '[': {
            ++p_;
            skipSpace();
            // As for objects: after a comma skipValue must find a value, so `[1,]` fails on the
            // ']'.
            if (consume(']')) return true;
            for (;;) {
                if (!skipValue(depth + 1)) return false;
                skipSpace();
                if (consume(']')) return true;
                if (!consume(',')) return false;
            }
        }
        case 't': return consumeLiteral("true");
        case 'f': return consumeLiteral("false");
        case 'n': return consumeLiteral("null");
        // Everything else, the end of the text included, is tried as a number and fails there if
        // it is none.
        default: return skipNumber();
        }
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool skipNumber() {
        consume('-');
        // A leading zero stands alone: of 01 only the 0 is taken, and the caller then refuses the
        // 1 that is left where a comma or bracket should be.
        if (consume('0')) {
        } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && isDigit(*p_)) ++p_;
        } else {
            return false;
        }
        if (consume('.')) {
            // At least one digit must follow the point, so "1." is refused; the exponent below has
            // the same rule.
            if (p_ == end_ || !isDigit(*p_)) return false;
            while (p_ < end_ && isDigit(*p_)) ++p_;
        }
        if (consume('e') || consume('E')) {
            // Takes at most one sign: '-' is tried only when there was no '+'.
            if (!consume('+')) consume('-');
            if (p_ == end_ || !isDigit(*p_)) return false;
            while (p_ < end_ && isDigit(*p_)) ++p_;
        }
        return true;
    }

    // Four hex digits, the highest first: 00e9 builds up 0, 0, 0xE and then 0xE9. `out` is set
    // only on success.
    bool readHex4(unsigned& out) {
        if (end_ - p_ < 4) return false;
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = *p_++;
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else return false;
        }
        out = v;
        return true;
    }

    // Encodes one code point; readEscape has already ruled out surrogates and a pair cannot exceed
    // U+10FFFF, so nothing is checked here. For 0xE9 the two-byte branch gives 0xC0 | 3 = 0xC3 and
    // 0x80 | 0x29 = 0xA9.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool readEscape(std::string& out) {
        if (p_ == end_) return false;
        char c = *p_++;
        switch (c) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': {
            unsigned cp = 0;
            if (!readHex4(cp)) return false;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return false; // a low surrogate alone
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                unsigned low = 0;
                if (!consume('\\') || !consume('u') || !readHex4(low)) return false;
                if (low < 0xDC00 || low > 0xDFFF) return false;
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(out, cp);
            return true;
        }
        default: return false;
        }
    }

    // One multi-byte UTF-8 sequence, validated (no overlong forms, no surrogates, at most U+10FFFF).
    bool readUtf8(std::string& out) {
        auto byte = [&](ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
        unsigned char c = byte(0);
        int len = 0;
        unsigned cp = 0;
        // Lead bytes C0 and C1 could only start overlong forms, so the range begins at C2 and
        // two-byte sequences need no further check below. 80 to BF are continuation bytes and
        // cannot lead; F5 and above would pass U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Must come before the loop, which reads the following bytes without looking at end_.
        if (end_ - p_ < len) return false;
        for (int i = 1; i < len; ++i) {
            if ((byte(i) & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (byte(i) & 0x3F);
        }
        // The lead byte alone cannot settle these: E0 80 80 decodes to 0 and is overlong, ED A0 80
        // gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        // The input bytes are copied as they are; `cp` served only for the checks.
        out.append(p_, static_cast<size_t>(len));
        p_ += len;
        return true;
    }

    const char* p_;
    const char* end_;
    // Holds strings that skipValue decodes and drops; its capacity is reused from one to the next.
    std::string scratch_;
};

// The hand-written reader the core used before simdjson, kept here to measure against. Like every
// contender it hands each member to the core's AuditRecordBuilder.
std::optional<AuditRecord> handWritten(std::string_view line) {
    // Walks the members of the top object only. Strings, nulls and unsigned integers go to the
    // builder with their value; for anything else the builder learns just the key, once skipValue
    // has checked the syntax.
    JsonReader in(line);
    AuditRecordBuilder record;
    std::string key;
    std::string text;
    in.skipSpace();
    if (!in.consume('{')) return std::nullopt;
    in.skipSpace();
    if (!in.consume('}')) {
        for (;;) {
            in.skipSpace();
            if (!in.readString(key)) return std::nullopt;
            in.skipSpace();
            if (!in.consume(':')) return std::nullopt;
            in.skipSpace();
            const char c = in.peek();
            bool ok;
            if (c == '"') {
                // Either side can refuse the line: the reader for bad JSON, the builder for a
                // value it does not take under this key.
                ok = in.readString(text) && record.text(key, text);
            } else if (c == 'n' && in.consumeLiteral("null")) {
                ok = record.null(key);
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                const char* start = in.position();
                std::uint64_t number = 0;
                if (in.readUnsigned(number)) {
                    ok = record.unsignedNumber(key, number);
                } else {
                    // The number is negative, has a fraction or exponent, or exceeds 64 bits, or
                    // is malformed. It is read again from its start, so 1.0 passes as some other
                    // value and a lone '-' fails.
                    in.rewind(start);
                    ok = in.skipValue() && record.otherValue(key);
                }
            } else {
                ok = in.skipValue() && record.otherValue(key);
            }
            if (!ok) return std::nullopt;
            in.skipSpace();
            if (in.consume('}')) break;
            if (!in.consume(',')) return std::nullopt;
        }
    }
    // Space may follow the object, but any other text after it refuses the whole line.
    in.skipSpace();
    if (!in.atEnd()) return std::nullopt;
    return record.finish();
}

// ---- nlohmann's SAX interface ------------------------------------------------------------------------

class SaxRecord : public nlohmann::json_sax<nlohmann::json> {
public:
    // Public so that nlohmannSax can finish the record after the parse. The callbacks below feed
    // it as the parser meets each value, and one that returns false stops the parse.
    AuditRecordBuilder builder;

    bool null() override { return value([&] { return builder.null(key_); }); }
    bool boolean(bool) override { return value([&] { return builder.otherValue(key_); }); }
    // The parser reports numbers with a minus sign here. -3 becomes another value, while -0
    // arrives as 0 and is passed on as unsigned.
    bool number_integer(number_integer_t v) override {
        return value([&] { return v >= 0 ? builder.unsignedNumber(key_, static_cast<uint64_t>(v)) : builder.otherValue(key_); });
    }
    bool number_unsigned(number_unsigned_t v) override { return value([&] { return builder.unsignedNumber(key_, v); }); }
    // Besides fractions and exponents, integers too large for 64 bits arrive here as floating
    // point.
    bool number_float(number_float_t, const string_t&) override { return value([&] { return builder.otherValue(key_); }); }
    bool string(string_t& v) override { return value([&] { return builder.text(key_, v); }); }
    // JSON text has no binary values; the interface just requires the method.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(); }
    // At depth 0 the array would be the top value, and a record must be an object, so `[1]` stops
    // here.
    bool start_array(std::size_t) override { return depth_ > 0 && open(); }
    bool end_object() override { return --depth_, true; }
    bool end_array() override { return --depth_, true; }
    bool key(string_t& k) override {
        // Keys of nested objects are ignored, so key_ goes on naming the top object's current
        // member.
        if (depth_ == 1) key_ = std::move(k);
        return true;
    }
    // Returning false makes sax_parse report failure, so bad JSON ends as a refused line and not
    // as an exception.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // A scalar: only the top object's values count.
    template <class F> bool value(F&& f) { return depth_ == 0 ? false : depth_ > 1 || f(); }
    // A nested object or array is reported once, when it opens directly inside the top object.
    // With "extra":{"x":[1]} the builder hears of "extra" at depth 1; the array and its 1 only
    // pass through.
    bool open() {
        if (depth_ == 1 && !builder.otherValue(key_)) return false;
        ++depth_;
        return true;
    }
    // 0 before the top object, 1 directly inside it, more inside nested values.
    int depth_ = 0;
    std::string key_;
};

std::optional<AuditRecord> nlohmannSax(std::string_view line) {
    // A new object for each line, since the builder, depth and key all carry state. sax_parse also
    // refuses text after the top value by default, as handWritten does.
    SaxRecord sax;
    if (!nlohmann::json::sax_parse(line.begin(), line.end(), &sax)) return std::nullopt;
    return sax.builder.finish();
}

// ---- The log and the timing ---------------------------------------------------------------------------

std::vector<std::string_view> splitLines(std::string_view text) {
    // The views point into `text`, which must stay alive and unchanged while they are used.
    std::vector<std::string_view> lines;
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find('\n', from);
        // A last line without a newline still counts; empty lines are dropped by the next test.
        if (end == std::string_view::npos) end = text.size();
        if (end > from) lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// Processor time of this thread alone, so time spent waiting for a processor is left out.
double cpuMillis() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

using Decoder = std::optional<AuditRecord> (*)(std::string_view);

// One way of decoding, with one wall and one processor sample added per run. main sorts the
// samples in place at the end.
struct Contender {
    const char* name;
    Decoder decode;
    std::vector<double> wall, cpu;
};

} // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
    // No `adjust` is given, so the folder is only text in the records and nothing on disk is
    // touched.
    std::string log = heavyAuditLog(count, "/home/someone/.local/share/Trash/files");
    const size_t logBytes = log.size();
    const auto lines = splitLines(log);

    // This order is also that of the y/n letters printed for odd lines.
    std::vector<Contender> contenders = {
        {"AuditRecord::fromJsonLine (simdjson DOM)", &AuditRecord::fromJsonLine, {}, {}},
        {"the former hand-written reader", &handWritten, {}, {}},
        {"nlohmann SAX", &nlohmannSax, {}, {}},
    };

    // The same answers, or the comparison means nothing.
    const std::string oddLines[] = {
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","batch":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","date":"2026-01-02T03:04:05Z","kind":"clean","path":"/a\u00e9\ud83d\ude00\/b","bytes":1,"method":"trash","tier":"safe","status":"done","extra":{"x":[1,2.5,-3,true,null]},"ruleID":null})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","batch":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","date":"2026-01-02T03:04:05Z","kind":"clean","path":"/a","bytes":1.0,"method":"trash","tier":"safe","status":"done"})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","batch":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","date":"2026-01-02T03:04:05Z","kind":"clean","path":"/a","bytes":-1,"method":"trash","tier":"safe","status":"done"})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","batch":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","date":"2026-01-02T03:04:05Z","kind":"clean","path":"/a","bytes":1,"method":"trash","tier":"safe"})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","batch":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","date":"2026-01-02T03:04:05Z","kind":"clean","path":"/a","bytes":1,"method":"trash","tier":"safe","status":"done"} x)",
        "{\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\"batch\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\"date\":\"2026-01-02T03:04:05Z\",\"kind\":\"clean\",\"path\":\"/a\xFF\",\"bytes\":1,\"method\":\"trash\",\"tier\":\"safe\",\"status\":\"done\"}",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","batch":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","date":"2026-01-02T03:04:05Z","kind":"clean","path":"/a\ud800","bytes":1,"method":"trash","tier":"safe","status":"done"})",
        R"([1])", R"("x")", "", "{}",
    };
    // The same valid record with one more key of every awkward kind, and with the largest sizes.
    const std::string base =
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","batch":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","date":"2026-01-02T03:04:05Z","kind":"clean","path":"/a","method":"trash","tier":"safe","status":"done",)";
    std::vector<std::string> odd(std::begin(oddLines), std::end(oddLines));
    // `base` ends in a comma and lacks "bytes", so every tail supplies it and closes the object.
    // The first two are the largest 64-bit value and the one after it; of the last two, one has an
    // escaped tab and the other a raw one.
    for (std::string tail : {R"("bytes":18446744073709551615})", R"("bytes":18446744073709551616})",
                             R"("bytes":1,"x":123456789012345678901234567890})", R"("bytes":1,"x":1e400})",
                             R"("bytes":1,"x":-0})", R"("bytes":1,"x":1E+2})", R"("bytes":1,"x":01})",
                             R"("bytes":1,"x":"\u0000"})", R"("bytes":1,"x":"a\tb"})", "\"bytes\":1,\"x\":\"a\tb\"}"})
        odd.push_back(base + tail);
    // 60 arrays stay within the hand-written reader's nesting limit, 70 and 2000 go past it.
    for (int depth : {60, 70, 2000})
        odd.push_back(base + R"("bytes":1,"x":)" + std::string(depth, '[') + std::string(depth, ']') + "}");
    // Differences here are only printed, and only accepting or refusing is compared, not the
    // records' contents.
    for (const auto& line : odd) {
        std::string answers;
        for (const auto& c : contenders) answers += c.decode(line) ? 'y' : 'n';
        // Skips the line when every letter equals the first, that is, when all contenders agree.
        if (answers.find_first_not_of(answers[0]) == std::string::npos) continue;
        // Keeps the start and the last 110 characters, since the appended tails differ at the end.
        std::string shown = line.size() > 180 ? line.substr(0, 60) + " ... " + line.substr(line.size() - 110) : line;
        std::printf("  read (y) or refused (n) differently, in the order below, %s: %s\n", answers.c_str(), shown.c_str());
    }
    for (auto line : lines) {
        // On the log itself the whole records are compared with the core's reader, and a refusal
        // counts as a difference. Any difference ends the program before timing.
        const auto expected = AuditRecord::fromJsonLine(line);
        if (!expected) std::abort();
        for (const auto& c : contenders)
            if (c.decode(line) != expected) {
                std::printf("  %s reads a line of the log differently\n", c.name);
                return 1;
            }
    }

    for (int run = 0; run < runs; ++run) {
        for (auto& c : contenders) {  // interleaved, so a busy moment of the machine hits all alike
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = cpuMillis();
            size_t decoded = 0;
            for (auto line : lines) decoded += c.decode(line).has_value();
            // Both clocks are read before the sample is stored or the count checked, so the check
            // is not part of the timing.
            c.cpu.push_back(cpuMillis() - c0);
            c.wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            if (decoded != lines.size()) std::abort();
        }
    }
    // The line count includes restore records: for 100,000 clean records there are 500 more, one
    // for each 200.
    std::printf("audit records: %zu lines, %.1f MB, median of %d runs, every line read alike\n", lines.size(),
                static_cast<double>(logBytes) / 1e6, runs);
    for (auto& c : contenders) {
        std::sort(c.wall.begin(), c.wall.end());
        std::sort(c.cpu.begin(), c.cpu.end());
        // The wall and processor times were sorted separately, so the two medians may come from
        // different runs. With 9 runs this is the fifth smallest.
        const double cpu = c.cpu[c.cpu.size() / 2];
        // Throughput is taken from processor time: bytes / 1000 / milliseconds equals MB/s, so
        // 30,000,000 bytes in 100 ms show as 300.
        std::printf("  %-40s %8.2f ms wall %8.2f ms cpu %7.0f MB/s\n", c.name, c.wall[c.wall.size() / 2], cpu,
                    static_cast<double>(logBytes) / 1e3 / cpu);
    }
    return 0;
}
