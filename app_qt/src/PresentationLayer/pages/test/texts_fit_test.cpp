// Every button text of the pages fits its button in every language the program ships:
// measured with the font the button is drawn in; a round button's wrapping breaks no word.

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "presentation/compare_page.h"
#include "foundation/dictionary.h"
#include "presentation/home_page.h"
#include "presentation/info_page.h"
#include "presentation/options_page.h"
#include "presentation/result_detail_page.h"
#include "presentation/results_page.h"
#include "foundation/testing/qt_application.h"
#include "widgets/description_widget.h"
#include "widgets/push_button.h"

namespace {

// One page, made anew in the current language, and the buttons whose texts must fit.
struct PageCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    std::vector<const char*> buttons;
    // Clicked before measuring, to reach a second text of a button (none when null).
    const char* toggle = nullptr;
};

template <typename Page>
std::unique_ptr<QWidget> makePage()
{
    return std::make_unique<Page>();
}

const std::vector<PageCase>& pages()
{
    static const std::vector<PageCase> cases = {
        {"home", makePage<QtUI::HomePage>, {"selectButton", "startButton", "selectorCloseButton", "selectorStartButton"}},
        {"home_selecting", makePage<QtUI::HomePage>, {"selectButton", "startButton"}, "selectButton"},
        {"result_detail", makePage<ResultDetailPage>, {"closeButton"}},
        {"results", makePage<QtUI::ResultsPage>, {"subresultsCloseButton"}},
        {"info", makePage<QtUI::InfoPage>, {"detailCloseButton"}},
        {"compare", makePage<QtUI::ComparePage>, {"duelSectionCloseButton"}},
        {"options", makePage<QtUI::OptionsPage>,
         {"followUsCloseButton", "registerCloseButton", "rememberCheckButton", "customResCheckButton", "loginButton",
          "registerButton", "submitButton", "clearResultHistoryButton"}},
        {"description", makePage<DescriptionWidget>, {"descriptionCloseButton"}},
    };
    return cases;
}

// The smallest font a shrunk button text may take.
constexpr int kReadablePixels = 11;

// The first line that ends inside a word when the text is wrapped at the width as the button
// wraps it: a line may end at a blank or after a hyphen only. Empty when no line does.
QString brokenWord(const QFont& font, int width, const QString& text)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QString broken;
    for (QTextLine line = layout.createLine(); line.isValid() && broken.isEmpty(); line = layout.createLine()) {
        line.setLineWidth(width);
        const int end = line.textStart() + line.textLength();
        if (end >= text.size()) continue;
        const QChar last = text.at(end - 1);
        if (!last.isSpace() && last != '-' && !text.at(end).isSpace())
            broken = text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return broken;
}

// What does not fit: empty when the text fits the button.
std::string overflow(QPushButton& button)
{
    button.ensurePolished();
    if (auto* round = qobject_cast<PushButton*>(&button)) {
        // drawn wrapped into the square inside the circle, in a font that stays readable
        const QFont font = round->textFont();
        const QRect area = round->textRect();
        const QRect needed = QFontMetrics(font).boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, button.text());
        if (needed.width() > area.width() || needed.height() > area.height())
            return "needs " + std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + " in " +
                   std::to_string(area.width()) + "x" + std::to_string(area.height());
        if (font.pixelSize() < kReadablePixels) return "shrunk to " + std::to_string(font.pixelSize()) + " px";
        const QString broken = brokenWord(font, area.width(), button.text());
        if (!broken.isEmpty()) return "breaks a word after \"" + broken.toStdString() + "\"";
        return std::string();
    }
    // inside the style sheet's padding and border; a hidden button at least within its limit
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const int contents = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
    const int needed = QFontMetrics(button.font()).horizontalAdvance(button.text());
    const int room = button.isVisible() ? contents : button.maximumWidth();
    if (needed > room) return "needs " + std::to_string(needed) + " px of " + std::to_string(room);
    return std::string();
}

}  // namespace

TEST(TextsFit, EveryButtonTextFitsItsButtonInEveryLanguage)
{
    QtUI::Dictionary& dictionary = QtUI::Dictionary::instance();
    const QStringList languages = dictionary.languages();
    ASSERT_EQ(languages.size(), 8);
    for (const QString& language : languages) {
        dictionary.selectLanguage(QString(language).replace('-', '_'));
        ASSERT_EQ(dictionary.language(), language);
        for (const PageCase& c : pages()) {
            std::unique_ptr<QWidget> page = c.make();
            page->resize(1280, 800);
            page->show();
            if (c.toggle) page->findChild<QPushButton*>(c.toggle)->click();
            for (const char* name : c.buttons) {
                auto* button = page->findChild<QPushButton*>(name);
                ASSERT_NE(button, nullptr) << c.name << " " << name;
                EXPECT_EQ(overflow(*button), "") << language.toStdString() << " " << c.name << " " << name << " \""
                                                 << button->text().toStdString() << "\"";
            }
        }
    }
    gui_test::selectEnglish();
}
