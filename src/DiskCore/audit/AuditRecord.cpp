#include "audit/AuditRecord.h"

#include "util/UtcDate.h"

#include <nlohmann/json.hpp>

namespace {

// A strict reader for one JSON text, fast enough for logs of hundreds of thousands of lines. It reads
// exactly the JSON grammar: anything else makes the line unreadable.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    bool atEnd() const { return p_ == end_; }
    char peek() const { return p_ < end_ ? *p_ : '\0'; }
    bool consume(char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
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
        if (!skipNumber()) return false;
        std::string_view digits(start, static_cast<size_t>(p_ - start));
        if (digits.empty() || digits.front() == '-') return false;
        std::uint64_t v = 0;
        for (char d : digits) {
            if (d < '0' || d > '9') return false;
            std::uint64_t digit = static_cast<std::uint64_t>(d - '0');
            if (v > (UINT64_MAX - digit) / 10) return false;
            v = v * 10 + digit;
        }
        out = v;
        return true;
    }

    // Any value, checked and passed over.
    bool skipValue(int depth = 0) {
        if (depth > 64) return false;
        skipSpace();
        switch (peek()) {
        case '"': return readString(scratch_);
        case '{': {
            ++p_;
            skipSpace();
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
            if (!consume('+')) consume('-');
            if (p_ == end_ || !isDigit(*p_)) return false;
            while (p_ < end_ && isDigit(*p_)) ++p_;
        }
        return true;
    }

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
        if (end_ - p_ < len) return false;
        for (int i = 1; i < len; ++i) {
            if ((byte(i) & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (byte(i) & 0x3F);
        }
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

enum class Field {
    id, batch, date, kind, path, trashedTo, bytes, method, ruleID, tier, status, error, restoredRecord, trashedInode, other
};

Field fieldNamed(const std::string& key) {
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

} // namespace

std::optional<std::string> AuditRecord::toJsonLine() const {
    nlohmann::ordered_json j;
    j["id"] = id.toString();
    j["batch"] = batch.toString();
    j["date"] = UtcDate::format(date);
    j["kind"] = kind;
    j["path"] = path;
    if (trashedTo) j["trashedTo"] = *trashedTo;
    j["bytes"] = bytes;
    j["method"] = method;
    if (ruleID) j["ruleID"] = *ruleID;
    j["tier"] = tier;
    j["status"] = status;
    if (error) j["error"] = *error;
    if (restoredRecord) j["restoredRecord"] = restoredRecord->toString();
    if (trashedInode) j["trashedInode"] = *trashedInode;
    try {
        return j.dump();
    } catch (const nlohmann::json::exception&) { // a text that is not valid UTF-8
        return std::nullopt;
    }
}

std::optional<AuditRecord> AuditRecord::fromJsonLine(std::string_view line) {
    JsonReader in(line);
    AuditRecord r;
    enum : unsigned {
        hasId = 1, hasBatch = 2, hasDate = 4, hasKind = 8, hasPath = 16, hasBytes = 32, hasMethod = 64,
        hasTier = 128, hasStatus = 256, required = 511
    };
    unsigned seen = 0;
    std::string key;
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
            case Field::other: ok = in.skipValue(); break;
            }
            if (!ok) return std::nullopt;
            in.skipSpace();
            if (in.consume('}')) break;
            if (!in.consume(',')) return std::nullopt;
        }
    }
    in.skipSpace();
    if (!in.atEnd() || (seen & required) != required) return std::nullopt;
    return r;
}
