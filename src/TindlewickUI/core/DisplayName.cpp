/*
 * Repairs and decodes the bytes of a name, then works on whole code points instead of UTF-16
 * units, so a character outside the basic plane is copied in one piece.
 */
#include "core/DisplayName.h"

#include "util/Utf8Text.h"

#include <QList>

#include <algorithm>

namespace {

bool isBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

bool isHiddenControl(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || isBidiControl(c);
}

QString displayName(std::string_view bytes) {
    const std::string text = Utf8Text::repaired(bytes);
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Nearly every name holds none of them: it is shown as decoded.
    const QList<uint> characters = decoded.toUcs4();
    if (std::none_of(characters.begin(), characters.end(), [](uint c) { return isHiddenControl(c); })) return decoded;
    QString out;
    // Room for two coded characters, each growing from one unit to eight, before the string must
    // be enlarged.
    out.reserve(decoded.size() + 16);
    // The three short escapes are tested before isHiddenControl(), which is true for them too: in
    // the other order a line feed would read "<U+000A>".
    for (const char32_t c : characters) {
        if (c == u'\n') out += QStringLiteral("\\n");
        else if (c == u'\t') out += QStringLiteral("\\t");
        else if (c == u'\r') out += QStringLiteral("\\r");
        else if (isHiddenControl(c))
            out += QStringLiteral("<U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, QChar('0')) + u'>';
        else out += QString::fromUcs4(&c, 1);
    }
    return out;
}
