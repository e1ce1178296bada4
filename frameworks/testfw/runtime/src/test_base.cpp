/*
 * Supplies the default behaviour of a test object: setters store, getters return what was stored,
 * and the remaining operations answer with fixed neutral values a derived class may override.
 * Pointers handed in are kept but never deleted here, so their owners must keep them alive while
 * the test uses them. Only the cancel flag is atomic; the other fields have no protection against
 * concurrent access.
 */
#include "tfw/test_base.h"

namespace tfw {

TestBase::TestBase() = default;
TestBase::~TestBase() = default;

const std::string& TestBase::config() const { return m_config; }
void TestBase::setConfig(const std::string& config) { m_config = config; }
bool TestBase::init() { return true; }
GraphicsContext* TestBase::graphicsContext() { return m_graphicsContext; }
void TestBase::setGraphicsContext(GraphicsContext* context) { m_graphicsContext = context; }
bool TestBase::queryFlag() { return false; }
std::string TestBase::infoText() { return std::string(); }
bool TestBase::terminate() { return true; }

void TestBase::cancel()
{
    // The flag is set before the hook runs, so an onCancel override already sees isCancelled()
    // return true. Nothing resets it.
    m_cancelled.store(true);
    onCancel();
}

bool TestBase::isCancelled() const { return m_cancelled.load(); }
void TestBase::setAuxFlag(bool flag) { m_auxFlag = flag; }
bool TestBase::auxFlag() const { return m_auxFlag; }
void TestBase::setName(const char* name) { m_name = name ? name : ""; }
const std::string& TestBase::name() const { return m_name; }
float TestBase::progress() { return 0.0f; }
void TestBase::setUserValue(std::uint64_t value) { m_userValue = value; }

void TestBase::setObject(std::int32_t key, VideoStream* stream)
{
    // Null is never stored, so a null from object() always means that the key has no entry, and
    // objectCount() counts real streams only.
    if (stream)
        m_objects[key] = stream;
    else
        m_objects.erase(key);
}

void TestBase::setDefaultObject(VideoStream* stream) { setObject(0, stream); }

VideoStream* TestBase::object(std::int32_t key) const
{
    auto it = m_objects.find(key);
    return it == m_objects.end() ? nullptr : it->second;
}

std::int32_t TestBase::objectCount() const { return static_cast<std::int32_t>(m_objects.size()); }
void TestBase::setRuntimeInfo(RuntimeInfo* info) { m_runtimeInfo = info; }
void TestBase::onCancel() {}

}  // namespace tfw
