/*
 * Draws one row of a test list, fits its texts to their labels and turns mouse clicks into
 * signals. The raw title and description are kept; their setters translate and shorten them, and
 * resizing, showing and localize() go through those setters again. Checks keep their state in two
 * flags, and their setters restyle the check's area from the row's colour and picture properties.
 * A press records the area's widget, and the release acts only if it falls in the same area. The
 * static create functions differ in the panels they show and in whether the row is selectable.
 */
#include "widgets/test_widget.h"

#include <QIcon>
#include <QMouseEvent>
#include <QTextLayout>

#include <cmath>

#include "ui_TestWidget.h"
#include "foundation/pictures.h"
#include "foundation/text_helpers.h"

namespace {

// setCheckLook() fills in the colour and the picture. The selectors go by object name, so the
// colour reaches only the area and the picture only its label; renaming either in the form would
// lose the look without an error.
const char kOnscreenCheckRule[] =
    "QWidget#onscreenCheckWidget { background-color: <colour> } QLabel#onscreenCheckLabel { border-image: "
    "url(:/<picture>) 0 0 0 0 stretch stretch; }";
const char kOffscreenCheckRule[] =
    "QWidget#offscreenCheckWidget { background-color: <colour> } QLabel#offscreenCheckLabel { border-image: "
    "url(:/<picture>) 0 0 0 0 stretch stretch; }";

// The text elided at its right end to the label's width.
void showElided(QLabel* label, const QString& text)
{
    label->setText(elideRight(text, label->font(), label->width()));
}

// The text wrapped at word boundaries over the lines the label's height holds (one at least):
// when it needs more, the last of them ends in an ellipsis. Lines and their leading as the
// label paints them.
void showWrappedAndElided(QLabel* label, const QString& text)
{
    const QRect room = label->contentsRect();
    const QFontMetrics metrics = label->fontMetrics();
    QTextLayout layout(text, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    int lastStart = 0;
    bool cut = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room.width());
        // each line on a whole pixel, as the label paints it
        height = std::ceil(height + metrics.leading()) + line.height();
        // The first line is kept however low the label is, so there is always a line to carry the
        // ellipsis.
        if (height > room.height() && line.lineNumber() > 0) {
            cut = true;
            break;
        }
        lastStart = line.textStart();
    }
    layout.endLayout();
    if (!cut) {
        label->setText(text);
        return;
    }
    // All text from the start of the last fitting line is shortened to one line's width; the text
    // before it stays whole and is left to the label's own wrapping.
    label->setText(text.left(lastStart) + elideRight(text.mid(lastStart), label->font(), room.width()));
}

// A result text translated: a status key as a whole; a score as "<score> <unit>", with a star
// after the unit when the run had flags, the unit alone being a key.
QString translateResultText(const QString& text)
{
    const int blank = text.indexOf(' ');
    bool scored = false;
    if (blank > 0) text.left(blank).toDouble(&scored);
    if (!scored) return translate(text);
    QString unit = text.mid(blank + 1);
    const bool flagged = unit.endsWith('*');
    if (flagged) unit.chop(1);
    return text.left(blank + 1) + translate(unit) + (flagged ? "*" : "");
}

}  // namespace

// Filled by position in the create functions, so a moved or inserted field changes what their
// lists mean.
struct TestWidget::Panels {
    bool checkPanel;
    int offscreenCheck;  // 1 shown, 0 hidden, -1 unchanged
    bool resultPanel;
    // Same codes as offscreenCheck.
    int offscreenResult;
    bool selectable;
};

// Rectangles in the row's coordinates. An area left unset is an empty QRect, which contains no
// point and so is never hit.
struct TestWidget::HitAreas {
    QRect description;
    QRect onscreen;
    QRect offscreen;
};

