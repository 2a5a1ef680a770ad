/*
 * Holds the product's own safety rules as two JSON texts inside the program and turns them into
 * one list of Rule objects on first use. The raw texts can also be fetched unparsed. The list goes
 * through readOrDie, which ends the program when either text cannot be read, so a caller gets both
 * sets of rules or nothing. The general rules are placed first and the Linux supplement behind
 * them. The finished list is shared by all callers and handed out read-only. A mistake in the JSON
 * shows up when the list is first asked for, not when the code is compiled.
 */
#include "rules/BuiltInRules.h"

#include "rules/RulesDocument.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The product's own safety rules, in the order that decides ties: protected locations, cleanable
// locations, project artefacts. Every rule that can match a path on Linux speaks Linux; the rules of
// macOS locations (~/Library, /Library, /System, /Applications, /private, /.MobileBackups, ~/.Trash) name
// nothing a Linux system has, and none of them matches by a bare name.
constexpr std::string_view kRules = R"rules([
  {
    "id": "protect-system",
    "name": "Linux system",
    "description": "Operating system files. Removing them can stop the computer from booting.",
    "tier": "protected",
    "paths": ["/System", "/usr", "/bin", "/sbin", "/etc", "/private/etc", "/private/var/db", "/private/var/vm", "/private/var/folders", "/Library/Apple", "/cores"]
  },
  {
    "id": "protect-app-bundles",
    "name": "Inside an application",
    "description": "Files inside an app bundle. Removing any of them can break the app; uninstall the whole app instead.",
    "tier": "protected",
    "paths": ["**/*.app/**", "**/*.framework/**", "**/*.photoslibrary/**"]
  },
  {
    "id": "protect-installed-software",
    "name": "Installed software",
    "description": "Software installed for all users by a package manager or by hand. Remove it with the tool that installed it (your package manager, or the program's own uninstaller).",
    "tier": "protected",
    "paths": ["/opt", "/usr/local"]
  },
  {
    "id": "protect-documents",
    "name": "Your documents",
    "description": "Personal files you created or saved.",
    "tier": "protected",
    "paths": ["~/Documents", "~/Desktop", "~/Pictures", "~/Movies", "~/Music", "~/Public"],
    "overridable": true
  },
  {
    "id": "protect-keys",
    "name": "Keys and credentials",
    "description": "Passwords, SSH and cloud credentials. Not recoverable if deleted.",
    "tier": "protected",
    "paths": ["~/Library/Keychains", "~/.ssh", "~/.gnupg", "~/.aws", "~/.kube", "~/.config/gcloud", "~/.config/gh", "~/Library/Application Support/com.apple.TCC"]
  },
  {
    "id": "protect-icloud",
    "name": "iCloud Drive and synced data",
    "description": "Synced with iCloud. Deleting here deletes it on all your devices.",
    "tier": "protected",
    "paths": ["~/Library/Mobile Documents", "~/Library/CloudStorage"]
  },
  {
    "id": "protect-personal-data",
    "name": "Mail, Messages and personal databases",
    "description": "Your mail, messages, contacts, calendars and notes.",
    "tier": "protected",
    "paths": ["~/Library/Mail", "~/Library/Messages", "~/Library/Safari", "~/Library/Calendars", "~/Library/Application Support/AddressBook", "~/Library/Group Containers/group.com.apple.notes", "~/Library/Preferences", "~/Library/Cookies"]
  },
  {
    "id": "protect-photos",
    "name": "Photos library",
    "description": "Your photo library. Contains originals that may exist nowhere else.",
    "tier": "protected",
    "paths": ["~/Pictures/**"],
    "names": ["Photos Library.photoslibrary"]
  },
  {
    "id": "protect-app-sign-ins",
    "name": "App sign-in data",
    "description": "Cookies, saved logins and session storage an app uses to keep you signed in. Removing them signs you out.",
    "tier": "protected",
    "paths": ["~/Library/Caches/**/Cookies", "~/Library/Caches/**/Cookies-journal", "~/Library/Caches/**/Login Data", "~/Library/Caches/**/Login Data-journal", "~/Library/Caches/**/Local State", "~/Library/Caches/**/Local Storage", "~/Library/Caches/**/Session Storage", "~/Library/Caches/**/IndexedDB", "~/Library/Caches/**/Web Data", "~/Library/Caches/**/Web Data-journal", "~/Library/Caches/**/Network", "~/Library/Caches/**/databases", "~/Library/Application Support/**/Cookies", "~/Library/Application Support/**/Cookies-journal", "~/Library/Application Support/**/Login Data", "~/Library/Application Support/**/Login Data-journal", "~/Library/Application Support/**/Local State", "~/Library/Application Support/**/Local Storage", "~/Library/Application Support/**/Session Storage", "~/Library/Application Support/**/IndexedDB", "~/Library/Application Support/**/Web Data", "~/Library/Application Support/**/Web Data-journal", "~/Library/Application Support/**/Network", "~/Library/Application Support/**/databases", "~/Library/HTTPStorages", "~/.cache/huggingface/token", "~/.cache/huggingface/stored_tokens"],
    "keepInside": true
  },
  {
    "id": "protect-chrome-profile",
    "name": "Chrome profile",
    "description": "Bookmarks, saved passwords, extensions and history.",
    "tier": "protected",
    "paths": ["~/Library/Application Support/Google/Chrome"]
  },
  {
    "id": "protect-git",
    "name": "Git repository data",
    "description": "Repository history. Deleting it loses unpushed commits.",
    "tier": "protected",
    "names": [".git"]
  },
  {
    "id": "protect-dotfiles",
    "name": "Shell and tool configuration",
    "description": "Your shell, git and editor configuration.",
    "tier": "protected",
    "paths": ["~/.zshrc", "~/.zprofile", "~/.zshenv", "~/.bash_profile", "~/.bashrc", "~/.gitconfig", "~/.claude", "~/.config", "~/.nvm/versions"]
  },
  {
    "id": "protect-xcode-userdata",
    "name": "Xcode user data",
    "description": "Your Xcode settings, snippets and code signing data.",
    "tier": "protected",
    "paths": ["~/Library/Developer/Xcode/UserData"]
  },
  {
    "id": "protect-system-libs",
    "name": "System libraries and apps data",
    "description": "Shared system resources installed for all users.",
    "tier": "protected",
    "paths": ["/Library/Frameworks", "/Library/Extensions", "/Library/LaunchDaemons", "/Library/Preferences", "/Library/Keychains"]
  },
  {
    "id": "xcode-derived-data",
    "name": "Xcode DerivedData",
    "description": "Build products and indexes. Xcode regenerates them on the next build.",
    "tier": "safe",
    "paths": ["~/Library/Developer/Xcode/DerivedData"],
    "sideEffect": "Your next build of each project is slower while it rebuilds.",
    "quitApps": ["Xcode"],
    "contentsOnly": true,
    "overridesProtected": true,
    "group": "Developer caches & build data"
  },
  {
    "id": "xcode-device-support",
    "name": "Xcode iOS DeviceSupport",
    "description": "Debug symbols copied from devices you've connected. Xcode downloads them again when you plug a device in.",
    "tier": "safe",
    "paths": ["~/Library/Developer/Xcode/iOS DeviceSupport", "~/Library/Developer/Xcode/watchOS DeviceSupport", "~/Library/Developer/Xcode/tvOS DeviceSupport"],
    "sideEffect": "The first time you connect each device again, Xcode spends a few minutes re-copying symbols.",
    "quitApps": ["Xcode"],
    "contentsOnly": true,
    "group": "Developer caches & build data"
  },
  {
    "id": "xcode-archives",
    "name": "Xcode Archives",
    "description": "Archived app builds. Needed to symbolicate crash reports from released versions.",
    "tier": "review",
    "paths": ["~/Library/Developer/Xcode/Archives"],
    "sideEffect": "You lose the ability to symbolicate crashes from these exact builds.",
    "group": "Needs your review"
  },
  {
    "id": "simulator-devices",
    "name": "iOS Simulator devices",
    "description": "Simulated devices with their apps and data.",
    "tier": "review",
    "paths": ["~/Library/Developer/CoreSimulator/Devices"],
    "sideEffect": "Apps and data inside the simulators are lost.",
    "cleanup": {"type": "command", "argv": ["xcrun", "simctl", "delete", "unavailable"], "summary": "Delete simulators whose runtime is no longer installed"},
    "group": "VMs, containers & emulators"
  },
  {
    "id": "simulator-caches",
    "name": "Simulator caches",
    "description": "Cached data for the iOS Simulator.",
    "tier": "safe",
    "paths": ["~/Library/Developer/CoreSimulator/Caches"],
    "contentsOnly": true,
    "group": "Developer caches & build data"
  },
  {
    "id": "swiftpm-cache",
    "name": "Swift Package Manager cache",
    "description": "Downloaded package sources. Fetched again when a project needs them.",
    "tier": "safe",
    "paths": ["~/Library/Caches/org.swift.swiftpm", "~/Library/org.swift.swiftpm"],
    "sideEffect": "Package resolution is slower the next time.",
    "contentsOnly": true,
    "group": "Developer caches & build data"
  },
  {
    "id": "gradle-caches",
    "name": "Gradle caches",
    "description": "Downloaded dependencies and build caches. Gradle fetches them again.",
    "tier": "safe",
    "paths": ["~/.gradle/caches", "~/.gradle/wrapper/dists", "~/.gradle/daemon"],
    "sideEffect": "The next Android or Gradle build re-downloads dependencies.",
    "contentsOnly": true,
    "group": "Developer caches & build data"
  },
  {
    "id": "npm-cache",
    "name": "npm cache",
    "description": "Downloaded package tarballs. npm fetches them again when needed.",
    "tier": "safe",
    "paths": ["~/.npm/_cacache", "~/.npm/_logs"],
    "contentsOnly": true,
    "group": "Developer caches & build data"
  },
  {
    "id": "node-pkg-stores",
    "name": "pnpm and Yarn stores",
    "description": "Package download caches.",
    "tier": "safe",
    "paths": ["~/.pnpm-store", "~/.yarn/cache", "~/Library/pnpm/store", "~/Library/Caches/Yarn"],
    "contentsOnly": true,
    "group": "Developer caches & build data"
  },
  {
    "id": "pip-cache",
    "name": "pip cache",
    "description": "Downloaded Python packages.",
    "tier": "safe",
    "paths": ["~/Library/Caches/pip", "~/.cache/pip"],
    "contentsOnly": true,
    "group": "Developer caches & build data"
  },
  {
    "id": "cocoapods-cache",
    "name": "CocoaPods cache",
    "description": "Pod sources and spec repos. Re-downloaded on the next pod install.",
    "tier": "safe",
    "paths": ["~/Library/Caches/CocoaPods", "~/.cocoapods/repos"],
    "contentsOnly": true,
    "group": "Developer caches & build data"
  },
  {
    "id": "cargo-registry",
    "name": "Cargo registry cache",
    "description": "Downloaded Rust crates.",
    "tier": "safe",
    "paths": ["~/.cargo/registry/cache", "~/.cargo/registry/src"],
    "contentsOnly": true,
    "group": "Developer caches & build data"
  },
  {
    "id": "homebrew-cache",
    "name": "Homebrew downloads",
    "description": "Old bottles and downloads Homebrew no longer needs.",
    "tier": "safe",
    "paths": ["~/Library/Caches/Homebrew"],
    "cleanup": {"type": "command", "argv": ["brew", "cleanup", "-s"], "summary": "Run brew cleanup to remove old downloads and versions"},
    "group": "Developer caches & build data"
  },
  {
    "id": "vscode-cache",
    "name": "VS Code caches",
    "description": "Cached code, GPU data and update downloads.",
    "tier": "safe",
    "paths": ["~/Library/Application Support/Code/Cache", "~/Library/Application Support/Code/CachedData", "~/Library/Application Support/Code/Code Cache", "~/Library/Application Support/Code/GPUCache", "~/Library/Application Support/Code/CachedExtensionVSIXs", "~/Library/Caches/com.microsoft.VSCode.ShipIt"],
    "quitApps": ["Visual Studio Code"],
    "contentsOnly": true,
    "group": "App caches & logs"
  },
  {
    "id": "chrome-cache",
    "name": "Chrome browser cache",
    "description": "Cached web pages and images. Chrome re-downloads them.",
    "tier": "safe",
    "paths": ["~/Library/Caches/Google/Chrome"],
    "sideEffect": "Websites load slower the first time.",
    "contentsOnly": true,
    "group": "App caches & logs"
  },
  {
    "id": "google-updater",
    "name": "Google Updater",
    "description": "Downloaded update packages.",
    "tier": "safe",
    "paths": ["~/Library/Application Support/Google/GoogleUpdater"],
    "contentsOnly": true,
    "group": "App caches & logs"
  },
  {
    "id": "app-caches",
    "name": "App cache",
    "description": "Cache an app keeps to run faster. Apps rebuild it as needed.",
    "tier": "safe",
    "paths": ["~/Library/Caches/*"],
    "sideEffect": "The app may be slower the first time you open it afterwards.",
    "contentsOnly": true,
    "group": "App caches & logs"
  },
  {
    "id": "user-logs",
    "name": "Log files",
    "description": "Diagnostic logs written by apps.",
    "tier": "safe",
    "paths": ["~/Library/Logs", "~/Library/Logs/**"],
    "contentsOnly": true,
    "group": "App caches & logs"
  },
  {
    "id": "claude-desktop-vm",
    "name": "Claude desktop virtual machine",
    "description": "Disk image Claude desktop uses for sandboxed work. It is downloaded again when the app needs it.",
    "tier": "review",
    "paths": ["~/Library/Application Support/Claude/vm_bundles"],
    "sideEffect": "Claude desktop re-downloads this the next time it needs the sandbox, so the space comes back.",
    "quitApps": ["Claude"],
    "group": "VMs, containers & emulators"
  },
  {
    "id": "claude-desktop-cache",
    "name": "Claude desktop caches",
    "description": "Web caches for the Claude desktop app.",
    "tier": "safe",
    "paths": ["~/Library/Application Support/Claude/Cache", "~/Library/Application Support/Claude/Code Cache", "~/Library/Application Support/Claude/GPUCache"],
    "quitApps": ["Claude"],
    "contentsOnly": true,
    "group": "App caches & logs"
  },
  {
    "id": "notion-data",
    "name": "Notion local data",
    "description": "Notion's local sessions and cache.",
    "tier": "review",
    "paths": ["~/Library/Application Support/Notion/Partitions"],
    "sideEffect": "You will be signed out of Notion.",
    "quitApps": ["Notion"],
    "group": "Needs your review"
  },
  {
    "id": "docker-data",
    "name": "Docker images, containers and volumes",
    "description": "Everything Docker Desktop stores. Images can be pulled again, but volumes may hold databases.",
    "tier": "review",
    "paths": ["~/Library/Containers/com.docker.docker"],
    "sideEffect": "Unused images are re-downloaded when needed. Volumes are only removed if you opt in.",
    "cleanup": {"type": "command", "argv": ["docker", "system", "prune", "-af"], "summary": "Remove unused Docker images, containers and networks"},
    "group": "VMs, containers & emulators"
  },
  {
    "id": "android-avd",
    "name": "Android emulator",
    "description": "Virtual Android device and its saved state.",
    "tier": "review",
    "paths": ["~/.android/avd/*"],
    "sideEffect": "The emulator's apps and data are lost. It can be recreated.",
    "group": "VMs, containers & emulators"
  },
  {
    "id": "android-sdk",
    "name": "Android SDK",
    "description": "SDK platforms, build tools and emulator images installed by Android Studio's SDK Manager.",
    "tier": "review",
    "paths": ["~/Library/Android/sdk"],
    "sideEffect": "Remove individual parts from Android Studio's SDK Manager, not by hand, or builds will break.",
    "group": "VMs, containers & emulators",
    "suggest": false
  },
  {
    "id": "android-cache",
    "name": "Android build cache",
    "description": "Cached SDK downloads.",
    "tier": "safe",
    "paths": ["~/.android/cache", "~/.android/build-cache"],
    "contentsOnly": true,
    "group": "Developer caches & build data"
  },
  {
    "id": "ios-backups",
    "name": "iPhone and iPad backups",
    "description": "Local device backups. May be the only copy of your device data.",
    "tier": "review",
    "paths": ["~/Library/Application Support/MobileSync/Backup"],
    "sideEffect": "You lose the ability to restore a device from this backup.",
    "group": "Needs your review"
  },
  {
    "id": "downloads",
    "name": "Downloads",
    "description": "Files you downloaded. Only you know which ones still matter.",
    "tier": "review",
    "paths": ["~/Downloads"],
    "group": "Needs your review"
  },
  {
    "id": "trash",
    "name": "Trash",
    "description": "Items already deleted. Emptying it is permanent.",
    "tier": "review",
    "paths": ["~/.Trash"],
    "sideEffect": "Items cannot be recovered afterwards.",
    "group": "Needs your review"
  },
  {
    "id": "generic-cache-dir",
    "name": "Cache folder",
    "description": "A folder of cached data under ~/.cache. Usually downloaded models or packages.",
    "tier": "review",
    "paths": ["~/.cache/*"],
    "sideEffect": "Anything cached is downloaded again when needed, which can be slow for large models.",
    "group": "Needs your review"
  },
  {
    "id": "time-machine-snapshots",
    "name": "Time Machine local snapshots",
    "description": "Local backup snapshots macOS keeps and removes automatically when space is low.",
    "tier": "review",
    "paths": ["/.MobileBackups"],
    "cleanup": {"type": "command", "argv": ["tmutil", "thinlocalsnapshots", "/", "9999999999999", "4"], "summary": "Ask macOS to thin local snapshots"},
    "group": "Needs your review"
  },
  {
    "id": "applications",
    "name": "Installed application",
    "description": "An app installed for all users.",
    "tier": "review",
    "paths": ["/Applications/*"],
    "sideEffect": "The app is uninstalled.",
    "suggest": false
  },
  {
    "id": "user-application-support",
    "name": "App data",
    "description": "Settings, databases and state kept by an app. Some of it can't be recreated.",
    "tier": "review",
    "paths": ["~/Library/Application Support/*"],
    "suggest": false
  },
  {
    "id": "app-containers",
    "name": "Sandboxed app data",
    "description": "Data owned by a sandboxed app, which may include documents.",
    "tier": "review",
    "paths": ["~/Library/Containers/*", "~/Library/Group Containers/*"],
    "suggest": false
  },
  {
    "id": "artifact-node-modules",
    "name": "node_modules",
    "description": "Installed JavaScript dependencies. `npm install` recreates them.",
    "tier": "safe",
    "names": ["node_modules"],
    "sideEffect": "Run npm/pnpm/yarn install before working on the project again.",
    "overridesProtected": true,
    "projectMarkers": ["package.json"],
    "staleDays": 30,
    "group": "Stale project dependencies"
  },
  {
    "id": "artifact-next",
    "name": ".next build output",
    "description": "Next.js build cache and output. Rebuilt on the next dev or build run.",
    "tier": "safe",
    "names": [".next", ".nuxt", ".turbo", ".parcel-cache", ".svelte-kit"],
    "overridesProtected": true,
    "projectMarkers": ["package.json"],
    "staleDays": 14,
    "group": "Stale project dependencies"
  },
  {
    "id": "artifact-pods",
    "name": "CocoaPods Pods",
    "description": "Installed pod dependencies. `pod install` recreates them.",
    "tier": "safe",
    "names": ["Pods"],
    "sideEffect": "Run pod install before building again.",
    "overridesProtected": true,
    "projectMarkers": ["Podfile"],
    "staleDays": 30,
    "group": "Stale project dependencies"
  },
  {
    "id": "artifact-python-venv",
    "name": "Python virtual environment",
    "description": "Installed Python packages for a project. Recreated from requirements.",
    "tier": "safe",
    "names": ["venv", ".venv", "env"],
    "sideEffect": "You need to recreate the environment and reinstall packages.",
    "overridesProtected": true,
    "projectMarkers": ["requirements.txt", "pyproject.toml", "setup.py", "Pipfile"],
    "staleDays": 30,
    "group": "Stale project dependencies"
  },
  {
    "id": "artifact-pycache",
    "name": "Python bytecode cache",
    "description": "Compiled Python files. Python recreates them automatically.",
    "tier": "safe",
    "names": ["__pycache__"],
    "overridesProtected": true,
    "group": "Stale project dependencies"
  },
  {
    "id": "artifact-cargo-target",
    "name": "Rust build output",
    "description": "Compiled Rust artifacts. `cargo build` recreates them.",
    "tier": "safe",
    "names": ["target"],
    "overridesProtected": true,
    "projectMarkers": ["Cargo.toml"],
    "staleDays": 30,
    "group": "Stale project dependencies"
  },
  {
    "id": "artifact-swift-build",
    "name": "Swift build folder",
    "description": "SwiftPM build products. Rebuilt on the next `swift build`.",
    "tier": "safe",
    "names": [".build"],
    "overridesProtected": true,
    "projectMarkers": ["Package.swift"],
    "staleDays": 14,
    "group": "Stale project dependencies"
  }
])rules";

