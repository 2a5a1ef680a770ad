/*
 * Checks which safety tier, rule, reason and matched folder a classifier gives for a path, once
 * with a Mac home and once with a Linux home. The two long tests hold tables of expected verdicts
 * and pass them to one shared checker. The shorter ones cover user rules, data that has to stay
 * when the folder around it is cleared, the lifetime of the rule behind a verdict, and the effect
 * of the Linux supplement on Mac paths. Expected reasons are mostly looked up in the built-in
 * rules by id, so rewording a description does not break a row, while changing which rule decides
 * does.
 */
#include "rules/BuiltInRules.h"
#include "rules/Classifier.h"
#include "index/Index.h"
#include "rules/RulesDocument.h"
#include "TestRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ClassifierTest {

constexpr double kDay = 86'400;

// One expected row. A path that a rule matches by itself has no matchedPath; a path that takes its
// verdict from a folder above it names that folder. With the pip cache, .cache/pip leaves the
// field out and .cache/pip/http/x expects /Users/me/.cache/pip.
struct Verdict {
    std::string path;
    SafetyTier tier;
    std::string ruleID; // "" for no rule
    std::string reason;
    // The default lets a row stop after its reason. Leaving the field out is still checked: it
    // says that the verdict must not come from a folder above.
    std::optional<std::string> matchedPath = std::nullopt;
};

// Scans the built-in rules in order and returns the first with this id. The result refers into the
// collection that rules() hands out, so that collection has to outlive the call.
const Rule& builtIn(const std::string& id) {
    for (const auto& r : BuiltInRules::rules())
        if (r.id == id) return r;
    // A mistyped or renamed id ends the test here with the id in the message. Without the throw
    // the function would run off its end with no reference to return.
    throw std::runtime_error("no rule " + id);
}

// Gives the rule's own text as the expected reason. It fits only verdicts whose reason is the
// plain description; rows about missing project files or "Inside protected data" spell their text
// out, because the classifier words those itself.
std::string desc(const std::string& id) { return builtIn(id).description; }

// Expected when no rule applies and the path is the home folder or lies below it. The tier that
// goes with it is review.
const char* kNotRecognised = "Not recognised. Check what it is before removing it.";
// Expected when no rule applies and the path is not under the home, which includes "/" and the
// empty path. The tier is protected, so an unknown place outside the home is never offered.
// "/Users/meme" belongs here: sharing the first letters of "/Users/me" does not put it inside.
const char* kLeftAlone = "Outside your home folder and not recognised, so it is left alone.";

// Uses EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. Each failure
// prints the path, which is the only way to tell the rows of a long table apart.
void expectVerdicts(const Classifier& classifier, const std::vector<Verdict>& table) {
    for (const auto& v : table) {
        Classification c = classifier.classify(v.path);
        EXPECT_EQ(c.tier, v.tier) << v.path;
        // A verdict without a rule holds a null pointer. It is mapped to "" here, so a row can
        // state that no rule may decide, and the pointer is not read when it is null.
        EXPECT_EQ(c.rule ? c.rule->id : "", v.ruleID) << v.path;
        EXPECT_EQ(c.reason, v.reason) << v.path;
        // Two optionals are equal when both are empty or both hold the same string, so an
        // unexpected inherited match fails just as a missing one does.
        EXPECT_EQ(c.matchedPath, v.matchedPath) << v.path;
    }
}

