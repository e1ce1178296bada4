// The GUI sources keep one style: pointer-to-member connects and invocations, forms owned by
// std::unique_ptr, form objects reached by the names the forms give them, typed page setters.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gui_source_files.h"

namespace {

namespace fs = std::filesystem;

// A single match of an unwanted pattern. The line number counts from 1 and the text is the whole
// source line on which the match starts, so a statement spread over several lines is shown by its
// first line only.
struct Finding {
    std::string habit;
    int line;
    std::string text;
};

// Designer's default object names: a class name with a lower-case first letter, numbered
// from the second one on.
const char* const kGeneratedName =
    R"(\bui_?->(verticalLayout|horizontalLayout|gridLayout|formLayout|label|widget|pushButton|toolButton|frame|)"
    R"(lineEdit|checkBox|comboBox)(_[0-9]+)?\b)";

// One rule of the style as a pattern for code that breaks it. The name also ties the rule to the
// cases below, which compare it by its text, so renaming a habit means renaming it there too.
struct Habit {
    const char* name;
    // Searched in the whole file text rather than line by line, so white space in a pattern also
    // spans line breaks.
    std::regex bad;
    // When set, the pattern is tried on .h files alone; the same text in a .cpp file is then
    // accepted.
    bool headersOnly;
};

const std::vector<Habit>& habits()
{
    // Compiling a std::regex is slow, so the table is built on the first call and shared by every
    // file scanned. Its order is also the order in which breaches() reports.
    static const std::vector<Habit> table = {
        {"string-based connect", std::regex(R"(\b(SIGNAL|SLOT)\s*\()"), false},
        {"invocation by method name", std::regex(R"(\binvokeMethod\s*\(\s*[^,;]+,\s*")"), false},
        {"assert around a connect", std::regex(R"(\bQ_ASSERT\s*\(\s*(QObject::)?connect\s*\()"), false},
        {"raw form pointer", std::regex(R"(\bUi::\w+\s*\*\s*\w+\s*[;=])"), true},
        {"form deleted by hand", std::regex(R"(\bdelete\s+ui_?\s*;)"), false},
        {"generated object name used from code", std::regex(kGeneratedName), false},
        {"setter taking a QObject", std::regex(R"(\bset\w+\s*\(\s*QObject\s*\*)"), true},
    };
    return table;
}

// Counts the newlines before the offset: with none the answer is 1, with three it is 4.
int lineOf(const std::string& text, std::size_t offset)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

// The offset must stand on a character of the line, not on its newline, or the end would come
// before the beginning. The patterns here keep to that, as their matches start with a word
// character.
std::string lineText(const std::string& text, std::size_t offset)
{
    const std::size_t begin = text.rfind('\n', offset) + 1;  // npos + 1 is 0
    const std::size_t end = text.find('\n', offset);
    // The last line of a text may lack a newline; then everything up to the end is taken.
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Adds one finding per match, from left to right without overlap. A single line can give several:
// connect(a, SIGNAL(clicked()), b, SLOT(close())) gives two, one for SIGNAL and one for SLOT.
void addMatches(const std::string& habit, const std::regex& pattern, const std::string& text,
                std::vector<Finding>& findings)
{
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        const auto offset = static_cast<std::size_t>(it->position());
        findings.push_back({habit, lineOf(text, offset), lineText(text, offset)});
    }
}

// A connect's result kept in a variable and asserted later in the file.
void addAssertedConnectResults(const std::string& text, std::vector<Finding>& findings)
{
    // Group 1 is the variable. Excluding ";" and "=" between the assignment and the call keeps the
    // match inside one statement and rejects comparisons: "ok = true;" ends before any connect,
    // while "c = on ? connect(" still matches and yields c.
    static const std::regex stored(R"(\b(\w+)\s*=[^;=]*?\b(QObject::)?connect\s*\()");
    // A set, because a variable given two connects would otherwise have each of its asserts
    // reported twice.
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), stored); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
    // The name consists of word characters only, so it needs no escaping inside the new pattern.
    // The assert must hold the name alone. Matching goes by name over the whole text and knows no
    // scopes, so a variable of the same name in another function counts as well.
    for (const std::string& name : names)
        addMatches("assert around a connect", std::regex(R"(\bQ_ASSERT\s*\(\s*)" + name + R"(\s*\))"), text, findings);
}

// Takes the text from the caller and uses the file name only for its extension; nothing is opened
// here. Findings come grouped by habit in table order, with asserted connect results last, and not
// sorted by line.
std::vector<Finding> breaches(const std::string& fileName, const std::string& text)
{
    const bool header = fs::path(fileName).extension() == ".h";
    std::vector<Finding> findings;
    for (const Habit& habit : habits())
        if (header || !habit.headersOnly) addMatches(habit.name, habit.bad, text, findings);
    addAssertedConnectResults(text, findings);
    return findings;
}

struct Case {
    const char* name;
    // Only the extension matters, as it decides whether the header-only habits apply.
    const char* file;
    const char* code;
    const char* habit;  // the habit broken, or nullptr for code in style
};

