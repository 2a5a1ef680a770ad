#include "sweep/SweepSnapshot.h"

#include "analysis/SuggestionReport.h"
#include "platform/SafeFile.h"
#include "platform/UserFolders.h"
#include "util/SaturatingAdd.h"
#include "util/DirStream.h"
#include "util/UniqueFd.h"
#include "util/UtcDate.h"
#include "util/JsonText.h"
#include "util/Utf8Text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

uint64_t sumOfItems(const std::vector<SweepItem>& items) {
    uint64_t sum = 0;
    for (const auto& item : items) sum = saturatingAdd(sum, item.bytes);
    return sum;
}

void sortLargestFirst(std::vector<SweepItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const SweepItem& a, const SweepItem& b) { return a.bytes > b.bytes; });
}

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// ---- encoding -------------------------------------------------------------------------------------

// Written by hand because the shared file's byte form escapes "/" as "\/", which no JSON library here does.
// A JSON string as the shared file writes it: '"', '\\' and '/' escaped, the short escapes for
// backspace, form feed, newline, return and tab, other control characters as \u00xx, everything else
// as is (UTF-8).
void appendString(std::string& out, const std::string& text) {
    if (!JsonText::appendString(out, text, true)) fail(EILSEQ, "cannot encode the sweep snapshot: a text is not valid UTF-8");
}

// The shortest text that reads back as exactly `value`; whole numbers without a fraction ("1734000000"),
// plain decimals for ordinary magnitudes and an exponent form ("1e+16") for very large or small ones.
void appendDouble(std::string& out, double value) {
    if (!std::isfinite(value)) fail(EILSEQ, "cannot encode the sweep snapshot: the scan id is not a finite number");
    char buf[64];
    const double magnitude = std::fabs(value);
    const bool plain = value == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);  // below 2^53
    auto result = plain ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                        : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    out.append(buf, result.ptr);
}

void appendItem(std::string& out, const SweepItem& item) {
    out += "{\"bytes\":" + std::to_string(item.bytes) + ",\"id\":" + std::to_string(item.id) + ",\"path\":";
    appendString(out, item.path);
    out += '}';
}

void appendSlice(std::string& out, const SweepSlice& slice) {
    out += "{\"bytes\":" + std::to_string(slice.bytes) + ",\"items\":[";
    for (size_t i = 0; i < slice.items.size(); ++i) {
        if (i) out += ',';
        appendItem(out, slice.items[i]);
    }
    out += "],\"name\":";
    appendString(out, slice.name);
    out += ",\"reason\":";
    appendString(out, slice.reason);
    out += '}';
}

// ---- strict decoding ------------------------------------------------------------------------------

using Json = nlohmann::json;

const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<int64_t> asInt64(const Json* v) {
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) {
        uint64_t u = v->get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (v->is_number_integer()) return v->get<int64_t>();
    return std::nullopt;
}

std::optional<uint64_t> asUInt64(const Json* v) {
    if (v && v->is_number_unsigned()) return v->get<uint64_t>();
    return std::nullopt;
}

const std::string* asString(const Json* v) { return v && v->is_string() ? v->get_ptr<const std::string*>() : nullptr; }

std::optional<SweepItem> decodeItem(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    auto bytes = asUInt64(member(v, "bytes"));
    auto id = asInt64(member(v, "id"));
    const std::string* path = asString(member(v, "path"));
    if (!bytes || !id || !path) return std::nullopt;
    return SweepItem{*id, *path, *bytes};
}

std::optional<SweepSlice> decodeSlice(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    auto bytes = asUInt64(member(v, "bytes"));
    const Json* items = member(v, "items");
    const std::string* name = asString(member(v, "name"));
    const std::string* reason = asString(member(v, "reason"));
    if (!bytes || !items || !items->is_array() || !name || !reason) return std::nullopt;
    SweepSlice slice{*name, *reason, *bytes, {}};
    slice.items.reserve(items->size());
    for (const Json& item : *items) {
        auto decoded = decodeItem(item);
        if (!decoded) return std::nullopt;
        slice.items.push_back(std::move(*decoded));
    }
    return slice;
}

