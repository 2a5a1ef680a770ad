#pragma once
#include <QString>

#include <string_view>

// The one way a name or path from the disk becomes text on screen. The bytes are decoded as UTF-8 (each
// invalid sequence as U+FFFD), and every character that would hide, break or reorder the text around it
// is shown instead of obeyed: a name must read as what it is, "gnp.exe" never as "exe.png".
// - a line feed, a tab and a carriage return as "\n", "\t" and "\r";
// - every other control character (U+0000-U+001F, DEL, the C1 controls U+0080-U+009F), the line and
//   paragraph separators U+2028 and U+2029, and the bidirectional controls (U+061C, U+200E, U+200F,
//   U+202A-U+202E, U+2066-U+2069) by their code, as "<U+202E>".
// Only ASCII stands in for them, so every font draws it (no Control Pictures, which few fonts hold).
// Everything else is left as it is, so a name without such characters reads exactly as its bytes say.
QString displayName(std::string_view bytes);

// True for the characters displayName() shows by their code or picture.
bool isHiddenControl(char32_t c);