// Most habits have a breaking case beside accepted code that looks much like it, so a pattern made
// too wide fails here just as one made too narrow does.
const Case kCases[] = {
    {"string signal and slot", "page.cpp", "connect(a, SIGNAL(clicked()), b, SLOT(close()));", "string-based connect"},
    {"member-pointer connect", "page.cpp", "connect(a, &QPushButton::clicked, b, &QDialog::close);", nullptr},
    {"overload chosen by qOverload", "page.cpp",
     "connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, &Page::onIndex);", nullptr},
    {"queued call by name", "window.cpp", "QMetaObject::invokeMethod(this, \"processEvents\", Qt::QueuedConnection);",
     "invocation by method name"},
    {"queued call by member pointer", "window.cpp",
     "QMetaObject::invokeMethod(this, &MainWindow::processEvents, Qt::QueuedConnection);", nullptr},
    {"assert on a connect", "page.cpp", "Q_ASSERT(connect(a, &A::s, b, &B::t));", "assert around a connect"},
    {"assert on a stored connect", "page.cpp",
     "[[maybe_unused]] bool success =\n    connect(a, &A::s, b, &B::t);\nQ_ASSERT(success);", "assert around a connect"},
    {"assert on a reassigned connect", "page.cpp",
     "bool ok = true;\nok = QObject::connect(a, &A::s, b, &B::t);\nQ_ASSERT(ok);", "assert around a connect"},
    {"assert on either of two connects", "panel.cpp",
     "const auto c =\n    on ? connect(a, &A::s, b, &B::on) : connect(a, &A::s, b, &B::off);\nQ_ASSERT(c);",
     "assert around a connect"},
    {"assert about something else", "model.cpp", "connect(a, &A::s, b, &B::t);\nQ_ASSERT(service_);", nullptr},
    {"a test of a connection", "model.cpp", "bool same = a == b;\nQ_ASSERT(same);", nullptr},
    {"raw form pointer", "page.h", "private:\n    Ui::HomePage* ui_;\n", "raw form pointer"},
    {"owned form", "page.h", "private:\n    std::unique_ptr<Ui::HomePage> ui_;\n", nullptr},
    {"form deleted by hand", "page.cpp", "Page::~Page() { delete ui_; }", "form deleted by hand"},
    {"numbered layout", "row.cpp", "ui_->verticalLayout_6->takeAt(0);", "generated object name used from code"},
    {"first layout", "window.cpp", "ui_->verticalLayout->addWidget(page);", "generated object name used from code"},
    {"numbered label of a plain form", "form.cpp", "ui->label_3->setText(text);",
     "generated object name used from code"},
    {"layout through its widget", "row.cpp", "ui_->gadgetWidget->layout()->takeAt(0);", nullptr},
    {"names that start like generated ones", "row.cpp",
     "ui_->verticalLine->hide();\nui_->labelPanel->show();\nui_->widgetTitle->clear();", nullptr},
    {"setter taking a QObject", "page.h", "    void setTestModel(QObject* model);", "setter taking a QObject"},
    {"typed setter", "page.h", "    void setTestModel(TestListModel* model);", nullptr},
    {"parent given as a QObject", "model.h", "    explicit Dictionary(QObject* parent = nullptr);", nullptr},
};

}  // namespace

TEST(GuiCodeHabits, EachBreachIsFoundAndCodeInStyleIsNot)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<Finding> found = breaches(c.file, c.code);
        // Code in style must give no finding. The continue is needed, since the comparison below
        // would build on a null habit.
        if (!c.habit) {
            for (const Finding& f : found) ADD_FAILURE() << "flagged as " << f.habit << ": " << f.text;
            continue;
        }
        // Not a count of one, because one breach may match more than once. Every match must still
        // belong to the expected habit, so a second pattern firing on the same code fails the
        // case.
        EXPECT_FALSE(found.empty());
        for (const Finding& f : found) EXPECT_EQ(f.habit, c.habit) << f.text;
    }
}

TEST(GuiCodeHabits, FindingsNameTheLine)
{
    const std::vector<Finding> found = breaches("page.cpp", "void f()\n{\n    bool ok = connect(a, &A::s, b, &B::t);\n"
                                                            "    ui_->frame_2->hide();\n    Q_ASSERT(ok);\n}\n");
    // Stops the test on a wrong count, as the lines below index both elements.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].line, 4);
    EXPECT_EQ(found[0].text, "    ui_->frame_2->hide();");
    EXPECT_EQ(found[1].line, 5);
}

TEST(GuiCodeHabits, GuiSourcesKeepThem)
{
    // These two guard against a scan that passes because it read nothing, for example after a
    // wrong root path or a changed extension filter.
    std::size_t scanned = 0;
    bool sawMainWindow = false;
    for (const fs::path& path : gui_sources::filesBelow(CALCUVIA_GUI_SOURCES, {".h", ".cpp"})) {
        ++scanned;
        sawMainWindow = sawMainWindow || path.filename() == "main_window.cpp";
        const std::string relative = fs::relative(path, CALCUVIA_GUI_SOURCES).string();
        // Each breach is its own failure, so one run lists them all with file and line.
        for (const Finding& f : breaches(path.string(), gui_sources::readText(path)))
            ADD_FAILURE() << relative << ":" << f.line << ": " << f.habit << ": " << f.text;
    }
    EXPECT_GE(scanned, 100u);
    EXPECT_TRUE(sawMainWindow);
}