// The rows are grouped by the precedence question they settle. Many come in pairs that differ in
// one detail, such as depth or letter case, so a change in precedence shows up as one half of a
// pair failing.
TEST(Classifier, BuiltInVerdictsOnAMacHome) {
    // The empty list means no user rules, so what the table shows comes from the built-in rules
    // and the fallback alone.
    auto classifier = Classifier::standard("/Users/me", {});
    const std::string caches = "/Users/me/Library/Caches";
    // An app built here meets two rules. The bundle folder reads safe through DerivedData, but a
    // file under its Contents is protected, because the bundle rule applies inside any bundle
    // wherever it lies.
    const std::string derived = "/Users/me/Library/Developer/Xcode/DerivedData";
    // The nearest match normally decides: com.foo/deep/file has no rule of its own and takes the
    // one of com.foo, while com.foo/a/Cookies/x.db meets Cookies first and is protected.
    // Protection can also reach down past a nearer match: node_modules below .config has its own
    // rule, yet the verdict is that of .config. Below Documents, whose protection gives way to
    // project artefacts, the node_modules rule decides.
    expectVerdicts(*classifier, {
        // ~/Library/Caches: folders directly inside are safe, sign-in data at any depth below them is kept.
        {caches + "/com.foo", SafetyTier::safe, "app-caches", desc("app-caches")},
        {caches + "/com.foo/deep/file", SafetyTier::safe, "app-caches", desc("app-caches"), caches + "/com.foo"},
        {caches + "/com.foo/Cookies", SafetyTier::protected_, "protect-app-sign-ins", desc("protect-app-sign-ins")},
        {caches + "/com.foo/a/b/Local Storage", SafetyTier::protected_, "protect-app-sign-ins", desc("protect-app-sign-ins")},
        {caches + "/com.foo/a/Cookies/x.db", SafetyTier::protected_, "protect-app-sign-ins", desc("protect-app-sign-ins"),
         caches + "/com.foo/a/Cookies"},
        {caches + "/Cookies", SafetyTier::safe, "app-caches", desc("app-caches")},
        {caches, SafetyTier::review, "", kNotRecognised},
        {"/Users/me", SafetyTier::review, "", kNotRecognised},
        {"/", SafetyTier::protected_, "", kLeftAlone},
        {"", SafetyTier::protected_, "", kLeftAlone},
        {"/Applications", SafetyTier::protected_, "", kLeftAlone},
        // Application bundles.
        {"/Applications/Foo.app", SafetyTier::review, "applications", desc("applications")},
        {"/Applications/Foo.app/Contents/Info.plist", SafetyTier::protected_, "protect-app-bundles", desc("protect-app-bundles")},
        {derived + "/P-abc/Build/Products/Debug/My.app", SafetyTier::safe, "xcode-derived-data", desc("xcode-derived-data"), derived},
        {derived + "/P-abc/Build/Products/Debug/My.app/Contents/MacOS/My", SafetyTier::protected_, "protect-app-bundles",
         desc("protect-app-bundles")},
        // The deeper protected match decides.
        {"/usr/local/bin", SafetyTier::protected_, "protect-installed-software", desc("protect-installed-software"), "/usr/local"},
        {"/Users/me/.config/gh", SafetyTier::protected_, "protect-keys", desc("protect-keys")},
        // Project artefacts inside overridable and fixed protected data.
        {"/Users/me/Documents/site/node_modules", SafetyTier::review, "artifact-node-modules",
         "node_modules with no project file next to it, so it may not be regenerable."},
        {"/Users/me/.config/site/node_modules", SafetyTier::protected_, "protect-dotfiles",
         "Inside protected data: Shell and tool configuration.", "/Users/me/.config"},
        {"/Users/me/Documents/site/x/__pycache__", SafetyTier::safe, "artifact-pycache", desc("artifact-pycache")},
        {"/Users/me/Documents/report.pdf", SafetyTier::protected_, "protect-documents", desc("protect-documents"),
         "/Users/me/Documents"},
        // Photos: the glob matches the file itself, before rule 4 matches the folder.
        {"/Users/me/Pictures/a/b.jpg", SafetyTier::protected_, "protect-photos", desc("protect-photos")},
        {"/Users/me/Pictures", SafetyTier::protected_, "protect-documents", desc("protect-documents")},
        {"/Users/me/Pictures/a/node_modules", SafetyTier::protected_, "protect-photos", "Inside protected data: Photos library."},
        // Exact matches come before globs at one level.
        {"/Users/me/Library/Containers/com.docker.docker", SafetyTier::review, "docker-data", desc("docker-data")},
        {"/Users/me/Library/Containers/com.other", SafetyTier::review, "app-containers", desc("app-containers")},
        {"/Users/me/Library/Application Support/Code/Cache", SafetyTier::safe, "vscode-cache", desc("vscode-cache")},
        {"/Users/me/Library/Application Support/Code/User", SafetyTier::review, "user-application-support",
         desc("user-application-support"), "/Users/me/Library/Application Support/Code"},
        // Logs: the folder by its exact path, everything below by the glob at its own level.
        {"/Users/me/Library/Logs", SafetyTier::safe, "user-logs", desc("user-logs")},
        {"/Users/me/Library/Logs/a/b.log", SafetyTier::safe, "user-logs", desc("user-logs")},
        // A safe folder inside a review folder reads safe.
        {"/Users/me/.cache/pip", SafetyTier::safe, "pip-cache", desc("pip-cache")},
        {"/Users/me/.cache/pip/http/x", SafetyTier::safe, "pip-cache", desc("pip-cache"), "/Users/me/.cache/pip"},
        {"/Users/me/.cache/models", SafetyTier::review, "generic-cache-dir", desc("generic-cache-dir")},
        // Letter case: rule lookups ignore it, the home test of the fallback does not.
        {"/USERS/ME/library/caches/Foo", SafetyTier::safe, "app-caches", desc("app-caches")},
        {"/users/me/documents", SafetyTier::protected_, "protect-documents", desc("protect-documents")},
        {"/users/me/unknown", SafetyTier::protected_, "", kLeftAlone},
        {"/Users/me/unknown", SafetyTier::review, "", kNotRecognised},
        {"/Users/meme", SafetyTier::protected_, "", kLeftAlone},
        // Trailing slashes and runs of slashes do not hide a rule's path.
        {"/Users/me/.ssh/", SafetyTier::protected_, "protect-keys", desc("protect-keys")},
        {"/Users/me//.ssh//id_rsa", SafetyTier::protected_, "protect-keys", desc("protect-keys"), "/Users/me/.ssh"},
        {"/Users/me/", SafetyTier::review, "", kNotRecognised},
        {"//", SafetyTier::protected_, "", kLeftAlone},
    });
}

