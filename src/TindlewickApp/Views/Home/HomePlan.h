#pragma once
#include "Model/AppState.h"
#include "Model/Quest.h"

#include "analysis/Suggestion.h"
#include "progress/BadgeID.h"
#include "sweep/HotKeyCombo.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Everything the home screen shows, as one plain value computed from the model. The screen compares each
// new plan with the one it shows and rebuilds only when they differ, so the periodic refresh of the volume
// numbers leaves hover and scroll alone while nothing visible changed.
struct HomePlan {
    enum class Section {
        hero, quickSweepOffer, shortcutUnavailable, emptyTrashRow, needsCallList, biggestMineList, levelCard,
        questList, badgeRow,
    };
    enum class HeroCase { sizingUp, criticalSafe, criticalNothingSafe, safe, nothingSafe };

    struct Hero {
        HeroCase kind = HeroCase::sizingUp;
        QString title;
        QString line;     // empty while sizing up (a striped bar stands there)
        QString button;   // empty: no button
        double ring = 0;  // the ring's fill
        QString free;     // the ring's text
        bool operator==(const Hero&) const = default;
    };
    struct LevelCard {
        QString level;                // "Level 3"
        QString name;
        QString cleaned;              // "<size> cleaned" or "No sweeps yet"
        double progress = 0;          // 0 to 1
        std::optional<QString> next;  // absent at the top level
        bool operator==(const LevelCard&) const = default;
    };
    struct NeedsCallRow {
        int64_t id = 0;
        QString title;
        QString detail;
        QString size;
        bool selected = false;
        bool operator==(const NeedsCallRow&) const = default;
    };
    struct BigFileRow {
        int64_t id = 0;
        QString title;
        QString folder;
        QString size;
        std::string path;  // what "Show in Folder" reveals
        bool operator==(const BigFileRow&) const = default;
    };
    struct QuestRow {
        std::string id;
        QString title, detail, button;
        QString symbol;
        bool operator==(const QuestRow&) const = default;
    };
    struct BadgeItem {
        BadgeID id = BadgeID::firstClean;
        bool earned = false;
        QString symbol;
        QString tooltip;
        bool operator==(const BadgeItem&) const = default;
    };

    // What the plan is made of: the model's state and computed values, the stored shortcut and the home
    // folder as the index spells paths.
    struct Inputs {
        const AppState& state;
        bool critical = false;
        double breathingRoom = 0;
        std::vector<Suggestion> needsYourCall;
        std::vector<Quest> quests;
        HotKeyCombo combo = HotKeyCombo::defaultCombo;
        std::string home;
        bool wayland = false;  // the session is Wayland's (see ShortcutTexts)
    };

    std::vector<Section> sections;
    Hero hero;
    QString offerTitle;
    std::optional<QString> offerError;
    // While the helper runs but cannot hold the shortcut: the line that says so, in the offer card while
    // the offer is open, else in a card of its own (Section::shortcutUnavailable).
    std::optional<QString> shortcutUnavailable;
    QString trashDetail;
    std::vector<NeedsCallRow> needsCall;
    std::vector<BigFileRow> biggest;
    LevelCard level;
    std::vector<QuestRow> quests;
    QString badgeCount;  // "<earned> of 7"
    std::vector<BadgeItem> badges;

    bool has(Section section) const;
    bool operator==(const HomePlan&) const = default;

    static HomePlan make(const Inputs& inputs);
    // `home`: the user's home folder; one of "/" is no home to clean, and the hero says so where its
    // figure would be.
    static Hero heroFor(const AppState& state, bool critical, double breathingRoom, std::string_view home = {});
    static LevelCard levelCardFor(uint64_t cleanedBytes);
    static std::vector<BadgeItem> badgesFor(const std::set<BadgeID>& earned);
    // The lilac part of the level bar: the bar's share, but at least 6 points once anything counts.
    static double levelFillWidth(double barWidth, double progress);

    // What a scroll request comes to right now: nothing (no request, or no report yet: it stays pending),
    // clear the request (nothing needs a decision), or scroll to the list and then clear it.
    enum class ScrollStep { nothing, clear, scroll };
    static ScrollStep scrollStep(bool requested, bool hasReport, bool needsCallEmpty);
};
