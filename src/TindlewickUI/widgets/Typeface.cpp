/*
 * Builds fonts for four faces and keeps them for reuse. The size functions go through cached,
 * which rounds the size and calls make only for a face and size not met before. The family checks
 * are shared by all calls, while prepare goes straight to make.
 */
#include "widgets/Typeface.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QtMath>

namespace {

enum class Face { display, heavy, body, light };

QFont make(Face face, int pixels) {
    // Asked once per process, so a family registered after the first call goes unnoticed.
    static const bool hasSpartan = QFontDatabase::hasFamily(QStringLiteral("League Spartan"));
    static const bool hasLato = QFontDatabase::hasFamily(QStringLiteral("Lato"));
    const QString fallback = QStringLiteral("DejaVu Sans");
    QFont font;
    switch (face) {
    case Face::display:
        font.setFamilies({hasSpartan ? QStringLiteral("League Spartan") : fallback});
        font.setWeight(hasSpartan ? QFont::Black : QFont::Bold);
        break;
    case Face::heavy:
        font.setFamilies({hasLato ? QStringLiteral("Lato") : fallback});
        font.setWeight(QFont::ExtraBold);
        break;
    case Face::body:
        font.setFamilies({hasLato ? QStringLiteral("Lato") : fallback});
        font.setWeight(QFont::DemiBold);
        break;
    case Face::light:
        font.setFamilies({hasLato ? QStringLiteral("Lato") : fallback});
        font.setWeight(QFont::Medium);
        break;
    }
    font.setPixelSize(std::max(1, pixels));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont cached(Face face, double size) {
    // GUI thread only, like every font user.
    static QHash<quint64, QFont> cache;
    const int pixels = std::max(1, qRound(size));
    // The face fills the upper 32 bits and the pixel size the lower, so no two pairs collide.
    // Sizes 13.6 and 14.4 both round to 14 and share one entry.
    const quint64 key = (quint64(face) << 32) | quint32(pixels);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    return *cache.insert(key, make(face, pixels));
}

} // namespace

// Bypasses cached because its hash has no lock. Measuring a text forces the font matching that
// building a QFont alone puts off.
void Typeface::prepare() {
    // The font list and the matches are shared by every thread; the loaded faces are not.
    for (const Face face : {Face::display, Face::heavy, Face::body, Face::light})
        QFontMetricsF(make(face, 12)).horizontalAdvance(QStringLiteral("Tindlewick"));
}

QFont Typeface::display(double size) { return cached(Face::display, size); }
QFont Typeface::heavy(double size) { return cached(Face::heavy, size); }
QFont Typeface::body(double size) { return cached(Face::body, size); }
QFont Typeface::light(double size) { return cached(Face::light, size); }
