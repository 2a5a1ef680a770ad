#pragma once
#include <stdexcept>
#include <string>

// The error the index throws: an SQLite failure with its message, or the disk (or memory) running out.
class IndexError : public std::runtime_error {
public:
    enum class Kind { sqlite, diskFull };

    static IndexError sqlite(const std::string& message);
    static IndexError diskFull();

    Kind kind() const { return kind_; }
    bool isDiskFull() const { return kind_ == Kind::diskFull; }
    // The message carried by an `sqlite` error ("" for diskFull).
    const std::string& message() const { return message_; }
    // The text shown to the user: the message, or the disk-full sentence.
    std::string description() const { return what(); }

    bool operator==(const IndexError& other) const { return kind_ == other.kind_ && message_ == other.message_; }

    static constexpr const char* diskFullText = "There is no room left on the disk to store the scan results.";

private:
    IndexError(Kind kind, const std::string& message, const std::string& description);
    Kind kind_;
    std::string message_;
};
