/*
 * Gives a gtest program its QApplication through a global environment, set up before the first
 * test and torn down after the last. The dictionaries come from the resources registered below,
 * and English is selected after loading because load() picks the system's language.
 */
#include "foundation/testing/qt_application.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

#include "foundation/builtin_resources.h"
#include "foundation/dictionary.h"

GUI_BUILTIN_RESOURCES(gui_dictionaries);

namespace gui_test {

void selectEnglish() { QtUI::Dictionary::instance().selectLanguage("en_US"); }

namespace {

class QtApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QCoreApplication::setApplicationName(kApplicationName);
        QCoreApplication::setApplicationVersion(kApplicationVersion);
        QtUI::Dictionary::instance().load(":/localization");
        selectEnglish();
    }
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps referring to argc and argv, so they are members that outlive app_.
    int argc_ = 1;
    char name_[16] = "gui_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
}  // namespace gui_test