// Linux homes' equivalents of the locations above, and protected system locations found only on Linux.
constexpr std::string_view kLinuxSupplement = R"rules([
  {
    "id": "protect-system-linux",
    "name": "Linux system",
    "description": "Operating system files. Removing them can stop the computer from booting.",
    "tier": "protected",
    "paths": ["/boot", "/lib", "/lib32", "/lib64", "/libx32", "/var/lib"]
  },
  {
    "id": "protect-swap-linux",
    "name": "Swap file",
    "description": "Space the system uses as extra memory. Removing it can crash running apps or stop the computer from starting.",
    "tier": "protected",
    "paths": ["/swapfile", "/swap.img"]
  },
  {
    "id": "protect-documents-linux",
    "name": "Your documents",
    "description": "Personal files you created or saved.",
    "tier": "protected",
    "paths": ["~/Videos"],
    "overridable": true
  },
  {
    "id": "protect-keys-linux",
    "name": "Keys and credentials",
    "description": "Passwords, keys and certificates. Not recoverable if deleted.",
    "tier": "protected",
    "paths": ["~/.local/share/keyrings", "~/.pki", "~/.password-store", "~/.docker/config.json"]
  },
  {
    "id": "protect-personal-data-linux",
    "name": "Mail and browser profiles",
    "description": "Your mail, contacts, bookmarks, saved passwords and history.",
    "tier": "protected",
    "paths": ["~/.mozilla", "~/.thunderbird"]
  },
  {
    "id": "protect-app-sign-ins-linux",
    "name": "App sign-in data",
    "description": "Cookies, saved logins and session storage an app uses to keep you signed in. Removing them signs you out.",
    "tier": "protected",
    "paths": ["~/.cache/**/Cookies", "~/.cache/**/Cookies-journal", "~/.cache/**/Login Data", "~/.cache/**/Login Data-journal", "~/.cache/**/Local State", "~/.cache/**/Local Storage", "~/.cache/**/Session Storage", "~/.cache/**/IndexedDB", "~/.cache/**/Web Data", "~/.cache/**/Web Data-journal", "~/.cache/**/Network", "~/.cache/**/databases", "~/.local/share/**/Cookies", "~/.local/share/**/Cookies-journal", "~/.local/share/**/Login Data", "~/.local/share/**/Login Data-journal", "~/.local/share/**/Local State", "~/.local/share/**/Local Storage", "~/.local/share/**/Session Storage", "~/.local/share/**/IndexedDB", "~/.local/share/**/Web Data", "~/.local/share/**/Web Data-journal", "~/.local/share/**/Network", "~/.local/share/**/databases"],
    "keepInside": true
  },
  {
    "id": "node-pkg-stores-linux",
    "name": "pnpm and Yarn stores",
    "description": "Package download caches.",
    "tier": "safe",
    "paths": ["~/.cache/yarn", "~/.local/share/pnpm/store"],
    "contentsOnly": true,
    "group": "Developer caches & build data"
  },
  {
    "id": "homebrew-cache-linux",
    "name": "Homebrew downloads",
    "description": "Old bottles and downloads Homebrew no longer needs.",
    "tier": "safe",
    "paths": ["~/.cache/Homebrew"],
    "cleanup": {"type": "command", "argv": ["brew", "cleanup", "-s"], "summary": "Run brew cleanup to remove old downloads and versions"},
    "group": "Developer caches & build data"
  },
  {
    "id": "chrome-cache-linux",
    "name": "Chrome browser cache",
    "description": "Cached web pages and images. The browser re-downloads them.",
    "tier": "safe",
    "paths": ["~/.cache/google-chrome", "~/.cache/chromium"],
    "sideEffect": "Websites load slower the first time.",
    "contentsOnly": true,
    "group": "App caches & logs"
  },
  {
    "id": "docker-data-linux",
    "name": "Docker images, containers and volumes",
    "description": "Everything Docker stores. Images can be pulled again, but volumes may hold databases.",
    "tier": "review",
    "paths": ["~/.local/share/docker", "~/.docker"],
    "sideEffect": "Unused images are re-downloaded when needed. Volumes are only removed if you opt in.",
    "cleanup": {"type": "command", "argv": ["docker", "system", "prune", "-af"], "summary": "Remove unused Docker images, containers and networks"},
    "group": "VMs, containers & emulators"
  },
  {
    "id": "android-sdk-linux",
    "name": "Android SDK",
    "description": "SDK platforms, build tools and emulator images installed by Android Studio's SDK Manager.",
    "tier": "review",
    "paths": ["~/Android/Sdk"],
    "sideEffect": "Remove individual parts from Android Studio's SDK Manager, not by hand, or builds will break.",
    "group": "VMs, containers & emulators",
    "suggest": false
  },
  {
    "id": "trash-linux",
    "name": "Trash",
    "description": "Items already deleted. Emptying it is permanent.",
    "tier": "review",
    "paths": ["~/.local/share/Trash"],
    "sideEffect": "Items cannot be recovered afterwards.",
    "group": "Needs your review"
  },
  {
    "id": "user-application-support-linux",
    "name": "App data",
    "description": "Settings, databases and state kept by an app. Some of it can't be recreated.",
    "tier": "review",
    "paths": ["~/.local/share/*"],
    "suggest": false
  },
  {
    "id": "app-containers-linux",
    "name": "Sandboxed app data",
    "description": "Data owned by a sandboxed app (Flatpak or Snap), which may include documents.",
    "tier": "review",
    "paths": ["~/.var/app/*", "~/snap/*"],
    "suggest": false
  }
])rules";

