// The OpenGL probe program: collects the desktop OpenGL section of the system information and
// writes it, with its log messages, as one record to standard output (sysinf/gl_probe.h).

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

#include "lx/log.h"
#include "sysinf/gl_info_collector.h"
#include "sysinf/gl_probe.h"

namespace {

// Keeps every message for the record; the program that reads the record logs them.
class RecordSink : public lx::log::Sink {
public:
    explicit RecordSink(sysinf::GlProbeRecord& record) : record_(record) {}
    void write(const lx::log::Message& message) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        record_.log.emplace_back(message.severity(), message.text());
    }

private:
    std::mutex mutex_;
    sysinf::GlProbeRecord& record_;
};

}  // namespace

int main()
{
    sysinf::GlProbeRecord record;
    RecordSink sink(record);
    lx::log::Logger logger;
    logger.addSink(&sink);
    lx::log::Logger::setTheGlobal(&logger);
    std::string failure;
    try {
        sysinf::collectDesktopGlInfo(record.gl, record.hasGl);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    lx::log::Logger::setTheGlobal(nullptr);
    if (!failure.empty()) {
        lx::log::logf(lx::log::kError, "OpenGL probe: %s", failure);  // to standard error
        return 1;
    }
    const std::string text = sysinf::glProbeText(record);
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}
