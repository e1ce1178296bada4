/*
 * Turns nested records into flat keys such as "display/0/res/x". The writer keeps a stack of path
 * segments and a pointer to the target map; a value is stored by pushing its key, joining the
 * stack with slashes and popping again. Segments are translated as they are pushed, so section
 * names and value keys follow the same renaming rules. A push needs exactly one pop, and
 * enterSection returns how many its caller owes to leaveSection.
 */
#include "sysinf/property_writer.h"

#include <cstring>

namespace sysinf {

namespace {

// A fixed list instead of std::isspace, which depends on the locale and is undefined for negative
// char values such as UTF-8 bytes.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Changes A to Z alone, independent of the locale; other bytes, including those of UTF-8
// sequences, pass through.
std::string lowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool startsWith(const std::string& text, const char* prefix)
{
    // compare() cuts the range at the end of the text, so a text shorter than the prefix is a
    // mismatch and not an error.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Matches whole segments, case included, and returns null when there is no entry. A replacement
// may contain a slash: it adds two levels to the key but remains one stack entry, removed by one
// pop.
const char* renamedSegment(const std::string& segment)
{
    static const char* const names[][2] = {
        {"CL_DRIVER_VERSION", "driver_version"},
        {"widthPixels", "res/x"},
        {"heightPixels", "res/y"},
        {"xDpi", "dpi/x"},
        {"yDpi", "dpi/y"},
        {"pictureWidthPixels", "pic/x"},
        {"pictureHeightPixels", "pic/y"},
        {"pictureResolutionMP", "pic/mp"},
        {"videoWidthPixels", "vid/x"},
        {"videoHeightPixels", "vid/y"},
        {"videoResolutionMP", "vid/mp"},
        {"isRemovable", "is/removable"},
        {"isConnected", "is/connected"},
        {"isCharging", "is/charging"},
        {"hasAutofocus", "has/autofocus"},
        {"hasFaceDetection", "has/face_detection"},
        {"hasFlash", "has/flash"},
        {"hasHdr", "has/hdr"},
        {"hasTouchFocus", "has/touch_focus"},
    };
    for (const auto& name : names) {
        if (segment == name[0]) return name[1];
    }
    return nullptr;
}

bool isOneOf(const std::string& key, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (key == name) return true;
    }
    return false;
}

// Goes through Property so that an element gets the same text as a single value would: {8, 16, 32}
// becomes "8 16 32". An empty list gives empty text, and elements that contain spaces cannot be
// split apart again.
template <typename T>
std::string joined(const std::vector<T>& values)
{
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ' ';
        Property element;
        element.set(values[i]);
        text += element.text;
    }
    return text;
}

}  // namespace

// The prefix rules come first: "CL_DEVICE_MAX_WORK_ITEM_SIZES" becomes "max_work_item_sizes".
// CL_DRIVER_VERSION has neither prefix and is therefore in the rename table; segments without a
// rule stay as they are.
std::string translatedSegment(const std::string& segment)
{
    static const char platformPrefix[] = "CL_PLATFORM_";
    static const char devicePrefix[] = "CL_DEVICE_";
    // sizeof counts the terminating zero, hence the - 1: the 12 characters of "CL_PLATFORM_" are
    // cut off.
    if (startsWith(segment, platformPrefix)) return lowerAscii(segment.substr(sizeof platformPrefix - 1));
    if (startsWith(segment, devicePrefix)) return lowerAscii(segment.substr(sizeof devicePrefix - 1));
    if (const char* renamed = renamedSegment(segment)) return renamed;
    return segment;
}

