#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "lx/json.h"

namespace datahost {

// Appends one JSON object per line to a file (the test begin and end notices). The file is
// kept below `maxBytes`: a line that would pass it moves the file to "<file>.1" (replacing the
// one before) and starts a new one, so the log never takes more than twice `maxBytes` plus
// one line. Appends of every process sharing the file take turns under "<file>.lock".
class NoticeLog {
public:
    static constexpr std::int64_t kMaxBytes = 4 * 1024 * 1024;

    explicit NoticeLog(std::string file, std::int64_t maxBytes = kMaxBytes);
    // Throws std::runtime_error when the file cannot be written.
    void append(const lx::JsonValue& notice);
    const std::string& file() const { return file_; }
    std::string previousFile() const { return file_ + ".1"; }

private:
    std::string file_;
    std::int64_t maxBytes_;
    std::mutex mutex_;
};

}  // namespace datahost
