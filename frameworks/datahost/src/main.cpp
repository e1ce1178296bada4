// calcuvia-datahost: the data host as a program of its own, for CALCUVIA_SERVER=http://host:port/.

#include <signal.h>

#include <Poco/Exception.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "lx/log.h"
#include "lx/result.h"
#include "datahost/data_host.h"

namespace {

void usage()
{
    std::cerr << "usage: calcuvia-datahost --root DATA_FOLDER --state STATE_FOLDER [--bind ADDRESS] [--port N]\n"
                 "         [--minimum-version X.Y.Z] [--message TEXT --message-time STAMP]\n"
                 "         [--device-properties FILE.json] [--sync-path /path/manifest.json]...\n"
                 "Prints \"listening on <url>\" once it accepts requests; stops on SIGINT or SIGTERM.\n";
}

}  // namespace

int main(int argc, char** argv)
{
    datahost::DataHostOptions options;
    bool customSyncPaths = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--root") options.dataRoot = value;
        else if (arg == "--state") options.stateDir = value;
        else if (arg == "--bind") options.bindAddress = value;
        else if (arg == "--port") options.port = static_cast<unsigned short>(std::stoul(value));
        else if (arg == "--minimum-version") options.minimumVersion = value;
        else if (arg == "--message") options.message = value;
        else if (arg == "--message-time") options.messageTime = value;
        else if (arg == "--device-properties") {
            lx::Result result;
            if (!options.deviceProperties.fromFile(value, result) || !options.deviceProperties.isObject()) {
                std::cerr << "calcuvia-datahost: not a JSON object: " << value << "\n";
                return 2;
            }
        } else if (arg == "--sync-path") {
            if (!customSyncPaths) options.syncPaths.clear();
            customSyncPaths = true;
            options.syncPaths.push_back(value);
        } else {
            usage();
            return 2;
        }
    }
    if (options.dataRoot.empty() || options.stateDir.empty()) {
        usage();
        return 2;
    }

    lx::log::Logger logger;
    lx::LogSinkPrintf console;
    console.setMinSeverity(lx::log::kInfo);
    logger.addSink(&console);
    lx::log::Logger::setTheGlobal(&logger);

    // The server threads inherit the blocked signals; only sigwait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    int status = 0;
    try {
        datahost::DataHost host(options);
        host.start();
        std::printf("listening on %s\n", host.url().c_str());
        std::fflush(stdout);
        int received = 0;
        sigwait(&signals, &received);
        host.stop();
    } catch (const Poco::Exception& e) {
        std::cerr << "calcuvia-datahost: " << e.displayText() << "\n";
        status = 1;
    } catch (const std::exception& e) {
        std::cerr << "calcuvia-datahost: " << e.what() << "\n";
        status = 1;
    }
    lx::log::Logger::setTheGlobal(nullptr);
    return status;
}