// The parser's filter for decoded(): keeps the members of the snapshot's form (the top object's, a slice's,
// an item's), drops every other member, and drops, setting `spoiled`, each value of the wrong kind: a
// slice or item that is not an object, a list or object where a text or number belongs.
Json::parser_callback_t dropsWhatIsNotASnapshot(bool& spoiled) {
    using Event = Json::parse_event_t;
    struct Walk {
        bool rootIsObject = false;
        int skipAbove = std::numeric_limits<int>::max(); // events deeper lie inside a dropped container
        std::string member[6];                            // the member being read at depths 1, 3 and 5
    };
    static const std::set<std::string, std::less<>> known[6] = {
        {},
        {"isCritical", "refused", "reviewCount", "scanID", "slices", "state", "version", "writtenAt"},
        {},
        {"bytes", "items", "name", "reason"},
        {},
        {"bytes", "id", "path"},
    };
    auto walk = std::make_shared<Walk>();
    return [walk, &spoiled](int depth, Event event, Json& parsed) -> bool {
        Walk& w = *walk;
        if (depth > w.skipAbove) return false;
        w.skipAbove = std::numeric_limits<int>::max();
        const bool starts = event == Event::object_start || event == Event::array_start;
        const bool ends = event == Event::object_end || event == Event::array_end;
        auto drop = [&](bool spoils) {
            spoiled = spoiled || spoils;
            if (starts) w.skipAbove = depth;
            return false;
        };
        if (depth == 0) {
            if (event == Event::object_start) w.rootIsObject = true;
            return true;
        }
        if (!w.rootIsObject || depth > 5) return drop(false);
        if (ends) return true;
        if (depth % 2 == 1) { // a member of the top object (1), a slice (3) or an item (5)
            if (event == Event::key) {
                w.member[depth] = parsed.get<std::string>();
                return known[depth].count(w.member[depth]) > 0;
            }
            if (!known[depth].count(w.member[depth])) return drop(false);
            const bool list = (depth == 1 && (w.member[1] == "slices" || w.member[1] == "refused")) ||
                              (depth == 3 && w.member[3] == "items");
            if (starts && !(list && event == Event::array_start)) return drop(true);
            return true;
        }
        // An element of the refused ids (2): a number.
        if (depth == 2 && w.member[1] == "refused") return event == Event::value && parsed.is_number_integer() ? true : drop(true);
        // An element of the slices (2) or of a slice's items (4): an object.
        return event == Event::object_start ? true : drop(true);
    };
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

SweepSnapshot SweepSnapshot::build(const SuggestionReport& report, std::optional<double> scanID, bool isCritical,
                                   double now) {
    SweepSnapshot snapshot;
    snapshot.state = State::ready;
    snapshot.writtenAt = now;
    snapshot.scanID = scanID;
    snapshot.isCritical = isCritical;

    std::vector<SweepSlice> slices;
    for (const SuggestionGroup& group : report.groups) {
        std::vector<const Suggestion*> sweepable;
        for (const Suggestion& s : group.items) {
            if (s.classification.tier == SafetyTier::review) ++snapshot.reviewCount;
            if (s.classification.tier != SafetyTier::safe) continue;
            if (s.classification.rule && s.classification.rule->cleanup.isCommand()) continue;
            if (!Utf8Text::isValid(s.path)) continue;
            sweepable.push_back(&s);
        }
        if (sweepable.empty()) continue;
        std::stable_sort(sweepable.begin(), sweepable.end(),
                         [](const Suggestion* a, const Suggestion* b) { return a->bytes > b->bytes; });
        const Classification& first = sweepable.front()->classification;
        SweepSlice slice;
        slice.name = group.name;
        slice.reason = first.rule ? first.rule->description : first.reason;
        for (const Suggestion* s : sweepable) slice.items.push_back(SweepItem{s->entry.id, s->path, s->bytes});
        slice.bytes = sumOfItems(slice.items);
        slices.push_back(std::move(slice));
    }
    std::stable_sort(slices.begin(), slices.end(),
                     [](const SweepSlice& a, const SweepSlice& b) { return a.bytes > b.bytes; });

    if (slices.size() > maxSlices) {
        SweepSlice other;
        other.name = otherName;
        other.reason = otherReason;
        for (size_t i = maxSlices - 1; i < slices.size(); ++i) {
            other.bytes = saturatingAdd(other.bytes, slices[i].bytes);
            for (auto& item : slices[i].items) other.items.push_back(std::move(item));
        }
        sortLargestFirst(other.items);
        slices.resize(maxSlices - 1);
        slices.push_back(std::move(other));
    }
    snapshot.slices = std::move(slices);
    return snapshot;
}

SweepSnapshot SweepSnapshot::scanning(double now) {
    SweepSnapshot snapshot;
    snapshot.state = State::scanning;
    snapshot.writtenAt = now;
    return snapshot;
}

std::string SweepSnapshot::standardURL() { return UserFolders::dataFolder() + "/sweep.json"; }

std::string SweepSnapshot::encoded() const {
    std::string out = "{\"isCritical\":";
    out += isCritical ? "true" : "false";
    if (!refused.empty()) {
        out += ",\"refused\":[";
        bool first = true;
        for (int64_t id : refused) {
            if (!first) out += ',';
            first = false;
            out += std::to_string(id);
        }
        out += ']';
    }
    out += ",\"reviewCount\":" + std::to_string(reviewCount);
    if (scanID) {
        out += ",\"scanID\":";
        appendDouble(out, *scanID);
    }
    out += ",\"slices\":[";
    for (size_t i = 0; i < slices.size(); ++i) {
        if (i) out += ',';
        appendSlice(out, slices[i]);
    }
    out += "],\"state\":";
    out += state == State::ready ? "\"ready\"" : "\"scanning\"";
    out += ",\"version\":" + std::to_string(version);
    out += ",\"writtenAt\":";
    appendString(out, UtcDate::format(writtenAt));
    out += '}';
    return out;
}

std::optional<SweepSnapshot> SweepSnapshot::decoded(std::string_view bytes, std::string* problem) {
    auto failed = [problem](const char* why) -> std::optional<SweepSnapshot> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    const char* notJson = "it is not valid JSON";
    // The file's form nests four deep (object, slices, slice, items, item).
    if (!JsonText::nestsAtMost(bytes, 8)) return failed(notJson);
    // Only the members of the file's form are kept, and a value that can't be one (a number where a slice
    // or an item belongs, a list where a text does) is dropped as soon as it starts and spoils the file:
    // what is held is the snapshot's content, whatever else the text holds.
    bool spoiled = false;
    Json doc = Json::parse(bytes.begin(), bytes.end(), dropsWhatIsNotASnapshot(spoiled), false);
    if (doc.is_discarded()) return failed(notJson);
    const char* foreign = "it does not hold a list of safe cleanups";
    if (!doc.is_object() || spoiled) return failed(foreign);

    const Json* critical = member(doc, "isCritical");
    auto reviewCount = asInt64(member(doc, "reviewCount"));
    const Json* scanID = member(doc, "scanID");
    const Json* slices = member(doc, "slices");
    const std::string* state = asString(member(doc, "state"));
    auto version = asInt64(member(doc, "version"));
    const std::string* writtenAt = asString(member(doc, "writtenAt"));
    if (!critical || !critical->is_boolean() || !reviewCount || !slices || !slices->is_array() || !state ||
        !version || !writtenAt)
        return failed(foreign);
    if (scanID && !scanID->is_null() && !scanID->is_number()) return failed(foreign);
    const Json* refused = member(doc, "refused");
    if (refused && !refused->is_array()) return failed(foreign);

    SweepSnapshot snapshot;
    if (*state == "ready")
        snapshot.state = State::ready;
    else if (*state == "scanning")
        snapshot.state = State::scanning;
    else
        return failed(foreign);
    auto date = UtcDate::parse(*writtenAt);
    if (!date) return failed(foreign);

    snapshot.version = *version;
    snapshot.writtenAt = *date;
    if (scanID && scanID->is_number()) snapshot.scanID = scanID->get<double>();
    snapshot.isCritical = critical->get<bool>();
    snapshot.reviewCount = *reviewCount;
    if (refused)
        for (const Json& id : *refused) {
            auto value = asInt64(&id);
            if (!value) return failed(foreign);
            snapshot.refused.insert(*value);
        }
    snapshot.slices.reserve(slices->size());
    for (const Json& slice : *slices) {
        auto decodedSlice = decodeSlice(slice);
        if (!decodedSlice) return failed(foreign);
        snapshot.slices.push_back(std::move(*decodedSlice));
    }
    return snapshot;
}

void SweepSnapshot::write(const std::string& path) const {
    const std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";

    // 1. The folder (the data folder itself gets its private mode).
    if (folder == std::filesystem::path(UserFolders::dataFolder())) {
        if (!UserFolders::ensureDataFolder()) fail(errno ? errno : EIO, "cannot create the folder " + folder.string());
    } else {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) throw std::system_error(ec, "cannot create the folder " + folder.string());
    }

    // 2. The bytes.
    const std::string bytes = encoded();

    // 3. Written aside under a unique name, then moved into place in one step.
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    UniqueFd file(::mkostemp(temp.data(), O_CLOEXEC));
    if (!file) fail(errno, "cannot create a temporary file in " + folder.string());
    if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0) {
        int error = errno;
        file.reset();
        ::unlink(temp.c_str());
        fail(error, "cannot write " + temp);
    }
    // Closed by hand: close's own answer counts, as a write the file system deferred can fail only there.
    if (::close(file.release()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        fail(error, "cannot write " + temp);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        fail(error, "cannot replace " + path);
    }
}

