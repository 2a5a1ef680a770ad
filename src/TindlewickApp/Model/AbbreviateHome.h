#pragma once
#include <string>
#include <string_view>

// A path as the screens show it below the user's home: a leading `home` followed by "/" or by the end of
// the path becomes "~" ("/home/al/x" -> "~/x", "/home/al" -> "~"). A home elsewhere in the path, or a
// longer name that merely starts like it ("/home/alice"), stays as it is. A home of "/" or "" changes
// nothing; a trailing "/" of `home` is ignored.
std::string abbreviateHome(std::string_view path, std::string_view home);

// The same for the user's home: spelled as the index spells paths (every link resolved) first, else as the
// environment gives it.
std::string abbreviateUserHome(std::string_view path);
