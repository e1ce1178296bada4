/*
 * Keeps one user name in a JSON file under the key "user". Every failure is soft: load() gives an
 * empty name, save() logs a warning, and clear() ignores the error, so callers get no failure to
 * handle.
 */
#include "user_name_store.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "lx/json.h"
#include "lx/log.h"
#include "lx/result.h"

namespace fs = std::filesystem;

namespace webgate {

std::string UserNameStore::load() const
{
    std::error_code error;
    if (!fs::exists(file_, error)) return std::string();
    lx::JsonValue document;
    lx::Result result;
    if (!document.fromFile(file_, result)) return std::string();
    return document["user"].str();
}

void UserNameStore::save(const std::string& userName) const
{
    const fs::path target(file_);
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    // Written beside the target, so that the rename stays in one file system and replaces the old
    // file in one step.
    const fs::path temporary = target.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        ::chmod(temporary.c_str(), 0600);
        lx::JsonValue document = lx::JsonValue::object();
        document["user"] = userName;
        out << document.toString(true) << '\n';
        // On a failed write the rename is skipped and the previously saved name survives.
        if (!out.flush()) {
            lx::log::logf(lx::log::kWarning, "Cannot remember the user name in %s", file_);
            return;
        }
    }
    fs::rename(temporary, target, error);
    if (error) lx::log::logf(lx::log::kWarning, "Cannot remember the user name in %s", file_);
}

void UserNameStore::clear() const
{
    std::error_code error;
    fs::remove(file_, error);
}

}  // namespace webgate
