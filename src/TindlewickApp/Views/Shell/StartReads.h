#pragma once
#include "Model/AppServices.h"

#include <functional>
#include <future>
#include <memory>
#include <string>

class Index;
class LiveRules;

// What the program's start reads from disk before its window needs it, on threads of their own beside
// the rest of the start: the two preference suites and the user's rules from the moment this is made
// (beside the making of the application, which mostly waits on the display and the loader), and the index
// left by the last scan once the process knows it is the one that shows the window. Each is waited for
// where it is first used; what a read threw is thrown there.
class StartReads {
public:
    using IndexOpener = std::function<std::shared_ptr<Index>(const std::string& path)>;

    // `home` is the user's home folder, canonical, as the model's rules take it.
    explicit StartReads(std::string home);
    ~StartReads();
    StartReads(const StartReads&) = delete;
    StartReads& operator=(const StartReads&) = delete;

    // The suites, waited for; throws PreferencesStore::OpenError as opening them did.
    AppServices::Suites suites();
    // The user's rules, read once (their file is looked at again at every use).
    std::shared_ptr<LiveRules> rules();

    // Begins opening the index file at `path` with `open`, when a file is there.
    void openIndex(std::string path, IndexOpener open);
    // `open`, except that its first call takes the index begun above when it asks for the same path (the
    // index, or what opening it threw). Later calls, and calls for another path, open anew.
    IndexOpener indexOpener(IndexOpener open);

private:
    struct EarlyIndex;
    std::future<AppServices::Suites> suites_;
    std::future<std::shared_ptr<LiveRules>> rules_;
    std::shared_ptr<EarlyIndex> index_;
};
