// The audit-record reader on the 100,000-line log beside the other ways it could be read: the core's
// reader (AuditRecord::fromJsonLine, over simdjson's DOM parser), the hand-written reader it replaced and
// nlohmann's SAX interface, each filling the same records with the same checks (required keys, types,
// UUIDs, dates). First it shows where they disagree (every line of the log must agree; of a set of odd
// lines, those that differ are listed), then it times each decoding the whole log.
// Usage: audit_reader_bench [lines] [runs]
#include "audit/AuditRecord.h"
#include "util/UtcDate.h"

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

// ---- What every decoder shares: one key's value into the record -----------------------------------

enum class Field {
    // RecordBuilder::mark uses these values as indexes into its table, so a new or moved field
    // needs the same change there.
    id, batch, date, kind, path, trashedTo, bytes, method, ruleID, tier, status, error, restoredRecord, trashedInode, other
};

// A linear search over fourteen names. The comparison is exact and case-sensitive, so "ID" or
// "ruleId" comes out as `other`, whose value the decoders check but don't store.
Field fieldNamed(std::string_view key) {
    static const std::pair<std::string_view, Field> names[] = {
        {"id", Field::id},         {"batch", Field::batch},   {"date", Field::date},
        {"kind", Field::kind},     {"path", Field::path},     {"trashedTo", Field::trashedTo},
        {"bytes", Field::bytes},   {"method", Field::method}, {"ruleID", Field::ruleID},
        {"tier", Field::tier},     {"status", Field::status}, {"error", Field::error},
        {"restoredRecord", Field::restoredRecord},           {"trashedInode", Field::trashedInode},
    };
    for (const auto& [name, field] : names)
        if (key == name) return field;
    return Field::other;
}

// Collects the values of one line; every setter answers false for a value of the wrong type.
struct RecordBuilder {
    AuditRecord r;
    unsigned seen = 0;  // one bit per required field: id, batch, date, kind, path, bytes, method, tier, status
    // Nine required fields take bits 0 to 8, and 2^9 - 1 = 511 has all of them set.
    static constexpr unsigned required = 511;

    void mark(Field f) {
        // One entry per Field in the order of the enum, with -1 for a field that may be missing.
        // For example bytes is the seventh field (index 6) and has bit 5, because trashedTo before
        // it has none.
        static const int bit[] = {0, 1, 2, 3, 4, -1, 5, 6, -1, 7, 8, -1, -1, -1, -1};
        if (int b = bit[static_cast<int>(f)]; b >= 0) seen |= 1u << b;
    }
    // `into` is written only when the text parses, so a bad UUID leaves the old value in place.
    static bool uuid(std::string_view text, Uuid& into) {
        auto u = Uuid::parse(std::string(text));
        if (u) into = *u;
        return u.has_value();
    }
    // The field is marked before its value is checked. That does no harm, because a false answer
    // makes the caller give up on the whole line and finish() is not reached.
    bool text(Field f, std::string_view value) {
        mark(f);
        switch (f) {
        case Field::id: return uuid(value, r.id);
        case Field::batch: return uuid(value, r.batch);
        case Field::date: {
            auto d = UtcDate::parse(value);
            if (d) r.date = *d;
            return d.has_value();
        }
        case Field::kind: r.kind = value; return true;
        case Field::path: r.path = value; return true;
        case Field::method: r.method = value; return true;
        case Field::tier: r.tier = value; return true;
        case Field::status: r.status = value; return true;
        case Field::trashedTo: r.trashedTo = std::string(value); return true;
        case Field::ruleID: r.ruleID = std::string(value); return true;
        case Field::error: r.error = std::string(value); return true;
        case Field::restoredRecord: {
            Uuid u;
            if (!uuid(value, u)) return false;
            r.restoredRecord = u;
            return true;
        }
        case Field::other: return true;
        // bytes and trashedInode end up here: a number in quotes is refused, not converted.
        default: return false;
        }
    }
    // Only bytes and trashedInode take a number. For an unknown key the number is accepted and
    // dropped; for a text field it is refused.
    bool number(Field f, uint64_t value) {
        mark(f);
        if (f == Field::bytes) r.bytes = value;
        else if (f == Field::trashedInode) r.trashedInode = value;
        else return f == Field::other;
        return true;
    }
    // Null means absent, so it is fine for the five optional fields and for unknown keys but
    // refused for a required one. The reset matters when a key is repeated: a later null clears
    // the earlier value.
    bool null(Field f) {
        mark(f);
        switch (f) {
        case Field::trashedTo: r.trashedTo.reset(); return true;
        case Field::ruleID: r.ruleID.reset(); return true;
        case Field::error: r.error.reset(); return true;
        case Field::restoredRecord: r.restoredRecord.reset(); return true;
        case Field::trashedInode: r.trashedInode.reset(); return true;
        case Field::other: return true;
        default: return false;
        }
    }
    // Anything else (true, false, a negative or fractional number, an object, an array).
    bool otherValue(Field f) {
        mark(f);
        return f == Field::other;
    }
    // Call this once, after the whole line has been read, because it moves the record out.
    // Optional fields that never came up don't matter here; one missing required field refuses the
    // line.
    std::optional<AuditRecord> finish() {
        if ((seen & required) != required) return std::nullopt;
        return std::move(r);
    }
};

