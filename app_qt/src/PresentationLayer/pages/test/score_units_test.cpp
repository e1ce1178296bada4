// The units the built-in test list gives its results are words the pages show beside every
// score (results list, compare and duel rows): each has a text of its own in every language.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include "foundation/dictionary.h"
#include "foundation/testing/qt_application.h"

namespace {

QSet<QString> testListUnits()
{
    QFile file(CALCUVIA_TEST_LIST);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << CALCUVIA_TEST_LIST;
    QSet<QString> units;
    for (const QJsonValue& test : QJsonDocument::fromJson(file.readAll()).object().value("tests").toArray())
        for (const QJsonValue& result : test.toObject().value("results").toArray())
            units.insert(result.toObject().value("unit").toString());
    return units;
}

}  // namespace

TEST(ScoreUnits, EveryUnitOfTheTestListHasATextInEveryLanguage)
{
    const QSet<QString> units = testListUnits();
    ASSERT_GE(units.size(), 5);
    QtUI::Dictionary& dictionary = QtUI::Dictionary::instance();
    for (const QString& language : dictionary.languages()) {
        if (language == "en") continue;
        dictionary.selectLanguage(QString(language).replace('-', '_'));
        ASSERT_EQ(dictionary.language(), language);
        for (const QString& unit : units)
            EXPECT_NE(dictionary.lookup(unit), unit) << language.toStdString() << ": " << unit.toStdString();
    }
    gui_test::selectEnglish();
}
