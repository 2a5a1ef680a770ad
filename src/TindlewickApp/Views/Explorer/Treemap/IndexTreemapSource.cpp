/*
 * Forwards each treemap read to the index it holds, adding no caching or checks of its own.
 */
#include "Explorer/Treemap/IndexTreemapSource.h"

#include "index/Index.h"

// The index must not be null: the reads dereference it directly.
IndexTreemapSource::IndexTreemapSource(std::shared_ptr<const Index> index) : index_(std::move(index)) {}

std::optional<EntryInfo> IndexTreemapSource::entry(int64_t id) const { return index_->entry(id); }

std::vector<EntryInfo> IndexTreemapSource::children(int64_t of, int64_t limit) const {
    return index_->children(of, limit);
}

std::string IndexTreemapSource::path(int64_t of) const { return index_->path(of); }