TestWidget::TestWidget(const QString& title, const QString& description, const QStringList& descriptionArgs,
                       QWidget* parent)
    : SelectableWidget(parent), ui_(new Ui::TestWidget), title_(title), description_(description),
      descriptionArgs_(descriptionArgs)
{
    ui_->setupUi(this);
    // Read before the checks are set below, since setCheckLook() picks the picture by it.
    pixelRatio_ = devicePixelRatioF();
    if (pixelRatio_ > 1) {
        const QString arrow = "QLabel { border-image: url(:/retina_arrow.png) 0 0 0 0 stretch stretch; }";
        for (QLabel* label : {ui_->openArrowLabel, ui_->onscreenArrowLabel, ui_->offscreenArrowLabel})
            label->setStyleSheet(arrow);
    }
    ui_->incompatibleLabel->hide();
    // the layout gives the labels another width when a panel shows or hides: fit again then
    ui_->titleLabel->installEventFilter(this);
    ui_->descriptionLabel->installEventFilter(this);
    // The flags are already true; the calls are made for the look they apply.
    setOnscreenChecked(true);
    setOffscreenChecked(true);
    localize();
}

// Defaulted here, where Ui::TestWidget is complete: the header only declares it, and the
// unique_ptr needs the full type to delete it.
TestWidget::~TestWidget() = default;

// Common end of the public create functions. A -1 leaves an off-screen part as the form has it,
// which doesn't show, because its whole panel is hidden in those cases.
TestWidget* TestWidget::create(const QString& title, const QString& description, const QStringList& descriptionArgs,
                               QWidget* parent, const Panels& panels)
{
    auto* row = new TestWidget(title, description, descriptionArgs, parent);
    row->setCheckPanelVisible(panels.checkPanel);
    if (panels.offscreenCheck >= 0) row->setOffscreenCheckVisible(panels.offscreenCheck == 1);
    row->setResultPanelVisible(panels.resultPanel);
    if (panels.offscreenResult >= 0) row->setOffscreenResultVisible(panels.offscreenResult == 1);
    if (panels.selectable) {
        row->setSelectable(true);
        row->ui_->verticalLine0->hide();
    }
    return row;
}

TestWidget* TestWidget::createWithChecks(const QString& title, const QString& description,
                                         const QStringList& descriptionArgs, QWidget* parent)
{
    return create(title, description, descriptionArgs, parent, {true, 1, false, -1, false});
}

TestWidget* TestWidget::createWithOnscreenCheck(const QString& title, const QString& description,
                                                const QStringList& descriptionArgs, QWidget* parent)
{
    return create(title, description, descriptionArgs, parent, {true, 0, false, -1, false});
}

TestWidget* TestWidget::createWithResults(const QString& title, const QString& description,
                                          const QStringList& descriptionArgs, QWidget* parent)
{
    return create(title, description, descriptionArgs, parent, {false, -1, true, 1, false});
}

TestWidget* TestWidget::createWithOnscreenResult(const QString& title, const QString& description,
                                                 const QStringList& descriptionArgs, QWidget* parent)
{
    return create(title, description, descriptionArgs, parent, {false, -1, true, 0, false});
}

TestWidget* TestWidget::create(const QString& title, const QString& description, const QStringList& descriptionArgs,
                               QWidget* parent)
{
    // Both panels off and selectable on; the fifth argument picks the private overload.
    return create(title, description, descriptionArgs, parent, {false, -1, false, -1, true});
}

void TestWidget::setTitle(const QString& title)
{
    title_ = title;
    showElided(ui_->titleLabel, translate(title_));
}

void TestWidget::setDescription(const QString& description)
{
    description_ = description;
    showWrappedAndElided(ui_->descriptionLabel, localizedDescription());
}

void TestWidget::fitTexts()
{
    setTitle(title_);
    setDescription(description_);
}

void TestWidget::setIncompatibleText(const QString& text)
{
    incompatibleText_ = text;
    ui_->incompatibleLabel->setText(translate(text));
}

QString TestWidget::localizedDescription() const { return translate(description_, descriptionArgs_); }

