// The lists of the results pages: sessions, best results, one session's results, the
// comparison with other devices and the duel of two devices.
#include <optional>
#include <utility>

#include "database/compare_selection.h"
#include "database/data_gateway.h"
#include "exceptions/benchmark_exception.h"
#include "repository/test_repository.h"

namespace bsvc {

namespace {

const char* const kOwnDevice = "own";

// The first group whose first result has the key as result id, else as test id.
const tfw::ResultGroup* matchingGroup(const std::vector<tfw::ResultGroup>& groups, const std::string& key)
{
    // Two full passes, so a result id match in a later group still wins over a test id match in an
    // earlier one. Empty groups are skipped before their first result is read. The pointer leads
    // into the caller's vector and is good for as long as that vector lives unchanged.
    for (const tfw::ResultGroup& group : groups)
        if (!group.results().empty() && group.results()[0].resultId() == key) return &group;
    for (const tfw::ResultGroup& group : groups)
        if (!group.results().empty() && group.results()[0].testId() == key) return &group;
    return nullptr;
}

// The picture of a compare row in the synchronised folder: its file name below "/image/device".
std::string devicePicture(const std::string& syncPath, const std::string& image)
{
    if (image.empty()) return std::string();
    // The slash stays part of the name: "a/b/x.png" gives "/x.png", and a bare "x.png" gets a
    // slash put in front, so both end in "/image/device/x.png".
    const std::size_t slash = image.rfind('/');
    const std::string file = slash == std::string::npos ? "/" + image : image.substr(slash);
    return syncPath + "/image/device" + file;
}

// A score of -1.0 stands for "no score". The own device is scored from the item itself, and only
// when it passed; another device takes the first row with the same duel key.
double duelScore(const ResultItem& item, const std::string& device, const std::vector<CompareResult>& rows)
{
    if (device == kOwnDevice) return item.status() == ResultItem::Passed ? item.primaryScore() : -1.0;
    const std::string key = CompareSelection::of(item).duelKey();
    for (const CompareResult& row : rows)
        if (row.duelKey() == key) return row.primaryScore;
    return -1.0;
}

}  // namespace

// Puts an entry with id -1 in front of the stored sessions. resultsForSession() answers that id
// with the best results, so the two must agree on it.
std::vector<Session> TestRepository::sessions()
{
    std::vector<Session> list;
    Session best;
    best.id = -1;
    best.isFinished = true;
    list.push_back(best);
    for (Session& session : dataGateway_->getSessions()) list.push_back(std::move(session));
    return list;
}

// The position counts the leading best results entry, so id -1 is at 0. A return value of -1 means
// that no session has the id.
int TestRepository::sessionIndex(std::int64_t sessionId)
{
    const std::vector<Session> list = sessions();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == sessionId) return static_cast<int>(i);
    return -1;
}

// Builds one item for each result and variant of the loaded tests. With includeAll set, an item
// without a stored group is kept and has no score; otherwise it is dropped.
std::vector<ResultItem> TestRepository::resultItems(const std::vector<tfw::ResultGroup>& groups, bool includeAll) const
{
    std::vector<ResultItem> items;
    for (const TestInfo& info : testInfos_) {
        for (std::size_t r = 0; r < info.results.size(); ++r) {
            for (std::size_t v = 0; v < info.variant_postfixes.size(); ++v) {
                ResultItem item;
                // Assigning through the base reference copies the TestInfo part. It has to come
                // before testId() is asked for the matching key below.
                static_cast<TestInfo&>(item) = info;
                item.resultIndex = static_cast<int>(r);
                item.variantIndex = static_cast<int>(v);
                const tfw::ResultGroup* group = matchingGroup(groups, item.testId());
                // Items that differ only in their result index get a copy of the same group and
                // pick their own result from it by that index.
                if (group) item.group = *group;
                if (!group && !includeAll) continue;
                item.imagesFolder = config_(ConfigIndex::TestImagePath);
                items.push_back(std::move(item));
            }
        }
    }
    return items;
}

std::vector<ResultItem> TestRepository::bestResults() { return resultItems(dataGateway_->getBestResults(), true); }

std::vector<ResultItem> TestRepository::resultsForSession(std::int64_t sessionId)
{
    if (sessionId == -1) return bestResults();
    return resultItems(dataGateway_->getResultsForSession(sessionId), false);
}

// Compares with the item's title, which includes the variant and result postfixes. The temporary
// list lives until the loop ends, so the hit can be moved out of it.
std::optional<ResultItem> TestRepository::findBestResult(const std::string& resultId)
{
    for (ResultItem& item : bestResults())
        if (item.title() == resultId) return std::move(item);
    return std::nullopt;
}

ResultItem TestRepository::bestResult(const std::string& resultId)
{
    std::optional<ResultItem> item = findBestResult(resultId);
    if (!item) throw BenchmarkException("BenchmarkError", "Best result \"" + resultId + "\" not found.");
    return std::move(*item);
}

// An unknown result id gives an empty list, whereas bestResult() throws for it.
std::vector<CompareResult> TestRepository::compareResults(const std::string& resultId, const std::string& deviceFilter,
                                                          bool hideDesktop)
{
    const std::optional<ResultItem> found = findBestResult(resultId);
    if (!found) return {};
    const ResultItem& own = *found;
    std::vector<CompareResult> rows = dataGateway_->getCompareResults(own, deviceFilter, hideDesktop);
    const std::string syncPath = config_(ConfigIndex::SyncPath);
    const double ownScore = own.primaryScore();
    for (CompareResult& row : rows) {
        row.primaryUnit = own.primaryUnit();
        row.secondaryUnit = "Fps";
        // The own score may lie above that of the compared devices. With a row maximum of 980, an
        // own 1200 raises it to 1200 and an own 300 leaves it at 980.
        if (row.maxScore < ownScore) row.maxScore = ownScore;
        row.icon = devicePicture(syncPath, row.icon);
    }
    return rows;
}

// Gives one entry for each best results item, in that order, even if neither side has a score.
// Each side is queried with its own API, so two APIs can be compared.
std::vector<DuelItem> TestRepository::duelResults(const std::string& apiA, const std::string& deviceA,
                                                  const std::string& apiB, const std::string& deviceB)
{
    const std::vector<ResultItem> items = bestResults();
    const std::vector<CompareResult> rowsA = dataGateway_->getDuelResults(apiA, deviceA);
    const std::vector<CompareResult> rowsB = dataGateway_->getDuelResults(apiB, deviceB);
    std::vector<DuelItem> duel;
    for (const ResultItem& item : items)
        duel.emplace_back(item, duelScore(item, deviceA, rowsA), duelScore(item, deviceB, rowsB));
    return duel;
}

}  // namespace bsvc
