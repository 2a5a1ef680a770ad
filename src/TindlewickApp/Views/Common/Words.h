#pragma once
#include "Model/LinuxWords.h"

#include <QString>
#include <string_view>

// A designed text in this system's words (LinuxWords), for a screen to show.
inline QString words(std::string_view designed) { return QString::fromUtf8(LinuxWords::forText(designed)); }