// Shows how far user rules reach. They can decide unprotected paths and stand in for the home
// fallback, but cannot loosen protected data. It also pins down when "~" in a rule's path means
// the home.
TEST(Classifier, UserRulesAndHomePaths) {
    // Each rule probes one case: a path inside protected data, a path that a built-in rule already
    // covers, the bare "~", and a "~" followed directly by a name.
    auto classifier = Classifier::standard("/Users/me", {
        testRule("user:docs", SafetyTier::review, {"~/Documents/Projects"}),
        testRule("user:foo", SafetyTier::safe, {"~/Library/Caches/Foo"}),
        testRule("user:home", SafetyTier::review, {"~"}),
        testRule("user:tilde", SafetyTier::review, {"~stuff"}),
    });
    // user:docs names Documents/Projects, yet the folder stays protected and the verdict names
    // Documents as the match. For Caches/Foo the user rule is reported instead of app-caches. "~"
    // becomes /Users/me, so unknown paths below it inherit user:home. "~stuff" is not expanded:
    // the rule matches that literal string, and /Users/me/stuff falls to user:home.
    expectVerdicts(*classifier, {
        {"/Users/me/Documents/Projects", SafetyTier::protected_, "protect-documents",
         "Inside protected data: Your documents.", "/Users/me/Documents"},
        {"/Users/me/Library/Caches/Foo", SafetyTier::safe, "user:foo", "user:foo description"},
        {"/Users/me", SafetyTier::review, "user:home", "user:home description"},
        {"/Users/me/unknown", SafetyTier::review, "user:home", "user:home description", "/Users/me"},
        {"~stuff", SafetyTier::review, "user:tilde", "user:tilde description"},
        {"/Users/me/stuff", SafetyTier::review, "user:home", "user:home description", "/Users/me"},
    });
}