std::optional<SweepSnapshot> SweepSnapshot::read(const std::string& path) {
    std::string ignored;
    return read(path, ignored);
}

std::optional<SweepSnapshot> SweepSnapshot::read(const std::string& path, std::string& problem) {
    problem.clear();
    std::string source = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT && path == standardURL())
        source = UserFolders::dataFile("sweep.json");
    // Only a regular file of a sane size is read: a FIFO or a link to a device in its place reads as nothing.
    auto contents = SafeFile::read(source, SafeFile::documentLimit);
    if (!contents.bytes) {
        if (!contents.missing) problem = contents.error;
        return std::nullopt;
    }
    auto snapshot = decoded(*contents.bytes, &problem);
    if (snapshot && snapshot->version >= 2) {
        problem = "it was written by a newer version of Tindlewick";
        return std::nullopt;
    }
    return snapshot;
}

SweepSnapshot::Usability SweepSnapshot::usable(double now) const {
    const double age = now - writtenAt;
    if (state == State::scanning) return age <= 7200 ? Usability::scanning() : Usability::none();
    const double days = std::trunc(age / 86400);
    if (!(days >= 8)) return Usability::ready();
    if (days >= 9.2e18) return Usability::ready(std::numeric_limits<int64_t>::max());
    return Usability::ready(static_cast<int64_t>(days));
}

