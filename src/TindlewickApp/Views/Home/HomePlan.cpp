/*
 * Turns the app state into the texts, rows and section order of the home screen, keeping nothing
 * between calls. The plan's rows are filled first and its sections pushed afterwards in display
 * order, because a list without rows gets no section. A critical disk takes a shorter route that
 * ends before the level, quests and badges. The hero is chosen by case first, and later checks may
 * then replace its line, title or button.
 */
#include "Home/HomePlan.h"
#include "Home/ShortcutTexts.h"

#include "Common/RowLook.h"

#include "Model/AbbreviateHome.h"
#include "Common/Words.h"
#include "core/FormatBytes.h"
#include "cleanup/Cleaner.h"
#include "platform/UserFolders.h"
#include "progress/Achievements.h"
#include "progress/Progression.h"

#include <algorithm>

namespace {

// The folder that holds a file: the path without its last component, "/" for a file at the root.
std::string folderOf(const std::string& path) {
    // "/home/a/b.txt" gives "/home/a", and a bare "b.txt" gives an empty string. "/b.txt" has its
    // slash at 0, where the plain cut would also come out empty, so the root is returned by name.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

bool HomePlan::has(Section section) const {
    return std::find(sections.begin(), sections.end(), section) != sections.end();
}

HomePlan::Hero HomePlan::heroFor(const AppState& state, bool critical, double breathingRoom, std::string_view home) {
    Hero h;
    // Set before the first return, so the ring and its figure are there even while no report
    // exists.
    h.ring = breathingRoom;
    h.free = formatBytes(state.volumeFree);
    // Must come before safeBytes is read: the report is optional and empty until there is a
    // result.
    if (!state.report) {
        h.kind = HeroCase::sizingUp;
        h.title = QStringLiteral("Sizing things up");
        return h;
    }
    const uint64_t safe = state.report->safeBytes;
    const QString size = formatBytes(safe);
    if (critical) {
        h.title = QStringLiteral("Your disk is almost full.");
        if (safe > 0) {
            h.kind = HeroCase::criticalSafe;
            h.line = size + QStringLiteral(" can go safely right now. Moving things to the Trash wouldn't help, so this "
                                           "deletes them.");
            h.button = QStringLiteral("Free space now");
        } else {
            h.kind = HeroCase::criticalNothingSafe;
            h.line = QStringLiteral("Nothing safe to clear automatically. The bigger things below need your call.");
        }
    } else if (safe > 0) {
        h.kind = HeroCase::safe;
        h.title = size + QStringLiteral(" can go safely.");
        h.line = QStringLiteral("Everything goes to the Trash first, and you can undo it.");
        h.button = QStringLiteral("Review and clean");
    } else {
        h.kind = HeroCase::nothingSafe;
        h.title = QStringLiteral("Nothing safe to clear right now.");
        h.line = QStringLiteral("Your disk is tidy. Have a look around if you're curious.");
    }
    // Nothing is promised without the user's rules, and the reason is not that the disk is tidy.
    if (safe == 0 && state.rulesStatus && state.rulesStatus->unreadable)
        h.line = QStringLiteral("Nothing is removed while your rules file can't be read.");
    // A home of "/" is no home folder to clean: nothing is offered, and the reason stands where the figure would.
    if (!home.empty() && !UserFolders::isCleanableHome(home)) {
        const QString why = QString::fromUtf8(Cleaner::homeIsRoot.data(), static_cast<qsizetype>(Cleaner::homeIsRoot.size()));
        // This check stands last because it overrules the cases above: with safe bytes found, a
        // button is already set and has to go. A critical disk keeps its "almost full" title and
        // gives the reason in the line; otherwise the reason becomes the title. An empty home
        // skips the check.
        h.button.clear();
        if (critical) {
            h.kind = HeroCase::criticalNothingSafe;
            h.line = why;
        } else {
            h.kind = HeroCase::nothingSafe;
            h.title = why;
            h.line.clear();
        }
    }
    return h;
}

HomePlan::LevelCard HomePlan::levelCardFor(uint64_t cleaned) {
    const Level level = Progression::level(cleaned);
    LevelCard card;
    card.level = QStringLiteral("Level %1").arg(level.number);
    card.name = QString::fromStdString(level.name);
    card.cleaned = cleaned == 0 ? QStringLiteral("No sweeps yet") : formatBytes(cleaned) + QStringLiteral(" cleaned");
    card.progress = level.progress(cleaned);
    if (level.nextBytes) {
        // The min keeps the unsigned difference from wrapping: with next at 1000, 700 cleaned
        // leaves 300, and 1200 cleaned leaves 0 instead of a huge figure.
        const uint64_t next = *level.nextBytes;
        card.next = cleaned == 0 ? QStringLiteral("Clean something safe to start your first level.")
                                 : formatBytes(next - std::min(cleaned, next)) + QStringLiteral(" to the next level.");
    }
    return card;
}

double HomePlan::levelFillWidth(double barWidth, double progress) {
    // On a bar 200 wide, progress 0.5 gives 100, 0.01 gives 2 and is raised to 6, and 0 stays 0,
    // so an untouched level shows no fill.
    return std::max(barWidth * progress, progress > 0 ? 6.0 : 0.0);
}

std::vector<HomePlan::BadgeItem> HomePlan::badgesFor(const std::set<BadgeID>& earned) {
    std::vector<BadgeItem> items;
    // Walks the full list of ids, not the earned set, so locked badges appear too and each keeps
    // its place when it is earned.
    for (BadgeID id : allBadgeIDs) {
        const Badge info = Achievements::info(id);
        BadgeItem item;
        item.id = id;
        item.earned = earned.count(id) != 0;
        item.symbol = item.earned ? QString::fromStdString(info.symbol) : QStringLiteral("lock.fill");
        const QString detail = words(info.detail);
        item.tooltip = item.earned ? QString::fromStdString(info.title) + QStringLiteral(": ") + detail
                                   : QStringLiteral("Locked. ") + detail;
        items.push_back(item);
    }
    return items;
}

HomePlan::ScrollStep HomePlan::scrollStep(bool requested, bool hasReport, bool needsCallEmpty) {
    // The report is checked first because the list is also empty before one exists; clearing then
    // would lose a request that could still be met.
    if (!requested || !hasReport) return ScrollStep::nothing;
    return needsCallEmpty ? ScrollStep::clear : ScrollStep::scroll;
}

HomePlan HomePlan::make(const Inputs& in) {
    const AppState& s = in.state;
    HomePlan plan;
    plan.hero = heroFor(s, in.critical, in.breathingRoom, in.home);
    plan.sections.push_back(Section::hero);
    // Pushed before the shortcut check below, which looks in the sections so far to decide where
    // its line belongs.
    if (s.onboarded && !s.quickSweepOffered) {
        plan.sections.push_back(Section::quickSweepOffer);
        plan.offerTitle = QStringLiteral("Sweep from anywhere with ") + QString::fromStdString(in.combo.display());
        if (s.quickSweepOfferError) plan.offerError = QString::fromStdString(*s.quickSweepOfferError);
    }
    if (s.quickSweep == QuickSweepStatus::State::unavailable) {
        // With the offer open, the line goes into that card and no section is added, so the
        // message never appears twice.
        const bool inOffer = plan.has(Section::quickSweepOffer);
        if (!inOffer) plan.sections.push_back(Section::shortcutUnavailable);
        plan.shortcutUnavailable = ShortcutTexts::homeLine(in.combo, in.wayland, inOffer);
    }
    // Rows are filled for both the critical and the normal plan; only the place of their section
    // differs between them.
    for (const Suggestion& suggestion : in.needsYourCall) {
        NeedsCallRow row;
        row.id = suggestion.entry.id;
        const auto& rule = suggestion.classification.rule;
        // A missing rule, or one with an empty name, falls back to the entry's own name.
        row.title = rule && !rule->name.empty() ? QString::fromStdString(rule->name) : RowLook::decoded(suggestion.entry.name);
        row.detail = RowLook::decoded(suggestion.path);
        row.size = formatBytes(suggestion.bytes);
        // Selection is part of the plan, so selecting an item makes the new plan differ from the
        // shown one and the row is redrawn in its stronger colour.
        row.selected = s.selected && s.selected->id == suggestion.entry.id;
        plan.needsCall.push_back(row);
    }
    for (const BigFile& file : s.biggestMine) {
        BigFileRow row;
        row.id = file.entry.id;
        row.title = RowLook::decoded(file.entry.name);
        row.folder = RowLook::decoded(abbreviateHome(folderOf(file.path), in.home));
        row.size = formatBytes(file.entry.allocSize);
        // The path stays as it was stored, since the folder text above is abbreviated and decoded
        // for display and could not be used to find the file.
        row.path = file.path;
        plan.biggest.push_back(row);
    }
    // On a critical disk, what frees space comes first: the Trash, then the two lists. Returning
    // here leaves level, quests and badges at their defaults, so two critical plans don't differ
    // over them.
    if (in.critical) {
        if (s.trashBytes > 0) {
            plan.sections.push_back(Section::emptyTrashRow);
            plan.trashDetail = formatBytes(s.trashBytes) + QStringLiteral(" comes back");
        }
        if (!plan.needsCall.empty()) plan.sections.push_back(Section::needsCallList);
        if (!plan.biggest.empty()) plan.sections.push_back(Section::biggestMineList);
        return plan;
    }
    plan.sections.push_back(Section::levelCard);
    plan.level = levelCardFor(s.cleanedBytes);
    // Pushed even without quests, unlike the lists below: the view then shows a card saying that
    // all is caught up.
    plan.sections.push_back(Section::questList);
    for (const Quest& quest : in.quests)
        plan.quests.push_back({quest.id, QString::fromStdString(quest.title), QString::fromStdString(quest.detail),
                               QString::fromStdString(quest.button), QString::fromStdString(quest.symbol)});
    if (!plan.needsCall.empty()) plan.sections.push_back(Section::needsCallList);
    if (!plan.biggest.empty()) plan.sections.push_back(Section::biggestMineList);
    plan.sections.push_back(Section::badgeRow);
    plan.badgeCount = QStringLiteral("%1 of %2").arg(s.earned.size()).arg(allBadgeIDs.size());
    plan.badges = badgesFor(s.earned);
    return plan;
}
