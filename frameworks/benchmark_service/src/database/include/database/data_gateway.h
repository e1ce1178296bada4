#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cursors/compare_result.h"
#include "cursors/session.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"

struct sqlite3;

namespace bsvc {

struct ResultItem;

struct TestSelection {
    std::string testId;
    bool selected = false;
};

// The results database: sessions, stored result groups, test selections, server messages
// and keyed numbers, plus the built-in resources. Worker thread only; open first.
class DataGateway {
public:
    DataGateway();
    virtual ~DataGateway();
    DataGateway(const DataGateway&) = delete;
    DataGateway& operator=(const DataGateway&) = delete;

    // Opens "<folder>/results.sqlite" (created when missing) and brings its schema up to date.
    // DatabaseException when anything but a regular file is at that path. Every call waits a
    // few seconds for a lock that another program holds on the file before it fails.
    virtual void open(const std::string& folder);
    virtual void setMetadataNumber(const std::string& key, int value);
    // The stored number, or defaultValue when there is none (or reading fails).
    virtual int getMetadataNumber(const std::string& key, int defaultValue);
    // Empties Results and Sessions together.
    virtual void clearResults();
    // One Results row per result of the group, keyed by (result id, session id).
    virtual void storeResult(const Session& session, const tfw::ResultGroup& group);
    virtual void storeSession(const Session& session);
    virtual void storeTestSelection(const std::string& testId, bool selected);
    // Stores the message; true when its time stamp was stored before.
    virtual bool storeServerMessage(const std::string& timestamp, const std::string& message);
    virtual std::vector<TestSelection> getTestSelections();
    // Newest first.
    virtual std::vector<Session> getSessions();
    virtual std::vector<tfw::ResultGroup> getResultsForSession(std::int64_t sessionId);
    // For each result id the group stored with its highest score.
    virtual std::vector<tfw::ResultGroup> getBestResults();
    // The group of the Results row, or an empty group when there is no such row.
    virtual tfw::ResultGroup getResult(std::int64_t rowId);
    // Attaches the plain compare database file as the schema CompareDatabase.
    virtual void attachCompareDatabase(const std::string& path);
    // Other devices' rows for the test, variant and sub type of the own best result, best
    // score first, whose device name contains deviceFilter (SQL LIKE). Every row's maxScore
    // is the best score of all devices (the filter aside; desktops left out when hidden).
    virtual std::vector<CompareResult> getCompareResults(const ResultItem& best, const std::string& deviceFilter,
                                                         bool hideDesktop);
    // Every row of the device for the API; maxScore equals each row's own score.
    virtual std::vector<CompareResult> getDuelResults(const std::string& api, const std::string& deviceName);
    // The bytes of a built-in resource; DatabaseException (code 0) when there is none.
    virtual std::string loadResource(const std::string& name);
    // The built-in descriptor "config/<testId>.json"; a reading failure keeps what was read.
    virtual tfw::Descriptor loadDescriptor(const std::string& testId);
    virtual void openDatabase(const std::string& path);
    virtual void upgradeSchema();

    // The open connection, for savepoints spanning several calls.
    sqlite3* connection() const;

protected:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bsvc
