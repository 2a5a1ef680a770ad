// The resilient scan: a new index file beside the old one, moved over it only when complete, and an
// in-memory index when space runs short.
#include "scan/DiskScanner.h"

#include "util/UniqueFd.h"
#include "util/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

void removeIndexFiles(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

// Flushes a file (or folder) to the disk; the errno of the failure, or 0.
int syncToDisk(const std::string& path, bool folder) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0)));
    if (!fd) return errno;
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

bool isSpaceError(int error) { return error == ENOSPC || error == EDQUOT || error == EIO; }

// Half of what /proc/meminfo calls available memory; 0 when it cannot be read (no cap).
uint64_t defaultInMemoryLimit() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("MemAvailable:")) continue;
        std::istringstream fields(line.substr(13));
        uint64_t kib = 0;
        if (fields >> kib) return kib * 1024 / 2;
    }
    return 0;
}

// The new scan's file is complete at `newPath`: flush it and move it over `indexPath` in one rename, so
// the index path always holds a whole scan, the old or the new one. Throws IndexError.
void replaceIndexFile(const std::string& newPath, const std::string& indexPath, const std::string& folder) {
    if (int error = syncToDisk(newPath, false))
        throw isSpaceError(error) ? IndexError::diskFull()
                                  : IndexError::sqlite("cannot write " + newPath + ": " + std::strerror(error));
    // A rollback journal at the index path belongs to the old file (a removal another program was making,
    // or died in). Left there, SQLite would take it for the new file's and copy the old pages into it.
    ::unlink((indexPath + "-journal").c_str());
    if (::rename(newPath.c_str(), indexPath.c_str()) != 0) {
        const int error = errno;
        throw isSpaceError(error) ? IndexError::diskFull()
                                  : IndexError::sqlite("cannot move " + newPath + " to " + indexPath + ": " +
                                                       std::strerror(error));
    }
    syncToDisk(folder, true); // makes the rename itself durable; nothing to undo if it fails
}

} // namespace

ScanResult DiskScanner::scanResilient(const ScanOptions& options, const std::string& indexPath,
                                      ProgressFunction onProgress) {
    return scanResilient(options, indexPath, std::move(onProgress), Environment{});
}

ScanResult DiskScanner::scanResilient(const ScanOptions& options, const std::string& indexPath,
                                      ProgressFunction onProgress, const Environment& environment) {
    const std::string parent = std::filesystem::path(indexPath).parent_path().string();
    const std::string folder = parent.empty() ? std::string(".") : parent;
    const std::string newPath = indexPath + ".new";
    auto available = [&](const std::string& path) {
        return environment.availableBytes ? environment.availableBytes(path) : availableBytes(path);
    };

    if (available(folder) >= minFreeForOnDiskIndex) {
        try {
            std::shared_ptr<Index> index = Index::create(newPath);
            if (environment.prepareOnDiskIndex) environment.prepareOnDiskIndex(*index);
            ScanSummary summary = DiskScanner(options, index, onProgress, environment.reader).run();
            // Closed once the file is in place: what the index still frees and gives back to the system
            // meanwhile (the page writer, and what the walk freed) runs beside the flush.
            replaceIndexFile(newPath, indexPath, folder);
            index.reset();
            return ScanResult{summary, Index::open(indexPath, false), true};
        } catch (const IndexError& error) {
            removeIndexFiles(newPath);
            if (!error.isDiskFull()) throw;
            Log::warning(Log::Area::scan, "the index does not fit on the disk, the scan goes on in memory: " + error.description());
        } catch (...) {
            removeIndexFiles(newPath);
            throw;
        }
    }

    std::shared_ptr<Index> memory = Index::createInMemory();
    const uint64_t limit = environment.inMemoryLimit ? environment.inMemoryLimit : defaultInMemoryLimit();
    if (limit) memory->limitSize(limit);
    ScanSummary summary = DiskScanner(options, memory, onProgress, environment.reader).run();

    const uint64_t needed = summary.entryCount * 200 + 268'435'456;
    if (available(folder) < needed) return ScanResult{summary, memory, false};
    try {
        memory->persist(newPath);
        replaceIndexFile(newPath, indexPath, folder);
    } catch (...) {
        removeIndexFiles(newPath);
        return ScanResult{summary, memory, false};
    }
    // Later removals must reach the file that the next start and the other program read.
    try {
        return ScanResult{summary, Index::open(indexPath, false), true};
    } catch (...) {
        return ScanResult{summary, memory, true};
    }
}
