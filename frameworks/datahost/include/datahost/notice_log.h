#pragma once

#include <mutex>
#include <string>

#include "lx/json.h"

namespace datahost {

// Appends one JSON object per line to a file (the test begin and end notices).
class NoticeLog {
public:
    explicit NoticeLog(std::string file);
    void append(const lx::JsonValue& notice);
    const std::string& file() const { return file_; }

private:
    std::string file_;
    std::mutex mutex_;
};

}  // namespace datahost