// ---- The former hand-written reader --------------------------------------------------------------------

// The former hand-written reader for one JSON text. It reads exactly the JSON grammar (values nested
// deeper than 64 make the line unreadable).
class JsonReader {
public:
    // Keeps only pointers into the text, so the text must outlive the reader. After a method
    // fails, the position may be anywhere within the value, so callers give up on the line and
    // don't try again.
    explicit JsonReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    bool atEnd() const { return p_ == end_; }
    // Returns '\0' at the end of the text, which in skipValue falls through to skipNumber and is
    // refused there.
    char peek() const { return p_ < end_ ? *p_ : '\0'; }
    bool consume(char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    // Nothing is consumed on a mismatch, so a caller can test for null first and then read a
    // string or number from the same place. What follows the word is not looked at: "nullx" passes
    // here and fails when the caller wants a comma or a brace.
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
            // Plain ASCII is copied as one run. The loop stops only at a quote, a backslash, a
            // control character or a byte of 0x80 and above, and the code below deals with each of
            // these before the next run starts.
            const char* run = p_;
            while (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x20 && *p_ != '"' && *p_ != '\\' &&
                   static_cast<unsigned char>(*p_) < 0x80)
                ++p_;
            out.append(run, p_);
            if (p_ == end_) return false;
            unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            // JSON doesn't allow raw control characters in a string; a tab has to be written as
            // \t.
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
        const char* start = p_;
        // skipNumber checks the grammar first and the digits are converted afterwards. 1.0 and 1e3
        // are valid JSON numbers but are refused below at their first character that isn't a
        // digit.
        if (!skipNumber()) return false;
        std::string_view digits(start, static_cast<size_t>(p_ - start));
        if (digits.empty() || digits.front() == '-') return false;
        std::uint64_t v = 0;
        for (char d : digits) {
            if (d < '0' || d > '9') return false;
            std::uint64_t digit = static_cast<std::uint64_t>(d - '0');
            // Tests for overflow before multiplying. For 18446744073709551615 the last step has v
            // = 1844674407370955161 and digit 5, and (UINT64_MAX - 5) / 10 is exactly v, so it
            // fits. With a last digit of 6 the limit is one lower and the number is refused.
            if (v > (UINT64_MAX - digit) / 10) return false;
            v = v * 10 + digit;
        }
        out = v;
        return true;
    }