// Inner whitespace is kept. For text made of whitespace alone, last stops at first and the result
// is empty.
std::string trimWhitespace(std::string text)
{
    std::size_t first = 0;
    while (first < text.size() && isSpace(text[first])) ++first;
    std::size_t last = text.size();
    while (last > first && isSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

void PropertyWriter::push(const std::string& segment) { path_.push_back(translatedSegment(segment)); }

// Requires a non-empty path, that is, an earlier push that has not been popped yet.
void PropertyWriter::pop() { path_.pop_back(); }

// Slashes go between segments, never at the start or end; an empty stack gives an empty key.
std::string PropertyWriter::path() const
{
    std::string key;
    for (std::size_t i = 0; i < path_.size(); ++i) {
        if (i > 0) key += '/';
        key += path_[i];
    }
    return key;
}

// The key joins the stack just for this one value, so it is translated like a section name and the
// path is the same before and after the call.
template <typename T>
void PropertyWriter::store(const std::string& key, const T& value)
{
    push(key);
    target_->set(path(), value);
    pop();
}

void PropertyWriter::write(const std::string& key, bool value) { store(key, value); }
void PropertyWriter::write(const std::string& key, int value) { store(key, value); }
void PropertyWriter::write(const std::string& key, unsigned int value) { store(key, value); }
void PropertyWriter::write(const std::string& key, long value) { store(key, value); }
void PropertyWriter::write(const std::string& key, unsigned long value) { store(key, value); }
void PropertyWriter::write(const std::string& key, long long value) { store(key, value); }
void PropertyWriter::write(const std::string& key, unsigned long long value) { store(key, value); }
void PropertyWriter::write(const std::string& key, float value) { store(key, static_cast<double>(value)); }
void PropertyWriter::write(const std::string& key, double value) { store(key, value); }
// Text is trimmed before it is stored, so padding in names reported by drivers does not reach the
// map.
void PropertyWriter::write(const std::string& key, const std::string& value) { store(key, trimWhitespace(value)); }
void PropertyWriter::write(const std::string& key, const char* value) { write(key, std::string(value ? value : "")); }

void PropertyWriter::write(const std::string& key, const std::vector<int>& values) { store(key, joined(values)); }

void PropertyWriter::write(const std::string& key, const std::vector<std::uint64_t>& values)
{
    store(key, joined(values));
}

void PropertyWriter::write(const std::string& key, const std::vector<std::string>& values)
{
    // Trimming must happen before joining: {"a ", " b"} gives "a b", whereas joining first would
    // leave the extra spaces inside the text, where trimming no longer reaches.
    std::vector<std::string> trimmed;
    trimmed.reserve(values.size());
    for (const std::string& value : values) trimmed.push_back(trimWhitespace(value));
    store(key, joined(trimmed));
}

// Returns the number of pushed segments: 3 for "gl" (api, gl, features), 2 for "cl" (api, cl) and
// 1 for "cpu". Passing another number to leaveSection would shift the path of everything written
// afterwards.
int PropertyWriter::enterSection(const std::string& key)
{
    int levels = 0;
    if (isOneOf(key, {"gl", "gles", "egl", "cl", "cuda", "metal", "vulkan", "directx"})) {
        push("api");
        ++levels;
    }
    push(key);
    ++levels;
    if (isOneOf(key, {"gl", "gles", "egl"})) {
        push("features");
        ++levels;
    }
    return levels;
}

void PropertyWriter::leaveSection(int levels)
{
    while (levels-- > 0) pop();
}

void PropertyWriter::writeSection(const std::string& key, const std::map<std::string, bool>& features)
{
    int levels = enterSection(key);
    for (const auto& feature : features) write(feature.first, feature.second);
    leaveSection(levels);
}

// Sensors are numbered in the alphabetical order of the map, giving "sensor/0/name",
// "sensor/0/type" and so on for the key "sensor". The number is a position and not an identity: a
// new sensor can shift those after it. The count is written even when it is 0.
void PropertyWriter::writeSensors(const std::string& key, const std::map<std::string, std::string>& sensors)
{
    push(key);
    int counter = 0;
    for (const auto& sensor : sensors) {
        push(std::to_string(counter));
        write("name", sensor.first);
        write("type", sensor.second);
        pop();
        ++counter;
    }
    write("count", counter);
    pop();
}

}  // namespace sysinf