void TestWidget::setTitleText(const QString& text) { ui_->titleLabel->setText(text); }

void TestWidget::setDescriptionText(const QString& text) { ui_->descriptionLabel->setText(text); }

void TestWidget::setIcon(const QIcon& icon)
{
    ui_->testIconLabel->setPixmap(icon.pixmap(ui_->testIconLabel->size(), QIcon::Normal, QIcon::Off));
}

// Only the translated texts are kept, in the labels. That is why the text getters return
// translations and why localize() leaves results alone: a new language reaches them with the next
// call that sets them.
void TestWidget::setResult(QLabel* major, QLabel* minor, const QString& majorText, const QString& minorText)
{
    major->setText(translateResultText(majorText));
    minor->setText(translate(minorText));
    const bool single = minorText.isEmpty();
    major->setAlignment(single ? Qt::AlignCenter : Qt::AlignBottom | Qt::AlignHCenter);
    minor->setVisible(!single);
}

void TestWidget::setOnscreenResult(const QString& major, const QString& minor)
{
    setResult(ui_->onscreenMajorLabel, ui_->onscreenMinorLabel, major, minor);
}

void TestWidget::setOffscreenResult(const QString& major, const QString& minor)
{
    setResult(ui_->offscreenMajorLabel, ui_->offscreenMinorLabel, major, minor);
}

QString TestWidget::onscreenMajorText() const { return ui_->onscreenMajorLabel->text(); }
QString TestWidget::onscreenMinorText() const { return ui_->onscreenMinorLabel->text(); }
QString TestWidget::offscreenMajorText() const { return ui_->offscreenMajorLabel->text(); }
QString TestWidget::offscreenMinorText() const { return ui_->offscreenMinorLabel->text(); }

// Colours and picture names come from properties of the row, looked up by name at each call, so a
// property changed later takes effect at the next check change.
void TestWidget::setCheckLook(bool checked, QWidget* area, const char* rule)
{
    const QString colour = property(checked ? "selectColor" : "unselectColor").toString();
    const QString picture = property(checked ? "checkedPic" : "uncheckedPic").toString();
    area->setStyleSheet(widgets::pictureRule(rule, widgets::pictureName(picture, pixelRatio_), colour));
}

void TestWidget::setOnscreenChecked(bool checked)
{
    // A disabled parent counts too. The flag keeps its value, so the choice is there again when
    // the row is enabled.
    if (!isEnabled()) return;
    onscreenChecked_ = checked;
    setCheckLook(checked, ui_->onscreenCheckWidget, kOnscreenCheckRule);
}

void TestWidget::setOffscreenChecked(bool checked)
{
    if (!isEnabled()) return;
    offscreenChecked_ = checked;
    setCheckLook(checked, ui_->offscreenCheckWidget, kOffscreenCheckRule);
}

void TestWidget::setChecked(bool checked)
{
    if (!isEnabled()) return;
    setOnscreenChecked(checked);
    if (!ui_->offscreenCheckWidget->isHidden()) setOffscreenChecked(checked);
}

bool TestWidget::isAnyChecked() const
{
    // A child of a disabled row is disabled too, so both terms are false for as long as the row is
    // disabled.
    const bool on = ui_->onscreenCheckLabel->isEnabled() && onscreenChecked_;
    const bool off = ui_->offscreenCheckLabel->isEnabled() && offscreenChecked_;
    // A hidden off-screen check doesn't count: its flag starts true and would otherwise make a row
    // with only the on-screen check look checked.
    return ui_->offscreenCheckWidget->isHidden() ? on : on || off;
}

bool TestWidget::isAllChecked() const
{
    const bool on = ui_->onscreenCheckLabel->isEnabled() && onscreenChecked_;
    const bool off = ui_->offscreenCheckLabel->isEnabled() && offscreenChecked_;
    return ui_->offscreenCheckWidget->isHidden() ? on : on && off;
}

