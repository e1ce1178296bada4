/*
 * Carries what a test run produced, as value records that convert to and from JSON. A Result owns
 * its graphics part, its compute part and a copy of the descriptor it ran with; a ResultGroup
 * gathers results, charts and flags under one test id. Data enters through setters, mutable
 * references or fromJsonValue. Each setter changes its own field alone, so callers keep related
 * fields in step. Groups are joined by merge, which compares ids and not contents.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tfw/chart.h"
#include "tfw/descriptor.h"
#include "tfw/serializable.h"

namespace tfw {

// Compute device and iteration count of a result; written as null when empty.
class ComputeResult : public Serializable {
public:
    std::int32_t configId() const { return configId_; }
    std::int32_t platformId() const { return platformId_; }
    std::int32_t deviceId() const { return deviceId_; }
    std::int32_t iterationCount() const { return iterationCount_; }
    const std::string& deviceVendor() const { return deviceVendor_; }
    const std::string& deviceName() const { return deviceName_; }
    const std::string& deviceType() const { return deviceType_; }
    const std::string& deviceDriver() const { return deviceDriver_; }

    void setConfigId(std::int32_t v) { configId_ = v; }
    void setPlatformId(std::int32_t v) { platformId_ = v; }
    void setDeviceId(std::int32_t v) { deviceId_ = v; }
    void setIterationCount(std::int32_t v) { iterationCount_ = v; }
    void setDeviceVendor(const std::string& v) { deviceVendor_ = v; }
    void setDeviceName(const std::string& v) { deviceName_ = v; }
    void setDeviceType(const std::string& v) { deviceType_ = v; }
    void setDeviceDriver(const std::string& v) { deviceDriver_ = v; }

    // No iterations, no device name and no driver; the other fields do not count.
    bool isEmpty() const;

    void fromJsonValue(const lx::JsonValue& value) override;
    // Since isEmpty looks at three things only, a record holding just a config id of 4 counts as
    // empty and becomes null, and the 4 is not written. An iteration count, device name or driver
    // has to be set for the rest to appear.
    lx::JsonValue toJsonValue() const override;

private:
    std::int32_t configId_ = -1;
    std::int32_t platformId_ = -1;
    std::int32_t deviceId_ = -1;
    std::int32_t iterationCount_ = -1;
    std::string deviceVendor_;
    std::string deviceName_;
    std::string deviceType_;
    std::string deviceDriver_;
};

// Graphics part of a result; written as null when empty.
class GfxResult : public Serializable {
public:
    double fps() const { return fps_; }
    std::int32_t frameCount() const { return frameCount_; }
    std::int32_t eglConfigId() const { return eglConfigId_; }
    // The three texts are returned as copies, so a caller may keep them after this record has
    // changed or gone.
    std::string vendor() const { return vendor_; }
    std::string renderer() const { return renderer_; }
    std::string graphicsVersion() const { return graphicsVersion_; }
    std::int32_t surfaceWidth() const { return surfaceWidth_; }
    std::int32_t surfaceHeight() const { return surfaceHeight_; }
    bool isVsyncLimited() const { return isVsyncLimited_; }

    void setFps(double v) { fps_ = v; }
    // Does not resize the frame times or the frequency rows: nothing ties this number to the
    // length of those lists, so whoever fills them sets it too.
    void setFrameCount(std::int32_t v) { frameCount_ = v; }
    void setEglConfigId(std::int32_t v) { eglConfigId_ = v; }
    void setVendor(const std::string& v) { vendor_ = v; }
    void setRenderer(const std::string& v) { renderer_ = v; }
    void setGraphicsVersion(const std::string& v) { graphicsVersion_ = v; }
    void setSurfaceWidth(std::int32_t v) { surfaceWidth_ = v; }
    void setSurfaceHeight(std::int32_t v) { surfaceHeight_ = v; }
    void setVsyncLimited(bool v) { isVsyncLimited_ = v; }

    // Tests fill the list in place through this reference. Pointers and references to single
    // entries end when the vector has to grow.
    std::vector<std::int32_t>& frametimes() { return frametimes_; }
    const std::vector<std::int32_t>& frametimes() const { return frametimes_; }
    std::vector<std::string>& extraData() { return extraData_; }
    const std::vector<std::string>& extraData() const { return extraData_; }
    // One row of processor frequencies per frame.
    std::vector<std::vector<std::int32_t>>& cpufreqs() { return cpufreqs_; }
    const std::vector<std::vector<std::int32_t>>& cpufreqs() const { return cpufreqs_; }

    // Frame times, processor frequencies and the vsync flag do not count.
    bool isEmpty() const;

    // Appends to extra_data, frametimes and cpufreqs.
    void fromJsonValue(const lx::JsonValue& value) override;
    // A record with nothing but frame times, frequencies or the vsync flag is empty and becomes
    // null, so set a field that counts, such as the frame rate, along with them.
    lx::JsonValue toJsonValue() const override;

private:
    // Negative until set, which keeps a measured rate of 0.0 apart from no measurement.
    double fps_ = -1.0;
    std::int32_t frameCount_ = -1;
    std::int32_t eglConfigId_ = -1;
    std::vector<std::int32_t> frametimes_;
    std::string vendor_;
    std::string renderer_;
    std::string graphicsVersion_;
    std::int32_t surfaceWidth_ = -1;
    std::int32_t surfaceHeight_ = -1;
    std::vector<std::string> extraData_;
    std::vector<std::vector<std::int32_t>> cpufreqs_;
    bool isVsyncLimited_ = false;
};

// One outcome of a test: status, score, timings, parts and the descriptor it ran with.
class Result : public Serializable {
public:
    // The fixed underlying type lets a Status hold any 32-bit number, so statusToString needs an
    // answer for values outside these four.
    enum Status : std::int32_t { OK = 0, INCOMPATIBLE = 1, CANCELLED = 2, FAILED = 3 };

    std::int32_t version() const { return version_; }
    const std::string& benchmarkVersion() const { return benchmarkVersion_; }
    const std::string& testId() const { return testId_; }
    const std::string& resultId() const { return resultId_; }
    Status status() const { return status_; }
    const std::string& errorString() const { return errorString_; }
    double score() const { return score_; }
    const std::string& unit() const { return unit_; }
    std::int32_t loadTime() const { return loadTime_; }
    std::int32_t elapsedTime() const { return elapsedTime_; }
    std::int32_t measuredTime() const { return measuredTime_; }

    void setVersion(std::int32_t v) { version_ = v; }
    void setBenchmarkVersion(const std::string& v) { benchmarkVersion_ = v; }
    // Changes this result alone: the test ids in its descriptor and in the group that holds it
    // stay as they were.
    void setTestId(const std::string& v) { testId_ = v; }
    void setResultId(const std::string& v) { resultId_ = v; }
    // Status, score and error text are independent, so a change to OK does not clear an error
    // string set earlier.
    void setStatus(Status v) { status_ = v; }
    void setErrorString(const std::string& v) { errorString_ = v; }
    void setScore(double v) { score_ = v; }
    void setUnit(const std::string& v) { unit_ = v; }
    void setLoadTime(std::int32_t v) { loadTime_ = v; }
    void setElapsedTime(std::int32_t v) { elapsedTime_ = v; }
    void setMeasuredTime(std::int32_t v) { measuredTime_ = v; }

    // The parts are filled in place through these references, which last no longer than the
    // Result; adding to a vector of results may move it and end them.
    GfxResult& gfxResult() { return gfxResult_; }
    const GfxResult& gfxResult() const { return gfxResult_; }
    ComputeResult& computeResult() { return computeResult_; }
    const ComputeResult& computeResult() const { return computeResult_; }
    // Held by value: later changes to the descriptor that a test was started from do not show
    // here.
    Descriptor& descriptor() { return descriptor_; }
    const Descriptor& descriptor() const { return descriptor_; }

    // "OK", "INCOMPATIBLE", "CANCELLED", "FAILED"; empty for any other value.
    std::string statusString() const;
    static std::string statusToString(Status status);

    void fromJsonValue(const lx::JsonValue& value) override;
    lx::JsonValue toJsonValue() const override;

private:
    // Separate from the version in the held descriptor, which starts at 1; setting one leaves the
    // other alone.
    std::int32_t version_ = 3;
    std::string benchmarkVersion_ = "1.0.0";
    std::string testId_;
    std::string resultId_;
    // A result counts as failed until told otherwise, so a test that returns early without
    // reporting is not taken for a success. Success has to be stated with setStatus(OK).
    Status status_ = FAILED;
    std::string errorString_;
    double score_ = -1.0;
    std::string unit_;
    std::int32_t loadTime_ = -1;
    std::int32_t elapsedTime_ = -1;
    std::int32_t measuredTime_ = -1;
    GfxResult gfxResult_;
    ComputeResult computeResult_;
    Descriptor descriptor_;
};

// What a test hands back: its results, charts and flags.
class ResultGroup : public Serializable {
public:
    // Row id in the results database; only set on groups loaded from it.
    std::optional<std::int64_t> rowId() const { return rowId_; }
    // No setter takes the id away again, and copying a group copies it, so the copy names the same
    // database row.
    void setRowId(std::int64_t rowId) { rowId_ = rowId; }

    const std::string& configuration() const { return configuration_; }
    void setConfiguration(const std::string& v) { configuration_ = v; }
    const std::string& testId() const { return testId_; }
    // Does not touch the results already held; each keeps its own test id.
    void setTestId(const std::string& v) { testId_ = v; }

    std::vector<Result>& results() { return results_; }
    const std::vector<Result>& results() const { return results_; }
    std::vector<Chart>& charts() { return charts_; }
    const std::vector<Chart>& charts() const { return charts_; }
    std::vector<std::string>& flags() { return flags_; }
    const std::vector<std::string>& flags() const { return flags_; }

    // Appends without comparing ids: adding a result with id "a" twice leaves two entries, where
    // merge would pass over an "a" that is already here. The group's test id is not taken from the
    // result either; that happens only while reading JSON.
    void addResult(const Result& result) { results_.push_back(result); }
    // Like addResult, takes a chart even when its chart id is already present.
    void addChart(const Chart& chart) { charts_.push_back(chart); }
    // Appends the other group's results and charts whose result id / chart id is not here yet.
    void merge(const ResultGroup& other);

    // Without a string "test_id" the group takes the first result's test id; with no
    // result either, reading throws std::out_of_range.
    void fromJsonValue(const lx::JsonValue& value) override;
    lx::JsonValue toJsonValue() const override;

private:
    // Optional instead of a reserved number, so every 64-bit value, 0 included, can be a real row
    // id.
    std::optional<std::int64_t> rowId_;
    std::string configuration_;
    std::vector<Result> results_;
    std::vector<Chart> charts_;
    std::vector<std::string> flags_;
    std::string testId_;
};

}  // namespace tfw