// mustKeepInside is narrower than the protected tier. It holds for sign-in data and for what lies
// below it, the things that have to survive when a cache folder around them is cleared.
TEST(Classifier, MustKeepInside) {
    auto classifier = Classifier::standard("/Users/me", {});
    const std::string caches = "/Users/me/Library/Caches/com.foo";
    EXPECT_TRUE(classifier->mustKeepInside(caches + "/Cookies"));
    // Depth and letter case make no difference: COOKIES two folders further down counts like
    // Cookies directly inside com.foo.
    EXPECT_TRUE(classifier->mustKeepInside(caches + "/a/b/COOKIES"));
    // The file's own name says nothing here. The answer comes from the Cookies folder two levels
    // above it, so a check of the last name alone would miss this path.
    EXPECT_TRUE(classifier->mustKeepInside(caches + "/a/Cookies/inside/file"));
    EXPECT_FALSE(classifier->mustKeepInside(caches));                 // safe
    EXPECT_FALSE(classifier->mustKeepInside("/Users/me/Downloads"));  // review
    EXPECT_FALSE(classifier->mustKeepInside("/Users/me/.ssh/id_rsa")); // protected, not keep-inside
    // The set answers to the lower-case name, although the paths above spell it Cookies and
    // COOKIES. A caller has to lower a name before looking it up.
    EXPECT_TRUE(classifier->keepInsideLeafNames().count("cookies"));
}

// A verdict points at its classifier's rule rather than copying it, and keeps it alive: the rules can be
// replaced (a reload of the user's rules) while a plan made with the old ones still holds its verdicts.
TEST(Classifier, VerdictsShareTheirRuleAndKeepItAfterTheClassifierGoes) {
    // The two paths are the pip cache folder and something deep inside it, so one verdict is a
    // direct match and the other is inherited.
    auto classifier = Classifier::standard("/home/me", {});
    const Classification folder = classifier->classify("/home/me/.cache/pip");
    const Classification inside = classifier->classify("/home/me/.cache/pip/wheels/ab");
    // ASSERT stops the test here when there is no rule, because the lines below dereference the
    // pointer.
    ASSERT_TRUE(folder.rule);
    // Compares addresses, not contents: a direct and an inherited verdict have to point at the
    // same Rule object. Equal copies would fail.
    EXPECT_EQ(folder.rule.get(), inside.rule.get());
    // A real copy, taken while the classifier still exists, gives the later comparison something
    // that does not depend on the shared object.
    const Rule copy = *folder.rule;
    // From here on only the verdicts can keep the rule alive. If they held plain pointers, the
    // next two checks would read freed memory.
    classifier.reset();
    EXPECT_EQ(*folder.rule, copy);
    EXPECT_EQ(inside.rule->id, "pip-cache");
    // Verdicts compare by what their rules say, whichever classifier found them.
    EXPECT_EQ(Classifier::standard("/home/me", {})->classify("/home/me/.cache/pip"), folder);
}

