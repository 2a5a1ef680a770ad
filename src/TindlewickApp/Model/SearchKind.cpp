/*
 * Converts the name search's filter to the index's entry kind and to its text, and finds a case
 * from a text by comparing with rawValue(), so the texts are written down once.
 */
#include "Model/SearchKind.h"

std::optional<EntryKind> SearchKind::kind() const {
    switch (value_) {
    case all: return std::nullopt;
    case files: return EntryKind::file;
    case folders: return EntryKind::directory;
    }
    return std::nullopt;
}

std::string SearchKind::rawValue() const {
    switch (value_) {
    case all: return "All";
    case files: return "Files";
    case folders: return "Folders";
    }
    return {};
}

std::optional<SearchKind> SearchKind::fromRawValue(std::string_view raw) {
    for (SearchKind kind : allSearchKinds)
        if (kind.rawValue() == raw) return kind;
    return std::nullopt;
}
