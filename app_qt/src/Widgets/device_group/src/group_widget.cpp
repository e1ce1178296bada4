/*
 * Draws a group's header bar with its name, an optional check picture and optional column
 * captions, and turns a press and release into signals. The check is a plain label, so state_
 * holds the truth and setChecked redraws the picture from it without a signal. A click flips the
 * check if it is there and then reports itself.
 */
#include "widgets/group_widget.h"

#include <QMouseEvent>

#include "ui_GroupWidget.h"
#include "foundation/pictures.h"
#include "foundation/text_helpers.h"

GroupWidget::GroupWidget(const QString& groupName, QWidget* parent)
    : QWidget(parent), ui_(new Ui::GroupWidget), groupName_(groupName)
{
    ui_->setupUi(this);
    pixelRatio_ = devicePixelRatioF();
    // Needs pixelRatio_ set first, since the picture's name depends on it. A header starts out
    // checked.
    setChecked(true);
    localize();
}

GroupWidget::~GroupWidget() = default;

QString GroupWidget::checkStyle(bool checked) const
{
    const QString picture = checked ? "group_checkbox_check.png" : "group_checkbox_uncheck.png";
    return widgets::pictureRule("QLabel#checkLabel { border-image: url(:/<picture>) 0 0 0 0 stretch stretch; }",
                                widgets::pictureName(picture, pixelRatio_));
}

void GroupWidget::setChecked(bool checked)
{
    state_ = checked;
    ui_->checkLabel->setStyleSheet(checkStyle(checked));
}

void GroupWidget::setCheckVisible(bool visible) { ui_->checkLabel->setVisible(visible); }

void GroupWidget::setOnOffscreenVisible(bool visible)
{
    ui_->onOffscreenWidget->setVisible(visible);
    ui_->verticalLine0->setVisible(visible);
}

void GroupWidget::localize()
{
    ui_->groupLabel->setText(translate(groupName_));
    ui_->onscreenLabel->setText(translate("Onscreen"));
    ui_->offscreenLabel->setText(translate("Offscreen"));
}

void GroupWidget::mousePressEvent(QMouseEvent* event) { pressTracker_.press(event, this); }

void GroupWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (pressTracker_.releaseOn(event, this)) handleClick();
}

void GroupWidget::handleClick()
{
    // the check label's own flag: the header need not be shown for it to count
    if (!ui_->checkLabel->isHidden()) {
        // The state changes before toggled goes out, so a listener that reads state() gets the new
        // value. clicked comes last, with or without a check.
        setChecked(!state_);
        emit toggled(state_);
    }
    emit clicked();
}
