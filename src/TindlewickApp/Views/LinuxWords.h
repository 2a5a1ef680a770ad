#pragma once
#include <QString>

// The one table of words that name something a Linux desktop calls otherwise: each macOS wording beside the
// Linux one. Every other text on screen is used as written.
namespace LinuxWords {

// The Linux wording of a text, or the text itself when the table has no entry for it.
QString of(const QString& macText);

} // namespace LinuxWords
