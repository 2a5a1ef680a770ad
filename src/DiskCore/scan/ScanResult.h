#pragma once
#include <memory>

#include "index/Index.h"
#include "index/ScanSummary.h"

// What a resilient scan hands back: its summary, the index to use from now on, and whether the index
// path now holds this scan.
struct ScanResult {
    ScanSummary summary;
    std::shared_ptr<Index> index;
    bool savedToDisk = false;
};