QList<QByteArray> TestWidget::checkedTestIds() const
{
    QList<QByteArray> ids;
    if (!isEnabled()) return ids;
    // Each variant goes by its flag and its id; whether its check is shown plays no part. An id
    // that was never set keeps its variant out of the list.
    if (onscreenChecked_ && !onscreenTestId_.isEmpty()) ids << onscreenTestId_;
    if (offscreenChecked_ && !offscreenTestId_.isEmpty()) ids << offscreenTestId_;
    return ids;
}

void TestWidget::setCheckPanelVisible(bool visible) { ui_->checkPanel->setVisible(visible); }

void TestWidget::setResultPanelVisible(bool visible) { ui_->resultPanel->setVisible(visible); }

void TestWidget::setOffscreenCheckVisible(bool visible)
{
    ui_->offscreenCheckWidget->setVisible(visible);
    ui_->verticalLine1->setVisible(visible);
}

// Unlike !isHidden(), also false while the row or a parent is not shown.
bool TestWidget::isOffscreenCheckVisible() const { return ui_->offscreenCheckWidget->isVisible(); }

void TestWidget::setOffscreenResultVisible(bool visible)
{
    ui_->offscreenResultWidget->setVisible(visible);
    ui_->verticalLine3->setVisible(visible);
}

bool TestWidget::isOffscreenResultVisible() const { return ui_->offscreenResultWidget->isVisible(); }

void TestWidget::setOnscreenArrowVisible(bool visible) { ui_->onscreenArrowLabel->setVisible(visible); }

bool TestWidget::isOnscreenArrowVisible() const { return ui_->onscreenArrowLabel->isVisible(); }

void TestWidget::setOffscreenArrowVisible(bool visible) { ui_->offscreenArrowLabel->setVisible(visible); }

bool TestWidget::isOffscreenArrowVisible() const { return ui_->offscreenArrowLabel->isVisible(); }

void TestWidget::setDescriptionVisible(bool visible) { ui_->descriptionLabel->setVisible(visible); }

// Connections add up, so a second call with true makes onSelected() run twice per signal, which
// only sets the same style again. One call with false drops them all.
void TestWidget::setSelectable(bool selectable)
{
    selectable_ = selectable;
    if (selectable) {
        connect(this, &SelectableWidget::selected, this, &TestWidget::onSelected);
        connect(this, &SelectableWidget::deselected, this, &TestWidget::onDeselected);
    } else {
        disconnect(this, &SelectableWidget::selected, this, &TestWidget::onSelected);
        disconnect(this, &SelectableWidget::deselected, this, &TestWidget::onDeselected);
    }
}

void TestWidget::localize()
{
    setTitle(title_);
    setDescription(description_);
    setIncompatibleText(incompatibleText_);
}

void TestWidget::clickCheckOnscreen()
{
    // The new state is set before the signals, so a slot that asks isOnscreenChecked() gets it.
    setOnscreenChecked(!onscreenChecked_);
    emit toggled(true);
    emit clicked();
}

void TestWidget::clickCheckOffscreen()
{
    setOffscreenChecked(!offscreenChecked_);
    emit toggled(false);
    emit clicked();
}

void TestWidget::clickResultOnscreen() { emit resultClicked(index_.sibling(index_.row(), 0)); }

void TestWidget::clickResultOffscreen() { emit resultClicked(index_.sibling(index_.row(), 1)); }

void TestWidget::clickDescription()
{
    emit descriptionClicked();
    if (selectable_) select();
}

void TestWidget::onSelected()
{
    ui_->descriptionPanel->setStyleSheet(
        QString("QWidget { background-color: %1; }").arg(property("selectColor").toString()));
}

void TestWidget::onDeselected()
{
    ui_->descriptionPanel->setStyleSheet(
        QString("QWidget { background-color: %1; }").arg(property("unselectColor").toString()));
}

