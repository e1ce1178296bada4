#pragma once

#include <QString>

#include <vector>

#include "database/community_data_gateway.h"
#include "tfw/result.h"

// Every result of every session in the encrypted database, opened with the default key.
inline std::vector<tfw::Result> storedResults(const QString& dataFolder)
{
    bsvc::CommunityDataGateway data;
    data.open(dataFolder.toStdString());
    std::vector<tfw::Result> results;
    for (const bsvc::Session& session : data.getSessions())
        for (const tfw::ResultGroup& group : data.getResultsForSession(session.id))
            results.insert(results.end(), group.results().begin(), group.results().end());
    return results;
}
