/*
 * Carries the OpenGL section from the probe process to this one as a JSON text. One list of
 * members, visitGlMembers, serves both directions: glProbeText visits it with a lambda that
 * writes, readGlProbeText with a StrictObject that reads and stops at the first fault.
 * GlProbeChild starts the program in its constructor, and take() then checks first how the process
 * ended and after that its text. Log messages and the section reach the program only when both
 * checks have passed.
 */
#include "sysinf/gl_probe.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <type_traits>

#include "lx/json.h"
#include "lx/log.h"
#include "os/child_process.h"

namespace sysinf {

namespace {

using lx::JsonValue;

// Every member of the record's "gl" object, once for writing and reading.
template <typename Gl, typename Visit>
void visitGlMembers(Gl& gl, Visit&& visit)
{
    // The writer passes a const GlInfo and the reader a mutable one, which is why the type is a
    // parameter. A new GlInfo member has to be added here: if left out, it would be lost without
    // an error, because writer and reader would still agree.
    visit("vendor", gl.vendor);
    visit("version", gl.version);
    visit("renderer", gl.renderer);
    visit("shadingLanguageVersion", gl.shadingLanguageVersion);
    visit("extensions", gl.extensions);
    visit("majorVersion", gl.majorVersion);
    visit("minorVersion", gl.minorVersion);
    visit("aliasedLineWidthRange", gl.aliasedLineWidthRange);
    visit("aliasedPointSizeRange", gl.aliasedPointSizeRange);
    visit("maxViewportDims", gl.maxViewportDims);
    visit("maxComputeWorkGroupCount", gl.maxComputeWorkGroupCount);
    visit("maxComputeWorkGroupSize", gl.maxComputeWorkGroupSize);
    visit("colorReadType", gl.colorReadType);
    visit("colorReadFormat", gl.colorReadFormat);
    visit("compressedTextureFormats", gl.compressedTextureFormats);
    visit("programBinaryFormats", gl.programBinaryFormats);
    visit("shaderBinaryFormats", gl.shaderBinaryFormats);
    visit("limits", gl.limits);
    visit("shaderCompiler", gl.shaderCompiler);
}

JsonValue toJson(const std::string& value) { return JsonValue(value); }
JsonValue toJson(bool value) { return JsonValue(value); }
JsonValue toJson(int value) { return JsonValue(value); }
JsonValue toJson(std::int64_t value) { return JsonValue(static_cast<long long>(value)); }

template <typename A, typename B>
JsonValue toJson(const std::pair<A, B>& pair)
{
    JsonValue array = JsonValue::array();
    array.push_back(toJson(pair.first));
    array.push_back(toJson(pair.second));
    return array;
}

// Takes part only for types with begin(), and calls toJson again for the elements, so limits
// becomes an array of two-element arrays. It has to stand after the other overloads: the elements
// are built-in or standard library types, for which argument-dependent lookup would not find an
// overload declared later.
template <typename Sequence>
auto toJson(const Sequence& values) -> decltype(values.begin(), JsonValue())
{
    JsonValue array = JsonValue::array();
    for (const auto& value : values) array.push_back(toJson(value));
    return array;
}

bool fromJson(const JsonValue& json, std::string& value)
{
    if (!json.isString()) return false;
    value = json.str();
    return true;
}

bool fromJson(const JsonValue& json, bool& value)
{
    if (!json.isBoolean()) return false;
    value = json.boolean();
    return true;
}

// Covers int and std::int64_t. A bool also counts as integral, but the plain overload above is
// preferred for it, so true and 1 are not interchangeable.
template <typename Integer>
auto fromJson(const JsonValue& json, Integer& value) -> std::enable_if_t<std::is_integral_v<Integer>, bool>
{
    using Limits = std::numeric_limits<Integer>;
    // Compared as unsigned before the cast, so a number too large for the target is refused and
    // not wrapped: 1099511627776 does not fit an int version number.
    if (json.type() == JsonValue::Type::Unsigned) {
        if (json.uinteger() > static_cast<std::uint64_t>(Limits::max())) return false;
        value = static_cast<Integer>(json.uinteger());
        return true;
    }
    // Fractions end here, as do texts and the remaining types: 0.5 is refused and not cut to 0.
    if (json.type() != JsonValue::Type::Integer) return false;
    const std::int64_t v = json.integer();
    if (v < Limits::min() || v > Limits::max()) return false;
    value = static_cast<Integer>(v);
    return true;
}

template <typename A, typename B>
bool fromJson(const JsonValue& json, std::pair<A, B>& pair)
{
    return json.isArray() && json.size() == 2 && fromJson(json[0], pair.first) && fromJson(json[1], pair.second);
}

template <typename T, std::size_t N>
bool fromJson(const JsonValue& json, std::array<T, N>& values)
{
    // The length must match exactly, so neither a missing nor a surplus element gets past; it also
    // bounds the indexing below.
    if (!json.isArray() || json.size() != N) return false;
    for (std::size_t i = 0; i < N; ++i)
        if (!fromJson(json[i], values[i])) return false;
    return true;
}

template <typename T>
bool fromJson(const JsonValue& json, std::vector<T>& values)
{
    if (!json.isArray()) return false;
    // Read into a vector of its own, so that a bad element leaves the target as it was. The pair
    // and array overloads may leave theirs half filled, which readGlProbeText makes up for with a
    // local record.
    std::vector<T> read(json.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        if (!fromJson(json[i], read[i])) return false;
    values = std::move(read);
    return true;
}

// Reads the named members of an object, which must have exactly those; the first fault in
// `error`.
class StrictObject {
public:
    // Keeps references to the object and the error text, so both must outlive it. For anything but
    // an object ok_ turns false at once, and the later calls return before they look up a key.
    StrictObject(const JsonValue& object, const char* name, std::string& error)
        : object_(object), name_(name), error_(error)
    {
        if (!object.isObject()) fail("is not an object");
    }

    template <typename T>
    void operator()(const char* key, T& value)
    {
        if (!ok_) return;
        ++read_;
        if (!object_.has(key)) return fail(std::string("lacks \"") + key + "\"");
        if (!fromJson(object_[key], value)) fail(std::string("has a wrong \"") + key + "\"");
    }

    // A member that reads itself: fill(json) false when it has set the error.
    template <typename Fill>
    void nested(const char* key, Fill&& fill)
    {
        if (!ok_) return;
        ++read_;
        if (!object_.has(key)) return fail(std::string("lacks \"") + key + "\"");
        // Sets ok_ directly and not through fail(), which would replace the more exact error that
        // fill has already written.
        ok_ = fill(object_[key]);
    }

    // True when every member was read and there were no others.
    bool complete()
    {
        // The keys asked for are distinct and each was found, so equal counts leave no room for an
        // unknown member.
        if (ok_ && read_ != object_.size()) fail("has members it should not have");
        return ok_;
    }

private:
    void fail(const std::string& what)
    {
        if (ok_) error_ = name_ + " " + what;
        ok_ = false;
    }

    const JsonValue& object_;
    std::string name_;
    std::string& error_;
    std::size_t read_ = 0;
    bool ok_ = true;
};

bool readGl(const JsonValue& json, GlInfo& gl, std::string& error)
{
    StrictObject members(json, "its \"gl\"", error);
    // The visitor is passed as an lvalue and bound by reference, so the count and the first fault
    // are still in it when complete() is asked.
    visitGlMembers(gl, members);
    return members.complete();
}

bool knownSeverity(int severity) { return severity >= lx::log::kTrace && severity <= lx::log::kFatal; }

}  // namespace

std::string glProbeBesideThisProgram()
{
    const std::string self = os::thisProgramPath();
    if (self.empty()) return {};  // no probe program: OpenGL is probed in this process
    return (std::filesystem::path(self).parent_path() / GL_PROBE_FILE_NAME).string();
}

std::string glProbeText(const GlProbeRecord& record)
{
    JsonValue gl = JsonValue::object();
    visitGlMembers(record.gl, [&gl](const char* key, const auto& value) { gl[key] = toJson(value); });
    JsonValue root = JsonValue::object();
    root["hasGl"] = record.hasGl;
    root["gl"] = std::move(gl);
    root["log"] = toJson(record.log);
    return root.toString(false);
}

bool readGlProbeText(const std::string& text, GlProbeRecord& record, std::string& error)
{
    JsonValue root;
    lx::Result parsed;
    if (!root.fromString(text, parsed)) {
        error = "the record is not JSON";
        return false;
    }
    // Filled in place of the caller's record, which is assigned only after the last check, the one
    // on severities.
    GlProbeRecord read;
    StrictObject top(root, "the record", error);
    top("hasGl", read.hasGl);
    // GlInfo has no fromJson overload; it needs a strict check of its own members, which share the
    // same error text.
    top.nested("gl", [&](const JsonValue& gl) { return readGl(gl, read.gl, error); });
    top("log", read.log);
    if (!top.complete()) return false;
    for (const auto& message : read.log) {
        if (!knownSeverity(message.first)) {
            error = "a log message has an unknown severity";
            return false;
        }
    }
    record = std::move(read);
    return true;
}

GlProbeChild::GlProbeChild(const std::string& program, std::chrono::milliseconds timeout)
    : child_({program}), timeout_(timeout)
{
}

void GlProbeChild::take(SystemInfo& info)
{
    // Cleared before anything can fail, so both early returns leave the failed state. The old
    // contents of info.gl stay untouched in that case.
    info.hasGl = false;
    const os::ChildOutput out = child_.finish(kGlProbeMaxBytes, timeout_);
    GlProbeRecord record;
    std::string error;
    // Comes before the text is read: even a complete record does not count when the probe ended
    // badly after writing it.
    if (!out.succeeded()) {
        lx::log::logf(lx::log::kWarning, "The OpenGL probe %s", out.describe());
        return;
    }
    if (!readGlProbeText(out.output, record, error)) {
        lx::log::logf(lx::log::kWarning, "The OpenGL probe's answer is unusable: %s", error);
        return;
    }
    // The severities were checked by readGlProbeText, so Logger::log gets only values within its
    // range.
    for (const auto& message : record.log) lx::log::Logger::log(message.first, message.second);
    info.gl = std::move(record.gl);
    info.hasGl = record.hasGl;
}

}  // namespace sysinf