// Gives back a list or does not return at all, which is why its callers have no error path. `what`
// serves only the message and tells which text failed: a fault in the second one prints
// "Tindlewick: the built-in Linux safety rules cannot be read; stopping." It goes to a %s, so it
// must be a non-null, null-terminated string, and it should not begin with "the", which the format
// already supplies. Keep this function for texts compiled into the program: used on a file that a
// user can edit, it would let one typing error end the program.
std::vector<Rule> readOrDie(std::string_view text, const char* what) {
    // The check that follows asks only whether reading succeeded, not how many rules came back, so
    // a text that reads as an empty list would pass. Both texts handed in here are one JSON array
    // of objects. Each entry has an id, a name, a description and a tier of "protected", "safe" or
    // "review", and says what it covers through "paths", "names" or, as protect-photos does, both.
    // Follow that shape when adding an entry, since one text that cannot be read stops the
    // program, not just the rule that was being added.
    auto rules = RulesDocument::read(text);
    if (!rules) {
        // Carrying on without them would leave every protection off; this is a build fault, not a user's.
        std::fprintf(stderr, "Tindlewick: the %s cannot be read; stopping.\n", what);
        // abort() ends the process at once: no destructors of local or static objects run and no
        // atexit handlers are called. The message therefore has to be printed first, and to
        // stderr, which is not fully buffered, whereas text waiting in the stdout buffer could be
        // lost. Throwing an exception here would not have the same effect. It would leave the
        // static list in rules() uninitialised, a caller could catch it and carry on without any
        // rules, and the next call would try to build the list again.
        std::abort();
    }
    // Reached only when there is a value, because the branch above never returns, so the
    // dereference is valid. The caller receives a vector of its own. That matters because `rules`
    // is destroyed when this function ends, and a reference or view into it would be left
    // dangling. It also matters to the code that builds the full list, which appends to the first
    // vector it gets from here and so needs one that it may change freely.
    return *rules;
}

} // namespace

