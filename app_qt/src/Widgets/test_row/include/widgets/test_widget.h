#pragma once

#include <QByteArray>
#include <QList>
#include <QModelIndex>
#include <QStringList>

#include <memory>

#include "widgets/press_tracker.h"
#include "widgets/selectable_widget.h"

class QIcon;
class QLabel;
namespace Ui {
class TestWidget;
}

// One row of a test list: the test's icon, title and description on the left, then either the
// check panel (on-screen and off-screen checks, which select the test's two variants) or the
// result panel (on-screen and off-screen results). Texts are dictionary keys, shown translated
// as plain text and elided to their labels: the title to its line, the description to the
// lines its label holds. A left press and release in the same area act:
// the description (descriptionClicked; selects a selectable row), a check (flips it, then
// toggled with true for the on-screen and false for the off-screen check, then clicked) or a
// result (resultClicked with column 0 or 1 of the row's index). While the row is disabled it
// shows its incompatible text in place of the checks and ignores check changes. The device
// pixel ratio is read once, at construction. GUI thread only.
class TestWidget : public SelectableWidget {
    Q_OBJECT

public:
    TestWidget(const QString& title, const QString& description, const QStringList& descriptionArgs,
               QWidget* parent = nullptr);
    ~TestWidget() override;

    // Rows with some panels shown, owned by the parent.
    // Both checks, no results.
    static TestWidget* createWithChecks(const QString& title, const QString& description,
                                        const QStringList& descriptionArgs, QWidget* parent);
    // The on-screen check only.
    static TestWidget* createWithOnscreenCheck(const QString& title, const QString& description,
                                               const QStringList& descriptionArgs, QWidget* parent);
    // Both results, no checks.
    static TestWidget* createWithResults(const QString& title, const QString& description,
                                         const QStringList& descriptionArgs, QWidget* parent);
    // The on-screen result only.
    static TestWidget* createWithOnscreenResult(const QString& title, const QString& description,
                                                const QStringList& descriptionArgs, QWidget* parent);
    // Neither panel; selectable, highlighted while selected.
    static TestWidget* create(const QString& title, const QString& description,
                              const QStringList& descriptionArgs, QWidget* parent);

    void setTitle(const QString& title);
    void setDescription(const QString& description);
    void setIncompatibleText(const QString& text);
    const QString& title() const { return title_; }
    const QString& description() const { return description_; }
    const QString& incompatibleText() const { return incompatibleText_; }
    // Shown at the next fitting.
    void setDescriptionArgs(const QStringList& args) { descriptionArgs_ = args; }
    const QStringList& descriptionArgs() const { return descriptionArgs_; }
    QString localizedDescription() const;
    // Put into the label as it is, until the next fitting.
    void setTitleText(const QString& text);
    void setDescriptionText(const QString& text);
    void setIcon(const QIcon& icon);
    // Translated: a major text "<score> <unit>" (a star after the unit when the run had flags)
    // through its unit. A blank minor text hides the minor label and centres the major one.
    void setOnscreenResult(const QString& major, const QString& minor);
    void setOffscreenResult(const QString& major, const QString& minor);
    QString onscreenMajorText() const;
    QString onscreenMinorText() const;
    QString offscreenMajorText() const;
    QString offscreenMinorText() const;

    // Ignored while the row is disabled.
    void setOnscreenChecked(bool checked);
    void setOffscreenChecked(bool checked);
    bool isOnscreenChecked() const { return onscreenChecked_; }
    bool isOffscreenChecked() const { return offscreenChecked_; }
    // Both checks while the off-screen check is shown, else the on-screen one.
    void setChecked(bool checked);
    bool isAnyChecked() const;
    bool isAllChecked() const;
    void setOnscreenTestId(const QByteArray& id) { onscreenTestId_ = id; }
    void setOffscreenTestId(const QByteArray& id) { offscreenTestId_ = id; }
    // The ids of the checked variants; none while the row is disabled.
    QList<QByteArray> checkedTestIds() const;

    void setCheckPanelVisible(bool visible);
    void setResultPanelVisible(bool visible);
    void setOffscreenCheckVisible(bool visible);
    bool isOffscreenCheckVisible() const;
    void setOffscreenResultVisible(bool visible);
    bool isOffscreenResultVisible() const;
    void setOnscreenArrowVisible(bool visible);
    bool isOnscreenArrowVisible() const;
    void setOffscreenArrowVisible(bool visible);
    bool isOffscreenArrowVisible() const;
    void setDescriptionVisible(bool visible);

    void setIndex(const QModelIndex& index) { index_ = index; }
    const QModelIndex& index() const { return index_; }
    void setTag(int tag) { tag_ = tag; }
    int tag() const { return tag_; }
    void setSelectable(bool selectable);

signals:
    // A check was clicked: true the on-screen one, false the off-screen one (not the state).
    void toggled(bool checked);
    void clicked();
    void descriptionClicked();
    void resultClicked(const QModelIndex& index);

public slots:
    void localize();
    void clickCheckOnscreen();
    void clickCheckOffscreen();
    void clickResultOnscreen();
    void clickResultOffscreen();
    void clickDescription();
    void onSelected();
    void onDeselected();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Fits the title or the description again when its label changes size.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Panels;
    static TestWidget* create(const QString& title, const QString& description, const QStringList& descriptionArgs,
                              QWidget* parent, const Panels& panels);
    struct HitAreas;
    HitAreas hitAreas() const;
    void fitTexts();
    void setCheckLook(bool checked, QWidget* area, const char* rule);
    void setResult(QLabel* major, QLabel* minor, const QString& majorText, const QString& minorText);

    std::unique_ptr<Ui::TestWidget> ui_;
    QByteArray onscreenTestId_;
    QByteArray offscreenTestId_;
    bool onscreenChecked_ = true;
    bool offscreenChecked_ = true;
    PressTracker pressTracker_;
    QString title_;
    QString description_;
    QString incompatibleText_;
    QStringList descriptionArgs_;
    bool selectable_ = false;
    int tag_ = -1;
    qreal pixelRatio_ = 1;
    QModelIndex index_;
};