// Runs the same kind of table with a home under /home, where the rules with "-linux" in their ids
// join the common ones. Rows with plain ids such as pip-cache show that the common rules work here
// too.
TEST(Classifier, LinuxHomeVerdicts) {
    auto classifier = Classifier::standard("/home/me", {});
    const std::string h = "/home/me";
    // Several rows split one folder between rules. .docker/config.json is protected while
    // .docker/buildx inherits review from .docker; .npm has no rule but .npm/_cacache is safe;
    // below .local/share, docker and Trash have their own rules and gnome-shell gets the general
    // one. /var/lib is protected by a rule, whereas /var/tmp/x is protected only by the fallback.
    expectVerdicts(*classifier, {
        {h + "/.cache/pip", SafetyTier::safe, "pip-cache", desc("pip-cache")},
        {h + "/.cache/pip/wheels/ab", SafetyTier::safe, "pip-cache", desc("pip-cache"), h + "/.cache/pip"},
        {h + "/.cache/thumbnails", SafetyTier::review, "generic-cache-dir", desc("generic-cache-dir")},
        {h + "/.npm", SafetyTier::review, "", kNotRecognised},
        {h + "/.npm/_cacache", SafetyTier::safe, "npm-cache", desc("npm-cache")},
        {h + "/code/app/node_modules", SafetyTier::review, "artifact-node-modules",
         "node_modules with no project file next to it, so it may not be regenerable."},
        {h + "/.config/app/node_modules", SafetyTier::protected_, "protect-dotfiles",
         "Inside protected data: Shell and tool configuration.", h + "/.config"},
        {h + "/.ssh", SafetyTier::protected_, "protect-keys", desc("protect-keys")},
        {h + "/.ssh/id_ed25519", SafetyTier::protected_, "protect-keys", desc("protect-keys"), h + "/.ssh"},
        {h + "/Documents", SafetyTier::protected_, "protect-documents", desc("protect-documents")},
        {h + "/Documents/notes.txt", SafetyTier::protected_, "protect-documents", desc("protect-documents"), h + "/Documents"},
        {h + "/Videos/clip.mp4", SafetyTier::protected_, "protect-documents-linux", desc("protect-documents-linux"), h + "/Videos"},
        {h + "/Videos/site/node_modules", SafetyTier::review, "artifact-node-modules",
         "node_modules with no project file next to it, so it may not be regenerable."},
        {h + "/Downloads", SafetyTier::review, "downloads", desc("downloads")},
        {h + "/notes.txt", SafetyTier::review, "", kNotRecognised},
        // System locations.
        {"/usr", SafetyTier::protected_, "protect-system", desc("protect-system")},
        {"/usr/bin/ls", SafetyTier::protected_, "protect-system", desc("protect-system"), "/usr"},
        {"/etc", SafetyTier::protected_, "protect-system", desc("protect-system")},
        {"/swapfile", SafetyTier::protected_, "protect-swap-linux", desc("protect-swap-linux")},
        {"/swap.img", SafetyTier::protected_, "protect-swap-linux", desc("protect-swap-linux")},
        {"/boot/vmlinuz", SafetyTier::protected_, "protect-system-linux", desc("protect-system-linux"), "/boot"},
        {"/lib64", SafetyTier::protected_, "protect-system-linux", desc("protect-system-linux")},
        {"/var/lib/dpkg/status", SafetyTier::protected_, "protect-system-linux", desc("protect-system-linux"), "/var/lib"},
        {"/var/tmp/x", SafetyTier::protected_, "", kLeftAlone},
        // ~/.local/share: the Trash, app data, keyrings, Docker, pnpm.
        {h + "/.local/share/Trash", SafetyTier::review, "trash-linux", desc("trash-linux")},
        {h + "/.local/share/Trash/files/old.iso", SafetyTier::review, "trash-linux", desc("trash-linux"),
         h + "/.local/share/Trash"},
        {h + "/.local/share/gnome-shell", SafetyTier::review, "user-application-support-linux",
         desc("user-application-support-linux")},
        {h + "/.local/share/keyrings/login.keyring", SafetyTier::protected_, "protect-keys-linux",
         desc("protect-keys-linux"), h + "/.local/share/keyrings"},
        {h + "/.local/share/docker", SafetyTier::review, "docker-data-linux", desc("docker-data-linux")},
        {h + "/.local/share/pnpm/store/v3", SafetyTier::safe, "node-pkg-stores-linux", desc("node-pkg-stores-linux"),
         h + "/.local/share/pnpm/store"},
        {h + "/.local/share/app/Default/Cookies", SafetyTier::protected_, "protect-app-sign-ins-linux",
         desc("protect-app-sign-ins-linux")},
        // Caches that a Linux rule clears, with sign-in data below them kept.
        {h + "/.cache/yarn", SafetyTier::safe, "node-pkg-stores-linux", desc("node-pkg-stores-linux")},
        {h + "/.cache/Homebrew", SafetyTier::safe, "homebrew-cache-linux", desc("homebrew-cache-linux")},
        {h + "/.cache/google-chrome/Default/Cache", SafetyTier::safe, "chrome-cache-linux", desc("chrome-cache-linux"),
         h + "/.cache/google-chrome"},
        {h + "/.cache/chromium/Default/Local Storage", SafetyTier::protected_, "protect-app-sign-ins-linux",
         desc("protect-app-sign-ins-linux")},
        {h + "/.cache/huggingface/token", SafetyTier::protected_, "protect-app-sign-ins", desc("protect-app-sign-ins")},
        // Other credentials and profiles.
        {h + "/.docker/config.json", SafetyTier::protected_, "protect-keys-linux", desc("protect-keys-linux")},
        {h + "/.docker/buildx", SafetyTier::review, "docker-data-linux", desc("docker-data-linux"), h + "/.docker"},
        {h + "/.password-store", SafetyTier::protected_, "protect-keys-linux", desc("protect-keys-linux")},
        {h + "/.pki/nssdb", SafetyTier::protected_, "protect-keys-linux", desc("protect-keys-linux"), h + "/.pki"},
        {h + "/.mozilla/firefox", SafetyTier::protected_, "protect-personal-data-linux", desc("protect-personal-data-linux"),
         h + "/.mozilla"},
        {h + "/.thunderbird", SafetyTier::protected_, "protect-personal-data-linux", desc("protect-personal-data-linux")},
        // Developer tools and sandboxed apps.
        {h + "/Android/Sdk", SafetyTier::review, "android-sdk-linux", desc("android-sdk-linux")},
        {h + "/.var/app/org.gimp.GIMP", SafetyTier::review, "app-containers-linux", desc("app-containers-linux")},
        {h + "/snap/firefox", SafetyTier::review, "app-containers-linux", desc("app-containers-linux")},
    });
    // The Chrome cache folder itself reads safe in the table, so this answer is what marks the
    // cookies inside it as something to keep when the folder is cleared.
    EXPECT_TRUE(classifier->mustKeepInside(h + "/.cache/google-chrome/Default/Cookies"));
    EXPECT_TRUE(classifier->mustKeepInside(h + "/.cache/chromium/Default/Local Storage/leveldb/000003.log"));
    // The neighbouring Cache folder must answer false, or clearing the browser cache would leave
    // everything behind.
    EXPECT_FALSE(classifier->mustKeepInside(h + "/.cache/google-chrome/Default/Cache"));

    // The table compares only tier, id, reason and matched path. The flags below do not show up in
    // a verdict of their own, so they are read from the rules directly.
    const Rule& chrome = builtIn("chrome-cache-linux");
    EXPECT_TRUE(chrome.contentsOnly);
    EXPECT_FALSE(builtIn("android-sdk-linux").suggest);
    // This flag goes with the Videos rows above: clip.mp4 is protected, but
    // Videos/site/node_modules is decided by the artefact rule.
    EXPECT_TRUE(builtIn("protect-documents-linux").overridable);
    EXPECT_TRUE(builtIn("homebrew-cache-linux").cleanup.isCommand());
}

