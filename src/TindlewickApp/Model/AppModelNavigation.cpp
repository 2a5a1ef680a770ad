// Navigation, selection and the name search.
#include "Model/AppModel.h"

#include "Model/LinuxWords.h"

#include <QPointer>

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace {

// The code point of the well-formed UTF-8 sequence at `text[at]` and its length, or a length of 0.
std::pair<char32_t, size_t> decodeAt(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) return {lead, 1};
    if ((lead & 0xE0) == 0xC0) { length = 2; c = lead & 0x1F; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; c = lead & 0x0F; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; c = lead & 0x07; }
    else return {0, 0};
    if (at + length > text.size()) return {0, 0};
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return {0, 0};
        c = (c << 6) | (next & 0x3F);
    }
    return {c, length};
}

// Tab and the Unicode space separators (category Zs). Line breaks are not among them.
bool isTrimmedAway(char32_t c) {
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

std::string AppModel::trimmedSearchText(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        const auto [c, length] = decodeAt(text, begin);
        if (length == 0 || !isTrimmedAway(c)) break;
        begin += length;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const auto [c, length] = decodeAt(text, start);
        if (length != end - start || !isTrimmedAway(c)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

uint64_t AppModel::sizeFloor(int64_t minSizeMB) {
    if (minSizeMB <= 0) return 0;
    constexpr uint64_t unit = 1'000'000;
    const auto megabytes = static_cast<uint64_t>(minSizeMB);
    if (megabytes > std::numeric_limits<uint64_t>::max() / unit) return std::numeric_limits<uint64_t>::max();
    return megabytes * unit;
}

void AppModel::navigateTo(int64_t id) {
    const std::shared_ptr<Index> index = state_.index;
    if (!index) return;
    // The folder, its children and their verdicts, and the way up: one read of the file, not one each.
    Index::ReadHold hold = index->holdReads();
    const std::optional<EntryInfo> entry = index->entry(id);
    if (!entry) return;

    std::vector<EntryInfo> children = index->children(id, childLimit);
    // A full list may leave smaller children out: the listing says how many.
    const int64_t notShown = static_cast<int64_t>(children.size()) < childLimit
                                 ? 0
                                 : std::max<int64_t>(0, index->childCount(id) - static_cast<int64_t>(children.size()));
    const std::string base = index->path(id);
    const std::vector<Classification> verdicts = classifier_->classifyChildren(children, base, *index, now());
    std::unordered_map<int64_t, Classification> tiers;
    tiers.reserve(children.size());
    for (size_t i = 0; i < children.size() && i < verdicts.size(); ++i) tiers.emplace(children[i].id, verdicts[i]);

    // From the shown folder up to the root. The walk stops at a missing parent, and at an id met before
    // (an index from disk may hold a loop).
    std::vector<Crumb> crumbs;
    std::unordered_set<int64_t> seen;
    std::optional<EntryInfo> at = entry;
    while (at && seen.insert(at->id).second) {
        crumbs.push_back({at->id, at->parentID ? at->name : std::string(LinuxWords::forText("Macintosh HD"))});
        if (!at->parentID) break;
        at = index->entry(*at->parentID);
    }
    std::reverse(crumbs.begin(), crumbs.end());
    hold.release();

    assign(&AppState::current, entry, Field::current);
    assign(&AppState::children, std::move(children), Field::children);
    assign(&AppState::childrenNotShown, notShown, Field::childrenNotShown);
    assign(&AppState::tiers, std::move(tiers), Field::tiers);
    assign(&AppState::selected, std::nullopt, Field::selected);
    assign(&AppState::breadcrumb, std::move(crumbs), Field::breadcrumb);
}

void AppModel::select(std::optional<int64_t> id) {
    std::optional<EntryInfo> entry;
    if (id && state_.index) entry = state_.index->entry(*id);
    assign(&AppState::selected, std::move(entry), Field::selected);
}

std::optional<Classification> AppModel::classificationOf(const EntryInfo& entry) const {
    if (!state_.index) return std::nullopt;
    if (const auto cached = state_.tiers.find(entry.id); cached != state_.tiers.end()) return cached->second;
    return classifier_->classify(entry, state_.index->path(entry.id), *state_.index, now());
}

bool AppModel::isSearching() const {
    return !trimmedSearchText(state_.searchText).empty() || state_.minSizeMB > 0;
}

void AppModel::scheduleSearch() {
    // A new request makes the pending one stale, whatever happens next.
    const uint64_t ticket = searchRequest_.begin();
    if (!isSearching() || !state_.index) {
        searchPending_ = false;
        assign(&AppState::searchHits, std::vector<SearchHit>{}, Field::searchHits);
        return;
    }
    // Announced with the search's text, kind or size that asked for it; ends with the hits.
    searchPending_ = true;
    struct Query {
        std::shared_ptr<Index> index;
        std::string name;
        uint64_t floor;
        std::optional<EntryKind> kind;
    };
    Query query{state_.index, trimmedSearchText(state_.searchText), sizeFloor(state_.minSizeMB),
                state_.searchKind.kind()};
    runner_->afterDelay(searchDelay, [self = QPointer<AppModel>(this), ticket, query = std::move(query)] {
        if (!self || !self->searchRequest_.isNewest(ticket)) return;
        // Weak: a job waiting in the runner must not keep the runner alive.
        std::weak_ptr<TaskRunner> weakRunner = self->runner_;
        self->runner_->background(TaskPriority::userInitiated, [weakRunner, self, ticket, query] {
            std::vector<SearchHit> hits;
            for (EntryInfo& entry : query.index->search(query.name, query.floor, query.kind, searchLimit)) {
                std::string path = query.index->path(entry.id);
                hits.push_back({std::move(entry), std::move(path)});
            }
            const std::shared_ptr<TaskRunner> runner = weakRunner.lock();
            if (!runner) return;
            runner->toMain([self, ticket, hits = std::move(hits)]() mutable {
                if (!self || !self->searchRequest_.isNewest(ticket)) return;
                self->searchPending_ = false;
                self->assign(&AppState::searchHits, std::move(hits), Field::searchHits);
            });
        });
    });
}
