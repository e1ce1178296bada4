#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cursors/cursor.h"

namespace tfw {
class Descriptor;
class Graphics;
}  // namespace tfw

namespace bsvc {

class BenchmarkException;
class Dictionary;
struct TestItem;

// What the background tasks report to the service. Called on the worker thread (progress on
// the sync progress timer's thread); the service only queues work for the GUI thread. The
// declaration order is the slot order of the interface.
class BackgroundTaskCallback : public CursorUpdateCallback {
public:
    virtual void error(const BenchmarkException& exception) = 0;
    // Start-up is done; bytes to download before use, 0 when none.
    virtual void initialized(std::int64_t bytes) = 0;
    virtual void synchronized() = 0;
    virtual void statusMessage(const std::string& key) = 0;
    virtual void progress(float fraction, std::int64_t totalBytes, std::int64_t doneBytes) = 0;
    virtual void loggedIn(const std::string& userName) = 0;
    virtual void loggedOut() = 0;
    virtual void signedUp() = 0;
    virtual void serverMessage(const std::string& text) = 0;
    virtual void testsFinished() = 0;
    // The service is ready again after a run or a refused run.
    virtual void finishSession() = 0;
    virtual void testStarting(const TestItem& item, const tfw::Graphics& graphics,
                              const tfw::Descriptor& descriptor) = 0;
    virtual void testLoaded() = 0;
    virtual void dictionaryLoaded(std::shared_ptr<Dictionary> dictionary) = 0;
};

}  // namespace bsvc
