// calcuvia-datahost: the data host as a program of its own, for CALCUVIA_SERVER=http://host:port/.

#include <signal.h>

#include <Poco/Exception.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>

#include "datahost/data_host.h"
#include "lx/log.h"
#include "lx/result.h"

namespace {

// Exit statuses.
constexpr int kStopped = 0;
// Also the status when serving ends with an exception after a successful start, since serve has
// one path for both.
constexpr int kFailed = 1;    // the host could not start
constexpr int kBadUsage = 2;  // the arguments are wrong

const char* const kUsage =
    "usage: calcuvia-datahost --root DATA_FOLDER --state STATE_FOLDER [--bind ADDRESS] [--port N]\n"
    "         [--minimum-version X.Y.Z] [--message TEXT --message-time STAMP]\n"
    "         [--device-properties FILE.json] [--sync-path /path/manifest.json]...\n"
    "Serves DATA_FOLDER and keeps accounts and test notices in STATE_FOLDER. N is 0 to 65535\n"
    "(0: any free port; default 0); a port another program listens on is an error.\n"
    "Prints \"listening on <url>\" once it accepts requests; stops on SIGINT or SIGTERM.\n";

// The port of an argument: decimal digits only, 0 to 65535.
bool parsePort(const std::string& text, unsigned short& port)
{
    // The limit of five characters keeps std::stoul far from overflow, so it cannot throw here.
    // "70000" passes this line and is refused by the range check below; "00080" gives 80, but
    // "000080" is refused for its length.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long value = std::stoul(text);
    if (value > 65535) return false;
    port = static_cast<unsigned short>(value);
    return true;
}

// The result of parseArguments. The options are complete only when help is false and error is
// empty; main checks help first, then error.
struct Arguments {
    datahost::DataHostOptions options;
    bool help = false;
    std::string error;  // what is wrong with them; empty when nothing
};

// Takes the value of one option into the options; the reason when the value is unusable.
using OptionSetter = std::function<std::string(datahost::DataHostOptions&, const std::string&)>;

// The table of known options, built on the first call and shared afterwards. An option's setter
// returns an empty string for success, so a new option needs one entry here and a line in kUsage.
const std::map<std::string, OptionSetter>& optionSetters()
{
    using Options = datahost::DataHostOptions;
    static const std::map<std::string, OptionSetter> setters = {
        {"--root", [](Options& o, const std::string& v) { o.dataRoot = v; return std::string(); }},
        {"--state", [](Options& o, const std::string& v) { o.stateDir = v; return std::string(); }},
        {"--bind", [](Options& o, const std::string& v) { o.bindAddress = v; return std::string(); }},
        {"--port",
         [](Options& o, const std::string& v) { return parsePort(v, o.port) ? std::string() : "not a port: " + v; }},
        {"--minimum-version", [](Options& o, const std::string& v) { o.minimumVersion = v; return std::string(); }},
        {"--message", [](Options& o, const std::string& v) { o.message = v; return std::string(); }},
        {"--message-time", [](Options& o, const std::string& v) { o.messageTime = v; return std::string(); }},
        {"--device-properties",
         [](Options& o, const std::string& v) {
             lx::Result result;
             // Both tests are needed: a file can parse as JSON and still hold an array or a
             // number, which is refused with the same message.
             if (o.deviceProperties.fromFile(v, result) && o.deviceProperties.isObject()) return std::string();
             return "not a JSON object: " + v;
         }},
        {"--sync-path", [](Options& o, const std::string& v) { o.syncPaths.push_back(v); return std::string(); }},
    };
    return setters;
}

// Reads option and value pairs from left to right and stops at the first error, so later mistakes
// go unreported. A repeated option overwrites its earlier value, except --sync-path, which adds to
// a list.
Arguments parseArguments(int argc, char** argv)
{
    Arguments arguments;
    arguments.options.syncPaths.clear();  // the default unless one is given
    for (int i = 1; i < argc && arguments.error.empty(); ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            // Returns before the checks for --root and --state, so --help works without them.
            arguments.help = true;
            return arguments;
        }
        const auto setter = optionSetters().find(name);
        if (setter == optionSetters().end())
            arguments.error = "unknown option " + name;
        else if (i + 1 >= argc)
            arguments.error = name + " needs a value";
        else
            arguments.error = setter->second(arguments.options, argv[++i]);
    }
    datahost::DataHostOptions& options = arguments.options;
    // The list was emptied above so that given paths replace the default instead of joining it.
    // With no --sync-path, a fresh options object supplies the default again.
    if (options.syncPaths.empty()) options.syncPaths = datahost::DataHostOptions().syncPaths;
    if (arguments.error.empty() && options.dataRoot.empty()) arguments.error = "--root is missing";
    if (arguments.error.empty() && options.stateDir.empty()) arguments.error = "--state is missing";
    return arguments;
}

// Serves until SIGINT or SIGTERM.
int serve(const datahost::DataHostOptions& options)
{
    std::error_code error;
    // The error_code form returns false on failure instead of throwing, which matters because this
    // call stands outside the try block.
    if (!std::filesystem::is_directory(options.dataRoot, error)) {
        std::cerr << "calcuvia-datahost: the data folder does not exist: " << options.dataRoot << "\n";
        return kFailed;
    }
    // The server threads inherit the blocked signals; only sigwait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // This must come before the host exists, as threads take the signal mask of the thread that
    // creates them. A signal that arrives before sigwait stays pending and ends the wait at once.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        datahost::DataHost host(options);
        host.start();
        std::printf("listening on %s\n", host.url().c_str());
        // Output to a pipe is buffered, so without the flush a program waiting for this line would
        // not see it while sigwait blocks.
        std::fflush(stdout);
        int received = 0;
        sigwait(&signals, &received);
        host.stop();
        return kStopped;
    } catch (const Poco::Exception& e) {
        // Poco::Exception derives from std::exception, so its handler has to stand first;
        // displayText carries the message as well as the kind of error.
        std::cerr << "calcuvia-datahost: " << e.displayText() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "calcuvia-datahost: " << e.what() << "\n";
    }
    return kFailed;
}

}  // namespace

int main(int argc, char** argv)
{
    const Arguments arguments = parseArguments(argc, argv);
    if (arguments.help) {
        std::cout << kUsage;
        return kStopped;
    }
    if (!arguments.error.empty()) {
        std::cerr << "calcuvia-datahost: " << arguments.error << "\n" << kUsage;
        return kBadUsage;
    }

    lx::log::Logger logger;
    lx::LogSinkPrintf console;
    console.setMinSeverity(lx::log::kInfo);
    logger.addSink(&console);
    lx::log::Logger::setTheGlobal(&logger);
    const int status = serve(arguments.options);
    // The logger lives on this stack frame, so the global pointer is cleared before it is
    // destroyed.
    lx::log::Logger::setTheGlobal(nullptr);
    return status;
}
