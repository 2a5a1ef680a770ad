#pragma once

// The answer of removing a path and its subtree from the index (Index::forgetChecked).
enum class ForgetResult {
    removed,   // the entry and its subtree are gone and every size above it was adjusted
    notFound,  // nothing to remove: the path is not in the index, or it is the scan's root
    failed,    // the transaction did not start, or a statement failed and the change was rolled back
};
