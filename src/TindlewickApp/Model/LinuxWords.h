#pragma once
#include <span>
#include <string_view>

// The one table of on-screen words that name something a Linux user does not have, with the words used
// in their place. Every text outside this table is shown as designed. Screens and the model look their
// texts up here; a new Linux-only text is added here too.
class LinuxWords {
public:
    struct Row {
        std::string_view designed;
        std::string_view shown;
    };

    // The text to show for a designed text: its replacement, or the text itself when it has none.
    static std::string_view forText(std::string_view designed);
    static std::span<const Row> table();
};
