#include "analysis/RecentlyUsedList.h"

#include "platform/UserFolders.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <fstream>
#include <sstream>

namespace {

long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string RecentlyUsedList::standardPath() { return UserFolders::dataHome() + "/recently-used.xbel"; }

RecentlyUsedList RecentlyUsedList::load(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream content;
    content << in.rdbuf();
    return parse(content.str());
}

RecentlyUsedList RecentlyUsedList::parse(const std::string& xml) {
    RecentlyUsedList list;
    QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"bookmark") continue;
        const auto attrs = reader.attributes();
        auto path = localPath(attrs.value(QStringLiteral("href")).toString().toStdString());
        if (!path) continue;
        std::optional<double> newest;
        for (const QString& key : {QStringLiteral("visited"), QStringLiteral("modified")}) {
            if (auto d = parseDate(attrs.value(key).toString().toStdString()); d && (!newest || *d > *newest))
                newest = d;
        }
        if (!newest) continue;
        auto [it, inserted] = list.dates_.try_emplace(*path, *newest);
        if (!inserted && *newest > it->second) it->second = *newest;
    }
    return list;
}

std::optional<double> RecentlyUsedList::lastUsed(const std::string& path) const {
    auto it = dates_.find(path);
    if (it == dates_.end()) return std::nullopt;
    return it->second;
}

std::optional<double> RecentlyUsedList::parseDate(const std::string& t) {
    // yyyy-mm-ddThh:mm:ss[.fraction](Z|+hh:mm|-hh:mm)
    if (t.size() < 20 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't') || t[13] != ':' ||
        t[16] != ':')
        return std::nullopt;
    auto num = [&](size_t at, size_t len, int& out) {
        out = 0;
        for (size_t i = at; i < at + len; ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, s;
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) || !num(17, 2, s))
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
    size_t at = 19;
    double fraction = 0, scale = 0.1;
    if (at < t.size() && t[at] == '.') {
        ++at;
        const size_t digitsFrom = at;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
            fraction += (t[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == digitsFrom) return std::nullopt;
    }
    int offset = 0;
    if (at + 1 == t.size() && (t[at] == 'Z' || t[at] == 'z')) {
        offset = 0;
    } else if (at + 6 == t.size() && (t[at] == '+' || t[at] == '-') && t[at + 3] == ':') {
        int oh, om;
        if (!num(at + 1, 2, oh) || !num(at + 4, 2, om) || oh > 23 || om > 59) return std::nullopt;
        offset = (oh * 3600 + om * 60) * (t[at] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const long long days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    return static_cast<double>(days * 86400 + h * 3600 + mi * 60 + s - offset) + fraction;
}

std::optional<std::string> RecentlyUsedList::localPath(const std::string& url) {
    static const std::string scheme = "file://";
    if (url.size() <= scheme.size() || url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    std::string rest = url.substr(scheme.size());
    if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/') return std::nullopt;  // another host, or not absolute
    std::string out;
    out.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '?' || rest[i] == '#') break;
        if (rest[i] != '%') {
            out.push_back(rest[i]);
            continue;
        }
        if (i + 2 >= rest.size()) return std::nullopt;
        const int hi = hexValue(rest[i + 1]), lo = hexValue(rest[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        const char byte = static_cast<char>(hi * 16 + lo);
        if (byte == '\0') return std::nullopt;
        out.push_back(byte);
        i += 2;
    }
    return out;
}
