#pragma once

#include <string>

#include "database/data_gateway.h"

namespace bsvc {

// The gateway the service uses: the database is kept encrypted with databaseKey. A plain
// database found at open is converted first, keeping its rows.
class CommunityDataGateway : public DataGateway {
public:
    // The key every existing database was written with.
    static const char* const kDefaultDatabaseKey;

    CommunityDataGateway();
    ~CommunityDataGateway() override;

    void open(const std::string& folder) override;
    // With an empty key, so that the plain file is not read with the database key.
    void attachCompareDatabase(const std::string& path) override;

    // Never logged.
    void setDatabaseKey(const std::string& key) { databaseKey_ = key; }
    const std::string& databaseKey() const { return databaseKey_; }

    // True when the file starts like a plain SQLite database (a missing file, a link or
    // anything else but a regular file is not plain; an empty or short file is when its
    // bytes match the start of "SQLite").
    static bool isPlainDatabase(const std::string& path);

private:
    std::string databaseKey_;
};

}  // namespace bsvc
