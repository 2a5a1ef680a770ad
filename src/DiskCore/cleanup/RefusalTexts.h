#pragma once
// Refusal texts that both the plan's checks and the removal itself give.
#include <string>

namespace refusal_texts {

inline const std::string kNotText = "The path is not valid UTF-8 text, so Tindlewick won't remove it.";
inline const std::string kGone = "No longer exists.";
inline const std::string kThroughLink = "The path passes through a symbolic link.";

} // namespace refusal_texts
