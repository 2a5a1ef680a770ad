#include "analysis/RecentlyUsedList.h"

#include "platform/SafeFile.h"
#include "platform/UserFolders.h"
#include "util/AsciiText.h"
#include "util/UtcDate.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

std::string RecentlyUsedList::standardPath() { return UserFolders::dataHome() + "/recently-used.xbel"; }

RecentlyUsedList RecentlyUsedList::load(const std::string& file) {
    // Anyone who can write the user's files can put a FIFO or a link to /dev/zero here: only a regular
    // file of a sane size is read.
    const SafeFile::Contents content = SafeFile::read(file, SafeFile::documentLimit);
    if (!content.bytes) return {};
    return parse(*content.bytes);
}

RecentlyUsedList RecentlyUsedList::parse(const std::string& xml) {
    RecentlyUsedList list;
    QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) --depth;
        if (token != QXmlStreamReader::StartElement) continue;
        // Damage like any other: the reader keeps every open element, so millions of nested ones would
        // hold gigabytes.
        if (++depth > deepestNesting) break;
        if (reader.name() != u"bookmark") continue;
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

std::optional<double> RecentlyUsedList::parseDate(const std::string& text) {
    return UtcDate::parse(text, UtcDate::Form::lenient);
}

std::optional<std::string> RecentlyUsedList::localPath(const std::string& url) {
    std::string_view rest(url);
    if (!rest.starts_with("file://")) return std::nullopt;
    rest.remove_prefix(7);
    if (rest.starts_with("localhost")) rest.remove_prefix(9);
    if (rest.empty() || rest[0] != '/') return std::nullopt;  // another host, or not absolute
    rest = rest.substr(0, rest.find_first_of("?#"));
    // Every escape must be whole and must not stand for a NUL byte, which no path holds.
    for (size_t i = rest.find('%'); i != std::string_view::npos; i = rest.find('%', i + 3)) {
        const auto byte = i + 2 < rest.size() ? AsciiText::hexNumber(rest.substr(i + 1, 2)) : std::nullopt;
        if (!byte || *byte == 0) return std::nullopt;
    }
    return QByteArray::fromPercentEncoding(QByteArray(rest.data(), static_cast<qsizetype>(rest.size()))).toStdString();
}