// Hands out the general rules as text, without parsing them, so this call can neither fail nor end
// the program. The view points into a string literal and stays valid for the whole run; nobody has
// to free it. It covers the general rules alone, so a caller that wants the Linux locations must
// fetch the supplement too. The literal is a raw string: a backslash in it reaches the JSON reader
// as written, and the text must not contain a closing parenthesis followed directly by rules and a
// double quote, which would end it early.
std::string_view BuiltInRules::text() { return kRules; }

// This text is a complete JSON array by itself. Joining it to the general text end to end would
// put "][" in the middle, which is not one JSON document, so the two have to be parsed separately.
// Every id in it ends in "-linux", which keeps it apart from its general counterpart: "trash"
// covers ~/.Trash, while "trash-linux" covers ~/.local/share/Trash. Code that compares ids exactly
// sees two different rules there. Only protect-swap-linux has no counterpart among the general
// rules. Keep the suffix on new entries so that ids stay unique across both texts.
std::string_view BuiltInRules::linuxSupplementText() { return kLinuxSupplement; }

// The first call pays for parsing both texts, and later calls only return the stored list. Threads
// that arrive during the first call wait until the list is finished, as C++ guarantees for a
// static local variable. The reference stays valid until static objects are destroyed at program
// exit, so the destructor of another static object should not rely on it. Because the list is
// const, a caller that wants to add, drop or reorder rules has to work on a copy, and the change
// is then seen by that caller alone.
const std::vector<Rule>& BuiltInRules::rules() {
    // The lambda is called on the spot by the parentheses after its closing brace. This lets the
    // list be put together in several steps and still end up const. It captures nothing, since
    // both texts are constants at namespace level. Nothing run from inside it may call rules()
    // again: entering the initialisation of a static local variable a second time from the same
    // thread is undefined behaviour. This applies to RulesDocument::read as well, which must be
    // able to parse a text without asking for the built-in rules.
    static const std::vector<Rule> all = [] {
        // This text has 54 entries: 14 protected ones, then 33 cleanable locations, then 7 project
        // artefacts. Put a new entry into its own group, because order decides ties. Some entries
        // overlap on purpose or by nature: /usr/local lies inside /usr, and ~/Pictures appears in
        // protect-documents and, with its contents, in protect-photos. The ids are used outside
        // this list too. Progression credits cleanups to the developer badge by exact id, so
        // renaming "gradle-caches" here alone would stop newly recorded cleanups under that rule
        // from counting there.
        std::vector<Rule> list = readOrDie(kRules, "built-in safety rules");
        std::vector<Rule> linux = readOrDie(kLinuxSupplement, "built-in Linux safety rules");
        // Appending leaves the general rules at the positions they had. Counted in the texts, the
        // 54 general entries take indexes 0 to 53 and the 14 Linux ones follow at 54 to 67,
        // beginning with protect-system-linux, for 68 in all. Swapping the two lists would change
        // which rule comes first wherever a general and a Linux pattern meet. Nothing is sorted,
        // merged or checked for duplicate ids here. The range comes from a second vector because
        // insert does not accept iterators into the vector that is being extended.
        list.insert(list.end(), linux.begin(), linux.end());
        // Returning the local by its name lets the compiler build it in place or move it, so the
        // rules are not copied once more; declaring `list` const would rule out the move. The
        // static variable counts as initialised only after this return. Another thread can
        // therefore never see the list in its half-built state, with the general rules present and
        // the Linux protections still absent.
        return list;
    }();
    // The same vector is returned every time, and it never grows after it is built, so pointers
    // and references to single rules stay valid as long as the list does. Bind the result to a
    // const reference: assigning it to a plain `auto` variable copies the whole list. To remember
    // a rule beyond this run, store its id and not its index, because adding one entry to the
    // general text moves every later rule, including all those of the supplement, by one place.
    return all;
}
