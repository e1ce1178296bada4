#include "database/community_data_gateway.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlcipher/sqlite3.h>

#include "data_gateway_impl.h"
#include "database_key.h"
#include "database/database_exception.h"
#include "lx/log.h"
#include "statement.h"

namespace bsvc {

namespace fs = std::filesystem;

namespace {

const char* const kJournalSuffix = "-journal";

void removeFile(const fs::path& path)
{
    std::error_code error;
    fs::remove(path, error);
    if (error) throw DatabaseException("Cannot remove " + path.string() + ": " + error.message(), SQLITE_IOERR);
}

// Makes a rename in the folder durable.
void syncFolder(const fs::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void moveIntoPlace(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);  // atomic: "to" is the old file or the new one, never neither
    if (error)
        throw DatabaseException("Cannot move " + from.string() + " to " + to.string() + ": " + error.message(),
                                SQLITE_IOERR);
    syncFolder(to.parent_path());
}

// Exports the plain database into a new encrypted file, then moves it over the plain one.
void convertToEncrypted(const fs::path& plain, const fs::path& temporary, const std::string& key)
{
    lx::log::Logger::log(lx::log::kInfo, "Converting the results database to the encrypted form");
    // A file left by an interrupted conversion already holds tables and would make the
    // export fail; its journal would be replayed into the new file.
    removeFile(temporary.string() + kJournalSuffix);
    removeFile(temporary);
    {
        sqlite3* raw = nullptr;
        int rc = sqlite3_open(plain.c_str(), &raw);
        std::shared_ptr<sqlite3> source(raw, sqlite3_close);
        checkResult(rc);
        execute(raw, "ATTACH DATABASE " + quoteLiteral(temporary.string()) + " AS encrypted KEY " +
                         quoteLiteral(key));
        execute(raw, "SELECT sqlcipher_export('encrypted')");
        execute(raw, "DETACH DATABASE encrypted");
    }
    moveIntoPlace(temporary, plain);
    removeFile(plain.string() + kJournalSuffix);  // belonged to the replaced plain file
}

}  // namespace

const char* const CommunityDataGateway::kDefaultDatabaseKey = "tornemilo";

CommunityDataGateway::CommunityDataGateway() : databaseKey_(kDefaultDatabaseKey) {}

CommunityDataGateway::~CommunityDataGateway() = default;

bool CommunityDataGateway::isPlainDatabase(const std::string& path)
{
    // Never waits for the writer of a named pipe, never reads through a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool plain = false;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[6];
        std::memcpy(buffer, "SQLite", sizeof buffer);
        plain = ::read(fd, buffer, sizeof buffer) >= 0 && std::memcmp(buffer, "SQLite", sizeof buffer) == 0;
    }
    ::close(fd);
    return plain;
}

void CommunityDataGateway::open(const std::string& folder)
{
    const fs::path plain = folder + "/results.sqlite";
    const fs::path temporary = folder + "/encrypted.sqlite";

    requireRegularFileOrNothing(plain.string());
    std::error_code error;
    if (!fs::exists(plain, error) && fs::exists(temporary, error)) {
        requireRegularFileOrNothing(temporary.string());
        // An earlier conversion finished its export and lost the database before the move.
        lx::log::Logger::log(lx::log::kWarning, "Recovering the results database from encrypted.sqlite");
        moveIntoPlace(temporary, plain);
    }
    if (isPlainDatabase(plain.string())) convertToEncrypted(plain, temporary, databaseKey_);

    const std::string key = keyForEncryptedFile(plain.string(), databaseKey_);
    openDatabase(plain.string());
    checkResult(sqlite3_key(connection(), key.data(), static_cast<int>(key.size())));
    upgradeSchema();
}

void CommunityDataGateway::attachCompareDatabase(const std::string& path)
{
    execute(impl_->open(), "ATTACH DATABASE " + quoteLiteral(path) + " AS CompareDatabase KEY ''");
}

}  // namespace bsvc
