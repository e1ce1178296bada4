/*
 * Fills three charts from a Poco timer callback. A start sets the source, the processor count,
 * fresh charts and the time offset before launching the timer, since the callback uses them all.
 * Readings are taken outside the mutex, which guards the charts. A stop ends the timer, then
 * copies the charts.
 */
#include "tfw/chart_collector.h"

#include <Poco/ThreadPool.h>
#include <Poco/Timer.h>
#include <Poco/Timestamp.h>

#include <mutex>
#include <string>
#include <vector>

#include "tfw/runtime_info.h"

namespace tfw {

namespace {

const char* const kTimeAxis = "Time (ms)";

Chart makeChart(const std::string& id, const std::string& sampleAxis, const std::vector<std::string>& series)
{
    Chart chart;
    chart.setChartId(id);
    chart.setSampleAxis(sampleAxis);
    chart.setDomainAxis(kTimeAxis);
    chart.domain().setName(kTimeAxis);
    for (const std::string& name : series) {
        chart.values().emplace_back();
        chart.values().back().setName(name);
    }
    return chart;
}

}  // namespace

struct ChartCollector::Private {
    RuntimeInfo* info = nullptr;  // borrowed
    std::int32_t cpuCount = 0;    // at the last start
    Poco::Timestamp created;
    Poco::Timestamp::TimeDiff startOffset = 0;  // microseconds from created to the last start
    Poco::Timer timer{0, 0};
    Poco::TimerCallback<Private> callback{*this, &Private::sample};
    bool running = false;
    std::mutex mutex;  // the charts, between the timer thread and stop
    Chart frequencyChart;
    Chart temperatureChart;
    Chart levelChart;

    void sample(Poco::Timer&)
    {
        // Microseconds to milliseconds: 5250000 elapsed with an offset of 5000000 gives 250.
        const double t = static_cast<double>(created.elapsed() - startOffset) / 1000.0;
        std::vector<double> clocks;  // one per series: the processors counted at the start, then the GPU
        // Using the count from the start keeps clocks as long as the series list: 8 processors
        // give 9 values, the GPU at index 8.
        for (std::int32_t i = 0; i < cpuCount; ++i) clocks.push_back(info->cpuFrequency(i));
        clocks.push_back(info->gpuFrequency());
        const double level = info->batteryLevel();
        const double temperature = info->temperature();

        std::lock_guard<std::mutex> lock(mutex);
        for (Chart* chart : {&frequencyChart, &temperatureChart, &levelChart}) chart->domain().values().push_back(t);
        for (std::size_t i = 0; i < clocks.size(); ++i) frequencyChart.values()[i].values().push_back(clocks[i]);
        levelChart.values().front().values().push_back(level);
        temperatureChart.values().front().values().push_back(temperature);
    }
};

ChartCollector::ChartCollector() : d(std::make_unique<Private>()) {}

// The charts and the mutex are destroyed before the timer member, so the callback must have ended
// by then.
ChartCollector::~ChartCollector() { stop(); }

void ChartCollector::start(RuntimeInfo* info, std::int32_t intervalMs)
{
    if (d->running) return;
    // Comes first because it may throw: a refused interval leaves the earlier charts in place.
    d->timer.setPeriodicInterval(intervalMs);
    d->info = info;
    d->cpuCount = info->cpuCount();
    std::vector<std::string> clocks;
    for (std::int32_t i = 0; i < d->cpuCount; ++i) clocks.push_back("CPU" + std::to_string(i));
    clocks.push_back("GPU");
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->frequencyChart = makeChart("frequency", "Freq. (MHz)", clocks);
        d->levelChart = makeChart("level", "Level (%)", {"Level"});
        // The literal is split because C is a hex digit and would otherwise be read into the \xB0
        // escape.
        d->temperatureChart = makeChart("temperature", "Temp. (\xC2\xB0" "C)", {"Temperature"});
    }
    d->startOffset = d->created.elapsed();
    d->timer.start(d->callback, Poco::Thread::PRIO_NORMAL, Poco::ThreadPool::defaultPool());
    d->running = true;
}

ResultGroup ChartCollector::stop()
{
    // Done before locking: this waits for a running callback, which needs the mutex itself, so
    // holding it here would deadlock.
    d->timer.stop();
    d->running = false;
    ResultGroup group;
    std::lock_guard<std::mutex> lock(d->mutex);
    group.addChart(d->frequencyChart);
    group.addChart(d->temperatureChart);
    group.addChart(d->levelChart);
    return group;
}

}  // namespace tfw
