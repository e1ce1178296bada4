#include "datahost/notice_log.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace datahost {

NoticeLog::NoticeLog(std::string file) : file_(std::move(file)) {}

void NoticeLog::append(const lx::JsonValue& notice)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const fs::path path(file_);
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    const bool created = !fs::exists(path);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) throw std::runtime_error("cannot write " + file_);
    if (created) ::chmod(path.c_str(), 0600);
    out << notice.toString(false) << '\n';
    if (!out.flush()) throw std::runtime_error("cannot write " + file_);
}

}  // namespace datahost
