/*
 * Builds the index's two kinds of error, storing the user's text as what() and SQLite's message
 * separately.
 */
#include "index/IndexError.h"

IndexError::IndexError(Kind kind, const std::string& message, const std::string& description)
    : std::runtime_error(description), kind_(kind), message_(message) {}

IndexError IndexError::sqlite(const std::string& message) { return IndexError(Kind::sqlite, message, message); }

// With the message left empty, two disk-full errors compare equal.
IndexError IndexError::diskFull() { return IndexError(Kind::diskFull, "", diskFullText); }