namespace {

// Whether the folder at `path` holds nothing now: one read of its first entries through a descriptor of
// its own (the last part not followed, its access time kept where the kernel allows). A folder that can't
// be read is not called empty.
bool isEmptyFolder(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOATIME));
    if (!fd && errno == EPERM) fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    DirStream folder(std::move(fd));
    if (!folder) return false;
    // At most three entries are read: "." and ".." and, in a folder that holds anything, one more.
    errno = 0;
    for (int i = 0; i < 3; ++i) {
        const dirent* entry = folder.next();
        if (!entry) return errno == 0;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) return false;
    }
    return false;
}

} // namespace

SweepSnapshot SweepSnapshot::withoutGone() const {
    std::set<int64_t> gone;
    for (const SweepSlice& slice : slices)
        for (const SweepItem& item : slice.items) {
            struct stat status {};
            if (::lstat(item.path.c_str(), &status) != 0) {
                if (errno == ENOENT || errno == ENOTDIR) gone.insert(item.id);
            } else if (S_ISDIR(status.st_mode) && isEmptyFolder(item.path)) {
                // Emptied in place by another program (`pip cache purge` keeps the folder): nothing to sweep.
                gone.insert(item.id);
            }
        }
    return gone.empty() ? *this : removing(gone);
}

SweepSnapshot SweepSnapshot::refusing(const std::set<int64_t>& ids) const {
    SweepSnapshot copy = removing(ids);
    copy.refused.insert(ids.begin(), ids.end());
    return copy;
}

SweepSnapshot SweepSnapshot::removing(const std::set<int64_t>& ids) const {
    SweepSnapshot copy = *this;
    copy.slices.clear();
    for (const SweepSlice& slice : slices) {
        SweepSlice kept{slice.name, slice.reason, 0, {}};
        for (const SweepItem& item : slice.items)
            if (!ids.count(item.id)) kept.items.push_back(item);
        if (kept.items.empty()) continue;
        kept.bytes = sumOfItems(kept.items);
        copy.slices.push_back(std::move(kept));
    }
    return copy;
}
