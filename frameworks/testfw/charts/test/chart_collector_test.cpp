/*
 * Runs the collector on its real timer thread against fake readings whose values tell which source
 * and processor they came from. The fake counts samples under its own mutex, so a test waits for a
 * number of them instead of sleeping, then stops the collector and checks the returned charts. In
 * each test the fake is declared before the collector, so it is destroyed later and outlives the
 * sampling, even when an ASSERT leaves the test early.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "tfw/chart_collector.h"
#include "tfw/runtime_info.h"

namespace {

// Readings that name their source; each finished sample (the temperature is read last) is
// counted and can be waited for.
class FakeRuntimeInfo : public tfw::RuntimeInfo {
public:
    FakeRuntimeInfo(std::int32_t cpus, double base) : cpus_(cpus), base_(base) {}

    std::int32_t cpuCount() override { return cpus_; }
    // Zero here and for the maximum, so that a collector charting either instead of cpuFrequency
    // would fail the checks against 1000 + i.
    double cpuReading(std::int32_t) override { return 0; }
    double cpuMaxFrequency(std::int32_t) override { return 0; }
    double cpuFrequency(std::int32_t cpu) override { return base_ + cpu; }
    double gpuFrequency() override { return base_ + 500; }
    BatteryState batteryState() override { return Discharging; }
    double batteryLevel() override { return 55; }
    double temperature() override
    {
        // Runs on the timer thread while the test thread waits or reads the count.
        std::lock_guard<std::mutex> lock(mutex_);
        ++samples_;
        changed_.notify_all();
        return 40;
    }

    // False when fewer than n samples were taken within the time limit.
    bool waitForSamples(int n)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate also covers samples counted before the wait began, and wake-ups that come
        // too early for n.
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return samples_ >= n; });
    }
    int samples()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }

private:
    // Constant after construction, so the timer thread reads these two without the lock.
    const std::int32_t cpus_;
    const double base_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int samples_ = 0;
};

// The reference points into the group, so a temporary group serves only within the same full
// expression; at() throws when the chart is absent.
const tfw::Chart& chart(const tfw::ResultGroup& group, std::size_t i) { return group.charts().at(i); }

}  // namespace

TEST(ChartCollector, EightProcessorsGiveNineFrequencySeriesOfTheDomainsLength)
{
    FakeRuntimeInfo info(8, 1000);
    tfw::ChartCollector collector;
    collector.start(&info, 1);
    ASSERT_TRUE(info.waitForSamples(3));
    const tfw::ResultGroup group = collector.stop();
    // Read after the stop, when the count can no longer grow; before it, another sample could
    // still come in between.
    const int taken = info.samples();

    ASSERT_EQ(group.charts().size(), 3u);
    EXPECT_TRUE(group.results().empty());
    const tfw::Chart& frequency = chart(group, 0);
    EXPECT_EQ(frequency.chartId(), "frequency");
    EXPECT_EQ(frequency.sampleAxis(), "Freq. (MHz)");
    EXPECT_EQ(frequency.domainAxis(), "Time (ms)");
    EXPECT_EQ(frequency.domain().name(), "Time (ms)");
    // An ASSERT, because the indexing below would run out of bounds with fewer series.
    ASSERT_EQ(frequency.values().size(), 9u);
    const std::size_t n = frequency.domain().values().size();
    EXPECT_EQ(n, static_cast<std::size_t>(taken));  // no sample was cut off by the stop
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(frequency.values()[i].name(), "CPU" + std::to_string(i));
        ASSERT_EQ(frequency.values()[i].values().size(), n);
        EXPECT_EQ(frequency.values()[i].values().front(), 1000 + i);
    }
    EXPECT_EQ(frequency.values()[8].name(), "GPU");
    // The fake's GPU clock is base + 500, here 1000 + 500.
    EXPECT_EQ(frequency.values()[8].values(), std::vector<double>(n, 1500));
    const auto& times = frequency.domain().values();
    EXPECT_GE(times.front(), 0.0);
    for (std::size_t i = 1; i < n; ++i) EXPECT_GE(times[i], times[i - 1]);

    const tfw::Chart& temperature = chart(group, 1);
    EXPECT_EQ(temperature.chartId(), "temperature");
    EXPECT_EQ(temperature.sampleAxis(), "Temp. (\xC2\xB0" "C)");
    EXPECT_EQ(temperature.values().at(0).name(), "Temperature");
    EXPECT_EQ(temperature.values().at(0).values(), std::vector<double>(n, 40));
    EXPECT_EQ(temperature.domain().values(), times);
    const tfw::Chart& level = chart(group, 2);
    EXPECT_EQ(level.chartId(), "level");
    EXPECT_EQ(level.sampleAxis(), "Level (%)");
    EXPECT_EQ(level.values().at(0).name(), "Level");
    EXPECT_EQ(level.values().at(0).values(), std::vector<double>(n, 55));

    // Stopped: a second stop answers the same samples.
    EXPECT_EQ(collector.stop().toJsonString(), group.toJsonString());
}

TEST(ChartCollector, FirstSampleDoesNotWaitForAnInterval)
{
    FakeRuntimeInfo info(1, 0);
    tfw::ChartCollector collector;
    // An hour's interval against the 60 second limit of the wait: a first sample delayed by one
    // interval would fail the test.
    collector.start(&info, 3600 * 1000);
    EXPECT_TRUE(info.waitForSamples(1));
    // The fake counts a sample before the collector has appended it; the size is still 1 because
    // stop waits for the callback to finish.
    EXPECT_EQ(chart(collector.stop(), 0).domain().values().size(), 1u);
}

TEST(ChartCollector, SecondStartWhileRunningChangesNothing)
{
    FakeRuntimeInfo first(2, 1000), second(4, 2000);
    tfw::ChartCollector collector;
    collector.start(&first, 1);
    collector.start(&second, 1);
    ASSERT_TRUE(first.waitForSamples(2));
    const tfw::ResultGroup group = collector.stop();
    EXPECT_EQ(second.samples(), 0);
    // Two processors and the GPU; had the second start taken effect, there would be 5 series, and
    // series 1 would begin with 2001 instead of 1001.
    EXPECT_EQ(chart(group, 0).values().size(), 3u);
    EXPECT_EQ(chart(group, 0).values()[1].values().front(), 1001);

    // A start after a stop drops the earlier samples.
    collector.start(&second, 3600 * 1000);
    // The count of the second fake was still 0 above, so this waits for a sample of the new run.
    ASSERT_TRUE(second.waitForSamples(1));
    const tfw::ResultGroup again = collector.stop();
    // Four processors and the GPU. The single time below shows that the first run's samples, at
    // least two, are gone.
    EXPECT_EQ(chart(again, 0).values().size(), 5u);
    EXPECT_EQ(chart(again, 0).domain().values().size(), 1u);
}

TEST(ChartCollector, StopWithoutStartGivesEmptyUnnamedCharts)
{
    tfw::ChartCollector collector;
    const tfw::ResultGroup group = collector.stop();
    ASSERT_EQ(group.charts().size(), 3u);
    for (const tfw::Chart& c : group.charts()) {
        EXPECT_EQ(c.chartId(), "");
        EXPECT_TRUE(c.values().empty());
        EXPECT_TRUE(c.domain().values().empty());
    }
}

TEST(ChartCollector, NegativeIntervalIsRefusedAsAStandardException)
{
    FakeRuntimeInfo info(1, 0);
    tfw::ChartCollector collector;
    EXPECT_THROW(collector.start(&info, -1), std::exception);
    // The interval is refused before the timer is launched, so nothing was read.
    EXPECT_EQ(info.samples(), 0);
}
