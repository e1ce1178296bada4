/*
 * Converts benchmark results between JSON and records, from a group down to its results and their
 * compute, graphics and descriptor parts. Reading goes top down: ResultGroup sizes its list and
 * lets every Result read its own object, which passes nested objects on. Required members throw
 * through RequiredFields or reading::fail, while optional scalars of a result fall back to -1,
 * false or empty text. Writing mirrors this and leaves out compute and graphics parts that count
 * as empty. A throw ends the read at once, so fields stored before it keep their new values.
 */
#include "tfw/result.h"

#include <algorithm>

#include "reading.h"

namespace tfw {

using reading::intOr;
using reading::RequiredFields;

namespace {

// Used in both directions: statusToString indexes it by Status, and Result::fromJsonValue searches
// it for the position. The order must match the enum, with FAILED as the index of the last entry,
// because both use FAILED as their bound.
const char* const kStatusNames[] = {"OK", "INCOMPATIBLE", "CANCELLED", "FAILED"};

lx::JsonValue stringArray(const std::vector<std::string>& items)
{
    lx::JsonValue out = lx::JsonValue::array();
    for (const std::string& s : items) out.push_back(s);
    return out;
}

lx::JsonValue intArray(const std::vector<std::int32_t>& items)
{
    lx::JsonValue out = lx::JsonValue::array();
    for (std::int32_t v : items) out.push_back(v);
    return out;
}

}  // namespace

// ---- ComputeResult

bool ComputeResult::isEmpty() const
{
    // Ids, vendor and type have no say here: a record with platform id 2 but iteration count -1
    // and no device name or driver is empty and is written as null.
    return iterationCount_ == -1 && deviceName_.empty() && deviceDriver_.empty();
}

void ComputeResult::fromJsonValue(const lx::JsonValue& value)
{
    if (value.isNull()) return;
    if (!value.isObject()) reading::fail("Type of required field  is incorrect: 'results[].compute_result'");
    const RequiredFields required(value, "results[].compute_result.", reading::kDocumentWording);
    configId_ = required.integer("configId");
    platformId_ = required.integer("platformId");
    deviceId_ = required.integer("deviceId");
    iterationCount_ = required.integer("iteration_count");
    deviceVendor_ = required.string("device_vendor");
    deviceName_ = required.string("device_name");
    deviceType_ = required.string("device_type");
    deviceDriver_ = required.string("device_driver");
}

lx::JsonValue ComputeResult::toJsonValue() const
{
    if (isEmpty()) return lx::JsonValue();
    lx::JsonValue out;
    out["configId"] = configId_;
    out["platformId"] = platformId_;
    out["deviceId"] = deviceId_;
    out["iteration_count"] = iterationCount_;
    out["device_vendor"] = deviceVendor_;
    out["device_name"] = deviceName_;
    out["device_type"] = deviceType_;
    out["device_driver"] = deviceDriver_;
    return out;
}

// ---- GfxResult

bool GfxResult::isEmpty() const
{
    // -1 and empty text are also what fromJsonValue stores for absent members, so reading an
    // object without members into a new, empty record leaves it empty.
    return fps_ == -1.0 && frameCount_ == -1 && surfaceWidth_ == -1 && surfaceHeight_ == -1 &&
           eglConfigId_ == -1 && vendor_.empty() && renderer_.empty() && graphicsVersion_.empty() &&
           extraData_.empty();
}

void GfxResult::fromJsonValue(const lx::JsonValue& value)
{
    if (value.isNull()) return;
    fps_ = value["fps"].numberD(-1.0);
    frameCount_ = intOr(value, "frame_count", -1);
    eglConfigId_ = intOr(value, "egl_config_id", -1);
    vendor_ = value["vendor"].stringD("");
    renderer_ = value["renderer"].stringD("");
    graphicsVersion_ = value["graphics_version"].stringD("");
    surfaceWidth_ = intOr(value, "surface_width", -1);
    surfaceHeight_ = intOr(value, "surface_height", -1);
    isVsyncLimited_ = value["is_vsync_limited"].booleanD(false);

    // The lists are appended to.
    const lx::JsonValue& extra = value["extra_data"];
    if (extra.isArray()) {
        for (std::size_t i = 0; i < extra.size(); ++i) extraData_.push_back(extra[i].stringD(""));
    }
    const lx::JsonValue& frametimes = value["frametimes"];
    if (frametimes.isArray()) {
        // A mistyped entry becomes 0 instead of being skipped, so positions hold: [16, "x", 17.9]
        // is stored as 16, 0, 17.
        for (std::size_t i = 0; i < frametimes.size(); ++i)
            frametimes_.push_back(reading::toInt32(frametimes[i].numberD(0)));
    }
    const lx::JsonValue& cpufreqs = value["cpufreqs"];
    if (cpufreqs.isArray()) {
        for (std::size_t i = 0; i < cpufreqs.size(); ++i) {
            const lx::JsonValue& row = cpufreqs[i];
            // The row is added before its values are read, so an empty row still takes its place
            // and later rows keep their index.
            cpufreqs_.emplace_back();
            for (std::size_t j = 0; j < row.size(); ++j) cpufreqs_.back().push_back(reading::toInt32(row[j].numberD(0)));
        }
    }
}

lx::JsonValue GfxResult::toJsonValue() const
{
    if (isEmpty()) return lx::JsonValue();
    lx::JsonValue out;
    out["fps"] = fps_;
    out["frame_count"] = frameCount_;
    out["egl_config_id"] = eglConfigId_;
    out["vendor"] = vendor_;
    out["renderer"] = renderer_;
    out["graphics_version"] = graphicsVersion_;
    out["surface_width"] = surfaceWidth_;
    out["surface_height"] = surfaceHeight_;
    out["is_vsync_limited"] = isVsyncLimited_;
    if (!extraData_.empty()) out["extra_data"] = stringArray(extraData_);
    if (!frametimes_.empty()) out["frametimes"] = intArray(frametimes_);
    if (!cpufreqs_.empty()) {
        lx::JsonValue& rows = out["cpufreqs"];
        rows = lx::JsonValue::array();
        for (const std::vector<std::int32_t>& row : cpufreqs_) rows.push_back(intArray(row));
    }
    return out;
}

// ---- Result

std::string Result::statusToString(Status status)
{
    if (status < OK || status > FAILED) return "";
    return kStatusNames[status];
}

std::string Result::statusString() const { return statusToString(status_); }

void Result::fromJsonValue(const lx::JsonValue& value)
{
    const RequiredFields required(value, "results[].", reading::kDocumentWording);
    version_ = required.integer("version");
    // Version 1 and lower do not need this member and leave benchmarkVersion_ as it is; from 2 on
    // it is required.
    if (version_ > 1) benchmarkVersion_ = required.string("benchmark_version");
    testId_ = required.string("test_id");
    resultId_ = required.string("result_id");

    const std::string& status = required.string("status");
    // Linear search by exact text. The bound is tested before the table is indexed: "CANCELLED"
    // stops at 2, while an unknown text runs past FAILED to 4 and throws before status_ is
    // changed.
    std::int32_t code = 0;
    while (code <= FAILED && status != kStatusNames[code]) ++code;
    if (code > FAILED) required.failValue("status");
    status_ = static_cast<Status>(code);

    errorString_ = required.string("error_string");
    score_ = value["score"].numberD(-1.0);
    loadTime_ = intOr(value, "load_time", -1);
    elapsedTime_ = intOr(value, "elapsed_time", -1);
    measuredTime_ = intOr(value, "measured_time", -1);
    unit_ = value["unit"].stringD("");

    const lx::JsonValue& compute = value["compute_result"];
    if (!compute.isNull()) computeResult_.fromJsonValue(compute);
    const lx::JsonValue& gfx = value["gfx_result"];
    if (!gfx.isNull()) gfxResult_.fromJsonValue(gfx);
    const lx::JsonValue& desc = value["desc"];
    if (!desc.isNull()) descriptor_.fromJsonValue(desc);
}

lx::JsonValue Result::toJsonValue() const
{
    lx::JsonValue out;
    out["version"] = version_;
    out["benchmark_version"] = benchmarkVersion_;
    out["test_id"] = testId_;
    out["result_id"] = resultId_;
    out["status"] = statusString();
    out["error_string"] = errorString_;
    out["score"] = score_;
    out["unit"] = unit_;
    out["load_time"] = loadTime_;
    out["elapsed_time"] = elapsedTime_;
    out["measured_time"] = measuredTime_;
    if (!computeResult_.isEmpty()) out["compute_result"] = computeResult_.toJsonValue();
    if (!gfxResult_.isEmpty()) out["gfx_result"] = gfxResult_.toJsonValue();
    out["desc"] = descriptor_.toJsonValue();
    return out;
}

// ---- ResultGroup

void ResultGroup::fromJsonValue(const lx::JsonValue& value)
{
    // Cleared first so that the resize below builds new Result objects. Elements kept from an
    // earlier read would hold on to old optional parts, and their graphics lists would grow by
    // appending. The old results are gone even when the read then fails.
    results_.clear();
    if (value.isNull()) reading::fail("Object is null: json for object 'TestResult'");
    const lx::JsonValue& results = value["results"];
    if (!results.isArray()) reading::fail("Type of required field  is incorrect: 'results'");

    const lx::JsonValue& flags = value["flags"];
    if (flags.isArray()) {
        // Entries that are not strings become empty text and keep their place; a member that is
        // not an array leaves flags_ alone.
        flags_.resize(flags.size());
        for (std::size_t i = 0; i < flags_.size(); ++i) flags_[i] = flags[i].stringD("");
    }

    results_.resize(results.size());
    for (std::size_t i = 0; i < results_.size(); ++i) results_[i].fromJsonValue(results[i]);

    const lx::JsonValue& charts = value["charts"];
    if (!charts.isNull()) {
        if (!charts.isArray()) reading::fail("results[].charts is not an array");
        charts_.resize(charts.size());
        for (std::size_t i = 0; i < charts_.size(); ++i) charts_[i].fromJsonValue(charts[i]);
    }

    const lx::JsonValue& configuration = value["configuration"];
    if (!configuration.isNull()) {
        if (!configuration.isString())
            reading::fail("Type of required field  is incorrect: 'results[].configuration'");
        configuration_ = configuration.str();
    }

    // Has to come after the results are read, since the first result supplies the id when the
    // group has no text for it.
    const lx::JsonValue& testId = value["test_id"];
    // Bounds-checked: without results this throws std::out_of_range.
    testId_ = testId.isString() ? testId.str() : results_.at(0).testId();
}

lx::JsonValue ResultGroup::toJsonValue() const
{
    lx::JsonValue out;
    out["configuration"] = configuration_;
    lx::JsonValue& results = out["results"];
    // Made an array before the loop so that a group without results still writes one;
    // fromJsonValue rejects anything else.
    results = lx::JsonValue::array();
    for (const Result& r : results_) results.push_back(r.toJsonValue());
    // The group's own id wins, then that of the first result; with neither, the key is left out.
    if (!testId_.empty()) {
        out["test_id"] = testId_;
    } else if (!results_.empty()) {
        out["test_id"] = results_.front().testId();
    }
    if (!charts_.empty()) {
        lx::JsonValue& charts = out["charts"];
        for (const Chart& c : charts_) charts.push_back(c.toJsonValue());
    }
    if (!flags_.empty()) out["flags"] = stringArray(flags_);
    return out;
}

// Adds what is missing, matched by result id and chart id; an entry already here wins over its
// namesake. The list being searched grows during the loop, so repeats within other are dropped
// too: A merged with B, B, A gives A, B. Merging a group with itself adds nothing, so the list
// being walked does not change.
void ResultGroup::merge(const ResultGroup& other)
{
    for (const Result& r : other.results_) {
        const bool known = std::any_of(results_.begin(), results_.end(),
                                       [&](const Result& mine) { return mine.resultId() == r.resultId(); });
        if (!known) results_.push_back(r);
    }
    for (const Chart& c : other.charts_) {
        const bool known = std::any_of(charts_.begin(), charts_.end(),
                                       [&](const Chart& mine) { return mine.chartId() == c.chartId(); });
        if (!known) charts_.push_back(c);
    }
}

}  // namespace tfw