    // Any value, checked and passed over.
    bool skipValue(int depth = 0) {
        // The recursion uses the call stack, so this limit keeps a line of endless brackets from
        // exhausting it. The outermost value has depth 0.
        if (depth > 64) return false;
        skipSpace();
        switch (peek()) {
        // The text is unescaped into scratch_ only to check it. Nested calls share that buffer,
        // which works because nobody reads it afterwards.
        case '"': return readString(scratch_);
        case '{': {
            ++p_;
            skipSpace();
            if (consume('}')) return true;
            for (;;) {
                skipSpace();
                // After a comma the loop comes back here and needs another key, so a trailing
                // comma as in {"a":1,} is refused.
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
        default: return skipNumber();
        }
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool skipNumber() {
        consume('-');
        // A leading zero stands alone: for 01 only the 0 is consumed, and the 1 left over makes
        // the caller fail when it looks for a comma or a closing bracket.
        if (consume('0')) {
        } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && isDigit(*p_)) ++p_;
        } else {
            return false;
        }
        if (consume('.')) {
            if (p_ == end_ || !isDigit(*p_)) return false;
            while (p_ < end_ && isDigit(*p_)) ++p_;
        }
        if (consume('e') || consume('E')) {
            // At most one sign is taken, so 1E+2 passes and 1e+-2 does not.
            if (!consume('+')) consume('-');
            if (p_ == end_ || !isDigit(*p_)) return false;
            while (p_ < end_ && isDigit(*p_)) ++p_;
        }
        return true;
    }

    // Takes exactly four hex digits of either case, four bits at a time: 00e9 gives 0xE9.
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

    // Expects a code point of at most U+10FFFF that is no surrogate, which readEscape makes sure
    // of. U+00E9 takes the two-byte branch: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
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
        // 0xC0 and 0xC1 could only begin overlong forms and bytes above 0xF4 only code points past
        // U+10FFFF, so those are refused along with stray continuation bytes.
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
        // The length is checked before any continuation byte is read, so a sequence cut off by the
        // end of the text is refused without reading past it.
        if (end_ - p_ < len) return false;
        for (int i = 1; i < len; ++i) {
            if ((byte(i) & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (byte(i) & 0x3F);
        }
        // Catches what the lead byte can't show: E0 80 80 decodes to 0 and is overlong for three
        // bytes, and ED A0 80 decodes to the surrogate U+D800.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        out.append(p_, static_cast<size_t>(len));
        p_ += len;
        return true;
    }

    const char* p_;
    const char* end_;
    std::string scratch_;
};

// The hand-written reader the core used before simdjson, kept here to measure against.
std::optional<AuditRecord> handWritten(std::string_view line) {
    // One pass with no document tree: each value goes from the text into the record as soon as its
    // key is known. The first failure returns nullopt, so a half-filled record never gets out. A
    // repeated key overwrites the earlier value.
    JsonReader in(line);
    AuditRecord r;
    enum : unsigned {
        // The same idea as RecordBuilder::seen but with its own bit values; the two sets are never
        // mixed.
        hasId = 1, hasBatch = 2, hasDate = 4, hasKind = 8, hasPath = 16, hasBytes = 32, hasMethod = 64,
        hasTier = 128, hasStatus = 256, required = 511
    };
    unsigned seen = 0;
    std::string key;
    // Shared by the two lambdas and the date case, so its storage is reused from field to field.
    // Each use reads a new string into it first, and readString clears it.
    std::string text;

    // An optional text field: a string, or null for absent.
    auto optionalText = [&](std::optional<std::string>& field) {
        if (in.consumeLiteral("null")) {
            field.reset();
            return true;
        }
        if (!in.readString(text)) return false;
        field = text;
        return true;
    };
    auto uuidValue = [&](Uuid& field) {
        if (!in.readString(text)) return false;
        auto u = Uuid::parse(text);
        if (!u) return false;
        field = *u;
        return true;
    };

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
            bool ok = true;
            switch (fieldNamed(key)) {
            case Field::id: ok = uuidValue(r.id); seen |= hasId; break;
            case Field::batch: ok = uuidValue(r.batch); seen |= hasBatch; break;
            case Field::date: {
                ok = in.readString(text);
                if (ok) {
                    auto d = UtcDate::parse(text);
                    ok = d.has_value();
                    if (ok) r.date = *d;
                }
                seen |= hasDate;
                break;
            }
            case Field::kind: ok = in.readString(r.kind); seen |= hasKind; break;
            case Field::path: ok = in.readString(r.path); seen |= hasPath; break;
            case Field::method: ok = in.readString(r.method); seen |= hasMethod; break;
            case Field::tier: ok = in.readString(r.tier); seen |= hasTier; break;
            case Field::status: ok = in.readString(r.status); seen |= hasStatus; break;
            case Field::bytes: ok = in.readUnsigned(r.bytes); seen |= hasBytes; break;
            case Field::trashedTo: ok = optionalText(r.trashedTo); break;
            case Field::ruleID: ok = optionalText(r.ruleID); break;
            case Field::error: ok = optionalText(r.error); break;
            case Field::restoredRecord:
                if (in.consumeLiteral("null")) {
                    r.restoredRecord.reset();
                } else {
                    Uuid u;
                    ok = uuidValue(u);
                    // Assigned even when the UUID was bad, but then ok is false and the record is
                    // dropped just below.
                    r.restoredRecord = u;
                }
                break;
            case Field::trashedInode:
                if (in.consumeLiteral("null")) {
                    r.trashedInode.reset();
                } else {
                    std::uint64_t v = 0;
                    ok = in.readUnsigned(v);
                    r.trashedInode = v;
                }
                break;
            // An unknown key doesn't refuse the line, but its value must still be valid JSON, or
            // the reader would not know where the next key begins.
            case Field::other: ok = in.skipValue(); break;
            }
            if (!ok) return std::nullopt;
            in.skipSpace();
            if (in.consume('}')) break;
            if (!in.consume(',')) return std::nullopt;
        }
    }
    in.skipSpace();
    // Text after the closing brace refuses the line, and so does a missing required key; "{}" gets
    // this far with seen = 0 and is refused here.
    if (!in.atEnd() || (seen & required) != required) return std::nullopt;
    return r;
}

