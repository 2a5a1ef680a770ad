#pragma once
#include <string>
#include <string_view>

// The two halves of a path the lists show, on bytes. A trailing "/" is ignored; "/" is its own name and its
// own folder.
namespace PathParts {

// The last component: "/a/b" -> "b", "/a/b/" -> "b", "/" -> "/".
std::string lastComponent(std::string_view path);
// The containing folder: "/a/b" -> "/a", "/x" -> "/", "/" -> "/"; "" for a bare name.
std::string containingFolder(std::string_view path);

} // namespace PathParts
