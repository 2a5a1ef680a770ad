#include "Shell/StartReads.h"

#include "Model/AppModel.h"

#include "index/Index.h"
#include "rules/LiveRules.h"

#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <utility>

struct StartReads::EarlyIndex {
    std::mutex mutex;
    std::string path;
    std::optional<std::future<std::shared_ptr<Index>>> opened;
};

StartReads::StartReads(std::string home) : index_(std::make_shared<EarlyIndex>()) {
    // One thread for both (a thread costs its maker too): the suites first, asked for first.
    std::promise<AppServices::Suites> suites;
    suites_ = suites.get_future();
    rules_ = std::async(std::launch::async, [home = std::move(home), suites = std::move(suites)]() mutable {
        try {
            suites.set_value(AppServices::openSuites());
        } catch (...) {
            suites.set_exception(std::current_exception());
        }
        auto rules = std::make_shared<LiveRules>(home);
        rules->current();
        return rules;
    });
}

StartReads::~StartReads() {
    // An index begun but never asked for closes here, not on a thread that outlives the start.
    const std::lock_guard lock(index_->mutex);
    if (index_->opened && index_->opened->valid()) index_->opened->wait();
}

AppServices::Suites StartReads::suites() { return suites_.get(); }

std::shared_ptr<LiveRules> StartReads::rules() { return rules_.get(); }

void StartReads::openIndex(std::string path, IndexOpener open) {
    struct stat st {};
    // No file: the model opens none either (it shows the first-scan screen).
    if (::lstat(path.c_str(), &st) != 0) return;
    const std::lock_guard lock(index_->mutex);
    index_->path = path;
    index_->opened = std::async(std::launch::async, [path = std::move(path), open = std::move(open)] {
        std::shared_ptr<Index> index = open(path);
        if (!index) return index;
        // What the model asks first when it installs the index, asked here once: the statements are
        // prepared and the pages read by the time the GUI thread asks again.
        if (const std::optional<int64_t> root = index->rootID()) {
            index->summary();
            index->errors(AppModel::unreadableLimit);
            index->entry(*root);
            index->children(*root, AppModel::childLimit);
            index->path(*root);
        }
        return index;
    });
}

StartReads::IndexOpener StartReads::indexOpener(IndexOpener open) {
    return [early = index_, open = std::move(open)](const std::string& path) -> std::shared_ptr<Index> {
        std::optional<std::future<std::shared_ptr<Index>>> opened;
        bool same = false;
        {
            const std::lock_guard lock(early->mutex);
            opened = std::exchange(early->opened, std::nullopt);
            same = opened && early->path == path;
        }
        if (same) return opened->get();
        if (opened && opened->valid()) opened->wait();
        return open(path);
    };
}