// ---- nlohmann's SAX interface ------------------------------------------------------------------------

class SaxRecord : public nlohmann::json_sax<nlohmann::json> {
public:
    // Gets the values of the top object through the callbacks below. Any callback that answers
    // false stops the parser, and sax_parse then returns false as well.
    RecordBuilder builder;

    bool null() override { return value([&](Field f) { return builder.null(f); }); }
    bool boolean(bool) override { return value([&](Field f) { return builder.otherValue(f); }); }
    bool number_integer(number_integer_t v) override {
        // The parser reports numbers without a minus sign as unsigned, so this callback is for
        // those written with one. Real negatives go to otherValue, which refuses them for every
        // known field.
        return value([&](Field f) { return v >= 0 ? builder.number(f, static_cast<uint64_t>(v)) : builder.otherValue(f); });
    }
    bool number_unsigned(number_unsigned_t v) override { return value([&](Field f) { return builder.number(f, v); }); }
    // Fractions, exponents and integers too large for 64 bits arrive here, so 1.0 or
    // 18446744073709551616 as bytes is refused.
    bool number_float(number_float_t, const string_t&) override {
        return value([&](Field f) { return builder.otherValue(f); });
    }
    bool string(string_t& v) override { return value([&](Field f) { return builder.text(f, v); }); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(); }
    // An array is allowed only inside the top object, so a line such as [1] is refused at its
    // first bracket.
    bool start_array(std::size_t) override { return depth_ > 0 && open(); }
    bool end_object() override { return --depth_, true; }
    bool end_array() override { return --depth_, true; }
    bool key(string_t& k) override {
        // Keys of nested objects are ignored, so the "id" in {"x":{"id":1}} is not taken for the
        // record's own id.
        if (depth_ == 1) current_ = fieldNamed(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // A scalar: only the top object's values count.
    template <class F> bool value(F&& f) { return depth_ == 0 ? false : depth_ > 1 || f(current_); }
    bool open() {
        // An object or array as the value of a known field is refused here. Only an unknown key
        // may hold one, which is why everything below depth 1 can be ignored.
        if (depth_ == 1 && !builder.otherValue(current_)) return false;
        ++depth_;
        return true;
    }
    int depth_ = 0;
    Field current_ = Field::other;
};

// sax_parse also wants the text to end after the value, so trailing characters refuse the line.
// The builder is asked for the record only after a complete parse.
std::optional<AuditRecord> nlohmannSax(std::string_view line) {
    SaxRecord sax;
    if (!nlohmann::json::sax_parse(line.begin(), line.end(), &sax)) return std::nullopt;
    return sax.builder.finish();
}

// ---- The log and the timing ---------------------------------------------------------------------------

// The shape of a heavy user's log: clean records moved to the Trash, one in 200 undone later.
std::string makeLog(size_t lines) {
    std::string log;
    Uuid batch = Uuid::random();
    std::vector<AuditRecord> undo;
    for (size_t i = 0; i < lines; ++i) {
        // Twenty consecutive records share one batch id.
        if (i % 20 == 0) batch = Uuid::random();
        AuditRecord r;
        r.id = Uuid::random();
        r.batch = batch;
        r.date = 1780000000 + static_cast<double>(i);
        r.kind = "clean";
        r.path = "/home/someone/.cache/some-application/cache-folder/item-" + std::to_string(i);
        r.bytes = 4096 * (i % 97 + 1);
        r.method = "trash";
        r.ruleID = "app-caches";
        r.tier = "safe";
        r.status = "done";
        r.trashedTo = "/home/someone/.local/share/Trash/files/item-" + std::to_string(i);
        r.trashedInode = 1000000 + i;
        // Items 1, 201, 401 and so on are undone. Their restore records are held back until ten
        // are gathered or the loop ends, so each one comes after the record it names. 100000 lines
        // therefore give 100500.
        if (i % 200 == 1) {
            AuditRecord u = r;
            u.id = Uuid::random();
            u.kind = u.method = "restore";
            u.restoredRecord = r.id;
            u.trashedInode.reset();
            undo.push_back(u);
        }
        log += r.toJsonLine().value() + '\n';
        if (undo.size() == 10 || i + 1 == lines) {
            for (const auto& u : undo) log += u.toJsonLine().value() + '\n';
            undo.clear();
        }
    }
    return log;
}

// The pieces are views into `text`, not copies, so the text must stay alive and unchanged while
// they are used. Empty lines are dropped, and a last line without a newline is still returned.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        if (end > from) lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// CPU time of the calling thread only, so time spent waiting or taken by other processes is not
// counted. A single reading means nothing by itself; subtract two of them.
double cpuMillis() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

using Decoder = std::optional<AuditRecord> (*)(std::string_view);

struct Contender {
    const char* name;
    Decoder decode;
    // One entry per run in each list, in milliseconds. They are sorted separately at the end, so
    // the two medians may come from different runs.
    std::vector<double> wall, cpu;
};

} // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
    std::string log = makeLog(count);
    const size_t logBytes = log.size();
    // These views point into `log`, which must not be changed from here on.
    const auto lines = splitLines(log);

