#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "cursors/chart_cursor.h"
#include "cursors/list_cursor.h"
#include "cursors/result_item.h"
#include "database/result_cursor.h"
#include "service_interface/testing/null_benchmark_service.h"

// The service of the results pages' tests: answers the result getters with real cursors and
// records what was asked. The result list of a session comes at once; details and charts come
// empty, and the test hands their rows over later, as the service's callback queue does.
class ResultsFakeService : public bsvc::NullBenchmarkService {
public:
    struct ChartRequest {
        std::int64_t resultId;
        std::int64_t detailRow;
        std::weak_ptr<bsvc::ChartCursor> cursor;
    };

    std::map<std::int64_t, std::vector<bsvc::ResultItem>> sessionResults;
    std::vector<std::int64_t> sessionRequests;
    std::vector<std::int64_t> detailRequests;
    std::vector<ChartRequest> chartRequests;
    std::weak_ptr<bsvc::ResultCursor> lastDetails;

    bsvc::Cursor* getResultForSession(std::int64_t sessionId) override
    {
        sessionRequests.push_back(sessionId);
        auto cursor = std::make_shared<bsvc::ListCursor<bsvc::ResultItem>>();
        cursor->setRows(sessionResults[sessionId]);
        return cursor->retainSelf();
    }
    bsvc::Cursor* getResultDetails(std::int64_t resultRowId) override
    {
        detailRequests.push_back(resultRowId);
        auto cursor = std::make_shared<bsvc::ResultCursor>();
        lastDetails = cursor;
        return cursor->retain();
    }
    bsvc::Cursor* getChart(std::int64_t resultRowId, std::int64_t detailRow) override
    {
        auto cursor = std::make_shared<bsvc::ChartCursor>();
        chartRequests.push_back({resultRowId, detailRow, cursor});
        return cursor->retainSelf();
    }

    // The rows of the last details cursor arrive.
    void deliverDetails(const tfw::ResultGroup& group)
    {
        if (auto cursor = lastDetails.lock()) cursor->setGroup(group);
    }
};
