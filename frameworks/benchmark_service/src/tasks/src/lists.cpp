/*
 * Supplies the rows of the lists and carries out the selections and settings that change them. A
 * list getter stores a query in the cursor and adds the cursor to a registry, and a later change
 * refreshes the registries it affects so that their rows are fetched again. Result details and
 * charts are not registered: they are read once and handed to the cursor in a posted update.
 * Database access happens under the shared mutex, which the refreshing code here expects to be
 * held already.
 */
#include <cstring>

#include "background_tasks_private.h"
#include "database/data_gateway.h"
#include "database/result_cursor.h"
#include "exceptions/benchmark_exception.h"
#include "lx/log.h"
#include "tasks/background_task_callback.h"

namespace bsvc {

namespace {

template <typename T>
void resetRegistry(CursorRegistry<T>& registry, CursorUpdateCallback* callback)
{
    // Assigning an empty registry drops the cursors held so far. The update callback is lost with
    // the old registry, so it has to be set again.
    registry = CursorRegistry<T>();
    registry.setUpdateCallback(callback);
}

// The chart index of a detail row of the result cursor: results, two header rows, flags, charts.
std::int64_t chartIndex(const tfw::ResultGroup& group, std::int64_t detailRow)
{
    // With 1 result and 3 flags the charts start at row 6: 6 - 1 - 2 - 3 = 0. Rows before that
    // give a negative index and rows past the charts one that is too large, so the callers must
    // check or clamp it.
    return detailRow - static_cast<std::int64_t>(group.results().size()) - 2 -
           static_cast<std::int64_t>(group.flags().size());
}

char* copyText(const std::string& text)
{
    // The extra byte holds the terminating null, so an empty text is still an allocation of one
    // byte that the receiver must release.
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

void BackgroundTasks::Private::resetRegistries()
{
    resetRegistry(tests, callback);
    resetRegistry(configurations, callback);
    resetRegistry(sessions, callback);
    resetRegistry(resultItems, callback);
    resetRegistry(compareResults, callback);
    resetRegistry(duelResults, callback);
    resetRegistry(systemInfoItemCursors, callback);
    resetRegistry(systemInfoAttributes, callback);
}

// Takes no lock itself; initialize and synchronize call it with the database lock held. The mutex
// is not recursive, so locking here would block the worker.
void BackgroundTasks::Private::refreshAll()
{
    tests.refreshAll();
    configurations.refreshAll();
    sessions.refreshAll();
    resultItems.refreshAll();
    compareResults.refreshAll();
    duelResults.refreshAll();
    systemInfoItemCursors.refreshAll();
    systemInfoAttributes.refreshAll();
}

void BackgroundTasks::getTests(const CursorPtr<TestItem>& cursor)
{
    DataLock lock(d->dataMutex);
    Private* p = d.get();
    // The query keeps a plain pointer to the private state, as in the getters below, so it must
    // not run after this object is gone. It is set before the cursor is registered, so the
    // registry does not receive a cursor without one.
    cursor->setQuery([p] {
        lx::log::Logger::log(lx::log::kDebug, "Getting tests");
        return p->repository.tests();
    });
    p->tests.add(cursor);
}

void BackgroundTasks::getConfigurations(const CursorPtr<Configuration>& cursor)
{
    DataLock lock(d->dataMutex);
    Private* p = d.get();
    cursor->setQuery([p] {
        lx::log::Logger::log(lx::log::kDebug, "Getting configurations");
        return p->repository.configurations();
    });
    p->configurations.add(cursor);
}

void BackgroundTasks::getSessions(const CursorPtr<Session>& cursor)
{
    DataLock lock(d->dataMutex);
    Private* p = d.get();
    cursor->setQuery([p] {
        lx::log::Logger::log(lx::log::kDebug, "Getting sessions");
        return p->repository.sessions();
    });
    p->sessions.add(cursor);
}

void BackgroundTasks::getBestResults(const CursorPtr<ResultItem>& cursor)
{
    DataLock lock(d->dataMutex);
    Private* p = d.get();
    cursor->setQuery([p] {
        lx::log::Logger::log(lx::log::kDebug, "Getting best results for session");
        return p->repository.bestResults();
    });
    p->resultItems.add(cursor);
}

void BackgroundTasks::getResultForSession(const CursorPtr<ResultItem>& cursor, std::int64_t sessionId)
{
    DataLock lock(d->dataMutex);
    Private* p = d.get();
    // The session id is captured by value and stays with the cursor, so a refresh of the result
    // registry gives this cursor the same session again, while one from getBestResults gets the
    // best results.
    cursor->setQuery([p, sessionId] {
        lx::log::Logger::log(lx::log::kDebug, "Getting results for session");
        return p->repository.resultsForSession(sessionId);
    });
    p->resultItems.add(cursor);
}

void BackgroundTasks::getCompareResults(const CursorPtr<CompareResult>& cursor, const std::string& resultId,
                                        const std::string& filter)
{
    DataLock lock(d->dataMutex);
    Private* p = d.get();
    cursor->setQuery([p, resultId, filter] {
        lx::log::Logger::log(lx::log::kDebug, "Getting compare results");
        // Read inside the query and not when the cursor is requested, so that the refresh in
        // setHideDesktopDevices picks up the new setting. An absent entry counts as 0, which shows
        // desktop devices.
        const bool hideDesktop = p->data->getMetadataNumber("hideDesktop", 0) != 0;
        return p->repository.compareResults(resultId, filter, hideDesktop);
    });
    p->compareResults.add(cursor);
}

void BackgroundTasks::getDuelResults(const CursorPtr<DuelItem>& cursor, const std::string& apiA,
                                     const std::string& deviceA, const std::string& apiB,
                                     const std::string& deviceB)
{
    DataLock lock(d->dataMutex);
    Private* p = d.get();
    cursor->setQuery([p, apiA, deviceA, apiB, deviceB] {
        lx::log::Logger::log(lx::log::kDebug, "Getting duel results");
        return p->repository.duelResults(apiA, deviceA, apiB, deviceB);
    });
    p->duelResults.add(cursor);
}

void BackgroundTasks::getSystemInfoItems(const CursorPtr<SystemInfoItem>& cursor)
{
    DataLock lock(d->dataMutex);
    Private* p = d.get();
    cursor->setQuery([p] {
        lx::log::Logger::log(lx::log::kDebug, "Getting system info");
        return p->systemInfoItems;
    });
    p->systemInfoItemCursors.add(cursor);
}

void BackgroundTasks::getSystemInfoAttributes(const CursorPtr<SystemInfoAttribute>& cursor, std::int64_t index)
{
    DataLock lock(d->dataMutex);
    // Valid indexes run from 0 to the item count less one, so an empty list refuses every index.
    // The check comes before the cursor is touched.
    if (index < 0 || static_cast<std::uint64_t>(index) >= d->systemInfoItems.size())
        throw BenchmarkException("BenchmarkError", lx::format::str("System information item %d not found.", index));
    // The query owns a copy of the item, so it stays valid when the item list is rebuilt. A
    // refresh therefore gives the attributes as they were at the request.
    const SystemInfoItem item = d->systemInfoItems[static_cast<std::size_t>(index)];
    cursor->setQuery([item] {
        lx::log::Logger::log(lx::log::kDebug, "Getting system info attributes");
        return item.attributes;
    });
    d->systemInfoAttributes.add(cursor);
}

void BackgroundTasks::getResultDetails(const std::shared_ptr<ResultCursor>& cursor, std::int64_t rowId)
{
    DataLock lock(d->dataMutex);
    const tfw::ResultGroup group = d->data->getResult(rowId);
    // The group is copied into the update, which needs neither the lock nor the database when it
    // runs. The captured pointer keeps the cursor alive until then.
    d->callback->postUpdate([cursor, group] { cursor->setGroup(group); });
}

void BackgroundTasks::getChart(const std::shared_ptr<ChartCursor>& cursor, std::int64_t rowId,
                               std::int64_t detailRow)
{
    DataLock lock(d->dataMutex);
    const tfw::ResultGroup group = d->data->getResult(rowId);
    const std::int64_t index = chartIndex(group, detailRow);
    d->callback->postUpdate([cursor, group, index] {
        // A row that is not a chart leaves the cursor as it was, whereas getChartJson moves to the
        // nearest chart.
        if (index >= 0 && index < static_cast<std::int64_t>(group.charts().size()))
            cursor->setChart(group.charts()[static_cast<std::size_t>(index)]);
    });
}

char* BackgroundTasks::getChartJson(std::int64_t rowId, std::int64_t detailRow)
{
    // Exceptions are logged and end as an empty text, so a failed read does not reach the GUI
    // thread as an exception.
    try {
        tfw::ResultGroup group;
        {
            // Held only for the read: turning the chart into JSON works on the local copy and does
            // not keep the worker waiting.
            DataLock lock(d->dataMutex);
            group = d->data->getResult(rowId);
        }
        const auto& charts = group.charts();
        if (charts.empty()) return copyText("");
        std::int64_t index = chartIndex(group, detailRow);
        const std::int64_t last = static_cast<std::int64_t>(charts.size()) - 1;
        // With 2 charts an index of 5 becomes 1 and an index of -3 becomes 0. The empty case has
        // returned above, so the last index is at least 0.
        if (index > last) index = last;
        if (index < 0) index = 0;
        return copyText(charts[static_cast<std::size_t>(index)].toJsonString(false));
    } catch (const std::exception& e) {
        lx::log::logf(lx::log::kError, "getChartJson: %s", e.what());
    } catch (...) {
        lx::log::Logger::log(lx::log::kError, "getChartJson failed");
    }
    return copyText("");
}

void BackgroundTasks::setGroupSelection(const std::string& group, bool selected)
{
    DataLock lock(d->dataMutex);
    d->repository.setGroupSelection(group, selected);
    // Refreshed after the repository has changed, so the queries return the new selection; the
    // other setters keep the same order.
    d->tests.refreshAll();
}

void BackgroundTasks::setTestSelection(const std::string& testId, bool selected)
{
    DataLock lock(d->dataMutex);
    d->repository.setTestSelection(testId, selected);
    d->tests.refreshAll();
}

void BackgroundTasks::setTestSelection()
{
    DataLock lock(d->dataMutex);
    d->repository.setTestSelection();
    d->tests.refreshAll();
}

void BackgroundTasks::selectConfiguration(int index)
{
    DataLock lock(d->dataMutex);
    d->repository.selectConfiguration(index);
    d->tests.refreshAll();
    d->configurations.refreshAll();
}

void BackgroundTasks::clearResults()
{
    DataLock lock(d->dataMutex);
    d->data->clearResults();
    d->sessions.refreshAll();
    d->resultItems.refreshAll();
    d->duelResults.refreshAll();
}

void BackgroundTasks::setHideDesktopDevices(bool hide)
{
    DataLock lock(d->dataMutex);
    // Must be stored before the refresh, because the compare query reads this number from the
    // database.
    d->data->setMetadataNumber("hideDesktop", hide ? 1 : 0);
    d->compareResults.refreshAll();
}

}  // namespace bsvc