    // This order is also the order of the letters in the y/n answers printed below.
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
    // `base` has no bytes key and ends in a comma, so each tail has to supply bytes and the
    // closing brace. The last two look alike but differ: the raw string holds the escape \t, the
    // ordinary one a real tab character.
    for (std::string tail : {R"("bytes":18446744073709551615})", R"("bytes":18446744073709551616})",
                             R"("bytes":1,"x":123456789012345678901234567890})", R"("bytes":1,"x":1e400})",
                             R"("bytes":1,"x":-0})", R"("bytes":1,"x":1E+2})", R"("bytes":1,"x":01})",
                             R"("bytes":1,"x":"\u0000"})", R"("bytes":1,"x":"a\tb"})", "\"bytes\":1,\"x\":\"a\tb\"}"})
        odd.push_back(base + tail);
    // 60 nested arrays stay within the hand-written reader's limit; 70 and 2000 go past it.
    for (int depth : {60, 70, 2000})
        odd.push_back(base + R"("bytes":1,"x":)" + std::string(depth, '[') + std::string(depth, ']') + "}");
    for (const auto& line : odd) {
        std::string answers;
        for (const auto& c : contenders) answers += c.decode(line) ? 'y' : 'n';
        // Skips the line when every letter equals the first, that is, when all the decoders agree.
        // A difference here is only printed and doesn't stop the program.
        if (answers.find_first_not_of(answers[0]) == std::string::npos) continue;
        // Long lines are shortened to their first 60 and last 110 characters; the tail is kept
        // longer because the odd part sits near the end.
        std::string shown = line.size() > 180 ? line.substr(0, 60) + " ... " + line.substr(line.size() - 110) : line;
        std::printf("  read (y) or refused (n) differently, in the order below, %s: %s\n", answers.c_str(), shown.c_str());
    }
    for (auto line : lines) {
        const auto expected = AuditRecord::fromJsonLine(line);
        if (!expected) std::abort();
        // Compares whole records, so a decoder that refuses the line or gets a single field wrong
        // ends the program with 1 before anything is timed.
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
            // Each decoded record is destroyed at once, so the timings include building and
            // freeing it but not storing a list. The count is checked after the clocks are read.
            for (auto line : lines) decoded += c.decode(line).has_value();
            c.cpu.push_back(cpuMillis() - c0);
            c.wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            if (decoded != lines.size()) std::abort();
        }
    }
    std::printf("audit records: %zu lines, %.1f MB, median of %d runs, every line read alike\n", lines.size(),
                static_cast<double>(logBytes) / 1e6, runs);
    for (auto& c : contenders) {
        std::sort(c.wall.begin(), c.wall.end());
        std::sort(c.cpu.begin(), c.cpu.end());
        const double cpu = c.cpu[c.cpu.size() / 2];
        // The rate comes from CPU time, not wall time. Bytes / 1e3 / milliseconds equals MB/s:
        // 25,000,000 bytes in 100 ms is 25000 / 100 = 250.
        std::printf("  %-40s %8.2f ms wall %8.2f ms cpu %7.0f MB/s\n", c.name, c.wall[c.wall.size() / 2], cpu,
                    static_cast<double>(logBytes) / 1e3 / cpu);
    }
    return 0;
}