// Worked out anew for each mouse event from the current sizes. The width of verticalLine0 counts
// for both gaps: a 400 pixel description, 1 pixel lines and an 80 pixel check put the on-screen
// area at x = 401 to 480 and the off-screen one from 482 on.
TestWidget::HitAreas TestWidget::hitAreas() const
{
    HitAreas areas;
    const int separator = ui_->verticalLine0->width();
    areas.description = QRect(QPoint(0, 0), ui_->descriptionPanel->size());
    QWidget* on = nullptr;
    QWidget* off = nullptr;
    // When both panels are shown the checks win; when neither is, only the description can be hit.
    if (!ui_->checkPanel->isHidden()) {
        on = ui_->onscreenCheckWidget;
        off = ui_->offscreenCheckWidget;
    } else if (!ui_->resultPanel->isHidden()) {
        on = ui_->onscreenResultWidget;
        off = ui_->offscreenResultWidget;
    }
    if (on) {
        areas.onscreen = QRect(QPoint(ui_->descriptionPanel->width() + separator, 0), on->size());
        areas.offscreen = QRect(QPoint(areas.onscreen.left() + on->width() + separator, 0), off->size());
    }
    return areas;
}

void TestWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const HitAreas areas = hitAreas();
    const bool checks = !ui_->checkPanel->isHidden();
    const QPoint at = event->pos();
    QWidget* target = nullptr;
    if (areas.onscreen.contains(at))
        target = checks ? ui_->onscreenCheckWidget : ui_->onscreenResultWidget;
    else if (areas.offscreen.contains(at))
        target = checks ? ui_->offscreenCheckWidget : ui_->offscreenResultWidget;
    else if (areas.description.contains(at))
        target = ui_->descriptionPanel;
    pressTracker_.press(event, target);
}

void TestWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget* const pressed = pressTracker_.release(event);
    if (!pressed) return;
    const HitAreas areas = hitAreas();
    const QPoint at = event->pos();
    // The place and the pressed widget both have to match, so a press on one check released on the
    // other does nothing.
    if (areas.description.contains(at) && pressed == ui_->descriptionPanel)
        clickDescription();
    else if (areas.onscreen.contains(at) && pressed == ui_->onscreenCheckWidget)
        clickCheckOnscreen();
    else if (areas.offscreen.contains(at) && pressed == ui_->offscreenCheckWidget)
        clickCheckOffscreen();
    else if (areas.onscreen.contains(at) && pressed == ui_->onscreenResultWidget)
        clickResultOnscreen();
    else if (areas.offscreen.contains(at) && pressed == ui_->offscreenResultWidget)
        clickResultOffscreen();
}

void TestWidget::resizeEvent(QResizeEvent*) { fitTexts(); }

bool TestWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A Resize event arrives after the label has taken its new size, so the setters measure the
    // right width. The event is then passed on, not swallowed, as the label needs it too.
    if (event->type() == QEvent::Resize) {
        if (watched == ui_->titleLabel) setTitle(title_);
        if (watched == ui_->descriptionLabel) setDescription(description_);
    }
    return SelectableWidget::eventFilter(watched, event);
}

void TestWidget::showEvent(QShowEvent*) { fitTexts(); }

void TestWidget::changeEvent(QEvent* event)
{
    if (event->type() != QEvent::EnabledChange) return;
    const bool enabled = isEnabled();
    ui_->incompatibleLabel->setVisible(!enabled);
    // a check the disabled row hid stays hidden: the owner shows it again
    setOffscreenCheckVisible(enabled && ui_->offscreenCheckLabel->isVisibleTo(this));
    // The labels have followed the row's state by now, so in an enabled row only a label disabled
    // on its own fails this test, and it stays hidden.
    ui_->onscreenCheckLabel->setVisible(enabled && ui_->onscreenCheckLabel->isEnabled());
    ui_->offscreenCheckLabel->setVisible(enabled && ui_->offscreenCheckLabel->isEnabled());
}
