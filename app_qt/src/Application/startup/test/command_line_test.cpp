/*
 * Tests how the command line becomes configuration: which arguments are dropped before parsing,
 * how the base folder is derived, and which values reach the service in which order. The first two
 * tests call the functions directly. The fixture's tests go through push(), which runs
 * configureFromCommandLine against a FakeService and hands back what that recorded. Environment
 * variables point the data and cache folders into a temporary home, so they must be set before a
 * push.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

#include "application/command_line.h"
#include "application/testing/fake_service.h"

using namespace bsvc;

TEST(CommandLine, FilterDropsArgumentsStartingWithMarkers)
{
    // The match is on the start of the argument and depends on case: "-NS...", "YES" and "NO..."
    // go, while "xNO", "no-lower-case" and "--NS", which merely resemble them, stay.
    const QStringList arguments = {"/opt/calcuvia/bin/calcuvia",
                                   "-NSDocumentRevisionsDebugMode",
                                   "YES",
                                   "NOTES.txt",
                                   "NO",
                                   "-b",
                                   "/data/NOon",
                                   "no-lower-case",
                                   "xNO",
                                   "--NS",
                                   "-w"};
    const QStringList expected = {"/opt/calcuvia/bin/calcuvia", "-b", "/data/NOon", "no-lower-case", "xNO", "--NS", "-w"};
    EXPECT_EQ(filterArguments(arguments), expected);
    // The first argument gets no exemption: a program name that starts with "NO" is dropped like
    // the others.
    EXPECT_EQ(filterArguments({"NOprogram", "-w"}), QStringList{"-w"});
}

TEST(CommandLine, BaseFolderRule)
{
    struct Case {
        const char* programFolder;
        QString option;
        const char* expected;
    };
    // Only a last folder spelled exactly "bin" gets "/..", which stays unresolved in the result;
    // "Bin", "sbin" and "bin/tools" are taken as they are. A given option replaces the program
    // folder and is cleaned, so "/srv/a/../stage//x/" becomes "/srv/stage/x".
    const Case cases[] = {
        {"/opt/calcuvia/bin", QString(), "/opt/calcuvia/bin/.."},
        {"/opt/calcuvia/Bin", QString(), "/opt/calcuvia/Bin"},
        {"/opt/calcuvia/sbin", QString(), "/opt/calcuvia/sbin"},
        {"/opt/calcuvia/bin/tools", QString(), "/opt/calcuvia/bin/tools"},
        {"/Applications/Calcuvia.app/Contents/MacOS", QString(), "/Applications/Calcuvia.app/Contents/MacOS/../Resources"},
        {"/opt/calcuvia/bin", "/srv/a/../stage//x/", "/srv/stage/x"},
        {"/opt/calcuvia/bin", "relative/./stage", "relative/stage"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(baseFolder(c.programFolder, c.option), c.expected) << c.programFolder << " " << c.option.toStdString();
}

namespace {

class ConfigurationPush : public testing::Test {
protected:
    void SetUp() override
    {
        // A failure here makes gtest skip the test body, so nothing is pushed without a usable
        // home.
        ASSERT_TRUE(home_.isValid());
        qputenv("XDG_DATA_HOME", home_.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", home_.filePath("cache").toUtf8());
        QCoreApplication::setOrganizationName("Orlenz Ltd");
    }
    void TearDown() override
    {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CACHE_HOME");
    }

    // Takes the arguments by value because argv needs writable characters, and these strings have
    // to outlive the call that reads them. The pushes come back in the order they were made.
    std::vector<std::pair<ConfigIndex, std::string>> push(std::vector<std::string> arguments)
    {
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        // The closing null is part of argv but not of the count: two arguments give three entries
        // and a count of 2.
        argv.push_back(nullptr);
        app_test::FakeService service;
        // Has to come before the configuration: FakeService calls languageChanged() on its
        // callback as soon as the locale is set, and it starts out with a null one.
        service.setCallback(&callback_);
        configureFromCommandLine(static_cast<int>(arguments.size()), argv.data(), &service);
        return service.configPushes;
    }
    // Returns the first push for the index. The marker text keeps a value that was never pushed
    // apart from one pushed empty.
    std::string value(const std::vector<std::pair<ConfigIndex, std::string>>& pushes, ConfigIndex index)
    {
        for (const auto& p : pushes)
            if (p.first == index) return p.second;
        return "<not pushed>";
    }

    // Ignores everything but language changes. gtest builds a new fixture for each test, so the
    // count starts at zero.
    struct NullCallback : BenchmarkServiceCallback {
        void languageChanged() override { ++languageChanges; }
        void showError(const char*, const char*, bool) override {}
        void showServerMessage(const char*) override {}
        void showStatus(const char*) override {}
        void askSync(std::int64_t) override {}
        void setProgress(double, std::int64_t, std::int64_t) override {}
        void finishInitialization() override {}
        void loggedIn(const char*) override {}
        void loggedOut() override {}
        void signedUp() override {}
        void testStarting(const char*, const char*, const tfw::Graphics*, const tfw::Descriptor*) override {}
        void testLoaded() override {}
        void testsFinished() override {}
        void requestProcessEvents() override {}
        int languageChanges = 0;
    } callback_;
    QTemporaryDir home_;
};

}  // namespace

TEST_F(ConfigurationPush, ValuesInTheirOrder)
{
    const auto pushes = push({"calcuvia", "-w", "--basepath", "/srv/a/../stage"});
    const std::string data = home_.filePath("data").toStdString() + "/Orlenz Ltd/Calcuvia 2.0";
    const std::string cache = home_.filePath("cache").toStdString() + "/Orlenz Ltd/Calcuvia 2.0";
    // Comparing whole vectors checks the order too, and fails on a missing or an additional push.
    // The base path "/srv/a/../stage" shows up cleaned, as "/srv/stage", in the three folders
    // built from it.
    const std::vector<std::pair<ConfigIndex, std::string>> expected = {
        {ConfigIndex::AppId, "calcuvia"},
        {ConfigIndex::Version, "2.0.2"},
        {ConfigIndex::BundleId, "example.orlenz.calcuvia"},
        {ConfigIndex::Locale, QLocale::system().name().toStdString()},
        {ConfigIndex::Platform, "linux"},
        {ConfigIndex::StoreId, "example.orlenz.calcuvia.linux"},
        {ConfigIndex::AppDataPath, data},
        {ConfigIndex::SyncPath, cache + "/synchronized"},
        {ConfigIndex::DataPath, cache + "/synchronized/data"},
        {ConfigIndex::Windowed, "false"},
        {ConfigIndex::ConfigPath, "/srv/stage/config"},
        {ConfigIndex::PluginPath, "/srv/stage/plugins"},
        {ConfigIndex::AssetImagePath, ":"},
        {ConfigIndex::TestImagePath, "/srv/stage/images"},
    };
#ifndef NDEBUG
    // the debug build's version
    auto adjusted = expected;
    // Position 1 is the Version entry; if the list above is reordered, this index has to follow.
    adjusted[1].second = "2.0.1";
    EXPECT_EQ(pushes, adjusted);
#else
    EXPECT_EQ(pushes, expected);
#endif
    EXPECT_EQ(callback_.languageChanges, 1);  // the locale push tells the window at once
}

TEST_F(ConfigurationPush, ProgramFolderIsTheBaseWithoutOption)
{
    // Without an option the base folder comes from where the test program lies, so the expected
    // paths are built from that instead of being fixed.
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
    // the program folder of this test does not end in /bin
    ASSERT_NE(programFolder.substr(programFolder.size() - 4), "/bin");
    auto pushes = push({"calcuvia", "--unknown-option", "-x"});
    EXPECT_EQ(value(pushes, ConfigIndex::ConfigPath), programFolder + "/config");
    EXPECT_EQ(value(pushes, ConfigIndex::Windowed), "false");

    // "NOTES.txt" goes before parsing: "-b" lacks its value and the option is not set
    pushes = push({"calcuvia", "-b", "NOTES.txt"});
    EXPECT_EQ(value(pushes, ConfigIndex::PluginPath), programFolder + "/plugins");
    // "/opt/NOTES" survives the filter because it starts with a slash, so "-b" keeps its value
    // here.
    pushes = push({"calcuvia", "-b", "/opt/NOTES", "-window"});
    EXPECT_EQ(value(pushes, ConfigIndex::PluginPath), "/opt/NOTES/plugins");
    EXPECT_EQ(value(pushes, ConfigIndex::Windowed), "false");
}
