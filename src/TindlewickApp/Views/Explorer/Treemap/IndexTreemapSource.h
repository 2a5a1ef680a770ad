/*
 * Adapts a scan index to the interface the treemap reads from.
 */
#pragma once
#include "Explorer/Treemap/TreemapSource.h"

#include <memory>

// The treemap's reads answered by an open scan index.
class IndexTreemapSource : public TreemapSource {
public:
    explicit IndexTreemapSource(std::shared_ptr<const Index> index);

    std::optional<EntryInfo> entry(int64_t id) const override;
    std::vector<EntryInfo> children(int64_t of, int64_t limit) const override;
    std::string path(int64_t of) const override;
    const Index& index() const override { return *index_; }

private:
    // Shared ownership keeps the index alive as long as this source; the reference from index()
    // must not outlive that.
    std::shared_ptr<const Index> index_;
};
