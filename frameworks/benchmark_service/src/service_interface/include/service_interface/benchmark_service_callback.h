#pragma once

#include <cstdint>

namespace tfw {
class Descriptor;
class Graphics;
}  // namespace tfw

namespace bsvc {

// The service's calls into the GUI, implemented by the main window. All of them arrive on the
// GUI thread while the service drains its callback queue, except requestProcessEvents (any
// thread). The declaration order is the slot order of the interface.
class BenchmarkServiceCallback {
public:
    virtual ~BenchmarkServiceCallback() = default;

    virtual void languageChanged() = 0;
    // key names the dictionary texts key + "Title" and key + "Body"; message fills the body.
    virtual void showError(const char* key, const char* message, bool fatal) = 0;
    virtual void showServerMessage(const char* text) = 0;
    virtual void showStatus(const char* key) = 0;
    // Data to download (bytes, above 0); answered with acceptSynchronization or stop.
    virtual void askSync(std::int64_t bytes) = 0;
    virtual void setProgress(double fraction, std::int64_t totalBytes, std::int64_t doneBytes) = 0;
    virtual void finishInitialization() = 0;
    virtual void loggedIn(const char* userName) = 0;
    virtual void loggedOut() = 0;
    virtual void signedUp() = 0;
    // Both records are valid during the call only.
    virtual void testStarting(const char* testId, const char* loadingImagePath,
                              const tfw::Graphics* graphics, const tfw::Descriptor* descriptor) = 0;
    virtual void testLoaded() = 0;
    virtual void testsFinished() = 0;
    // Must not block: arranges for BenchmarkService::processEvents on the GUI thread soon.
    virtual void requestProcessEvents() = 0;
};

}  // namespace bsvc