TEST(Classifier, LinuxSupplementKeepsTheVerdictsOfTheCommonRules) {
    // Wherever a common rule decides a Mac path, adding the supplement changes nothing.
    Classifier common(*RulesDocument::read(BuiltInRules::text()), "/Users/me");
    // Built by the normal route, with the supplement included, whereas the classifier above reads
    // the common rules text alone. Both have the same home, so the supplement is the difference
    // under test.
    auto full = Classifier::standard("/Users/me", {});
    // The sample mixes direct and inherited matches, sign-in data, project artefacts on both sides
    // of protection, system paths and app data, since an added rule could take over at any of
    // these points.
    const char* paths[] = {
        "/Users/me/Library/Caches/com.foo/a/Cookies", "/Users/me/Library/Caches/Foo", "/Users/me/.cache/pip/x",
        "/Users/me/.cache/models", "/Users/me/Documents/site/node_modules", "/Users/me/.config/x/node_modules",
        "/Users/me/Library/Application Support/Code/User", "/Users/me/.Trash/x", "/Users/me/Downloads",
        "/Users/me/.ssh", "/usr/local/bin", "/Applications/Foo.app/Contents", "/opt/homebrew",
        "/Users/me/Library/Containers/com.docker.docker", "/Users/me/.android/avd/x", "/.MobileBackups",
    };
    // The two classifiers own separate Rule objects, so this relies on verdicts comparing rules by
    // content and not by address.
    for (const char* path : paths) EXPECT_EQ(full->classify(path), common.classify(path)) << path;
}

}  // namespace ClassifierTest
