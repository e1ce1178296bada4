/*
 * Fills the two labels of a history row and turns its selection signals into a background colour.
 * The constructor connects selected and deselected through setHighlighting; after that each signal
 * runs a slot that hands setBackground the name of a colour property, which is read anew every
 * time.
 */
#include "widgets/results_history_item_widget.h"

#include "ui_ResultsHistoryItemWidget.h"

ResultsHistoryItemWidget::ResultsHistoryItemWidget(const QString& major, const QString& minor, QWidget* parent)
    : SelectableWidget(parent), ui_(new Ui::ResultsHistoryItemWidget)
{
    ui_->setupUi(this);
    ui_->majorLabel->setText(major);
    ui_->minorLabel->setText(minor);
    // The hidden label gives up its space in the layout, so the first line must be centred
    // vertically instead of keeping the form's alignment.
    if (minor.isEmpty()) {
        ui_->minorLabel->hide();
        ui_->majorLabel->setAlignment(Qt::AlignVCenter);
    }
    ui_->arrowLabel->hide();
    setHighlighting(true);
}

ResultsHistoryItemWidget::~ResultsHistoryItemWidget() = default;

void ResultsHistoryItemWidget::setBold(bool bold)
{
    ui_->majorLabel->setStyleSheet(bold ? "QLabel#majorLabel { font-weight: bold; } "
                                        : "QLabel#majorLabel { font-weight: normal; } ");
}

QString ResultsHistoryItemWidget::majorText() const { return ui_->majorLabel->text(); }

QString ResultsHistoryItemWidget::minorText() const { return ui_->minorLabel->text(); }

void ResultsHistoryItemWidget::setArrowVisible(bool visible) { ui_->arrowLabel->setVisible(visible); }

void ResultsHistoryItemWidget::setHighlighting(bool highlighting)
{
    if (highlighting) {
        // Qt::UniqueConnection keeps a repeated call with true from connecting the slots twice.
        connect(this, &SelectableWidget::selected, this, &ResultsHistoryItemWidget::onSelected, Qt::UniqueConnection);
        connect(this, &SelectableWidget::deselected, this, &ResultsHistoryItemWidget::onDeselected,
                Qt::UniqueConnection);
    } else {
        // Only later signals are cut off; the background stays as it was last set.
        disconnect(this, &SelectableWidget::selected, this, &ResultsHistoryItemWidget::onSelected);
        disconnect(this, &SelectableWidget::deselected, this, &ResultsHistoryItemWidget::onDeselected);
    }
}

void ResultsHistoryItemWidget::onSelected() { setBackground("selectColor"); }

void ResultsHistoryItemWidget::onDeselected() { setBackground("unselectColor"); }

void ResultsHistoryItemWidget::setBackground(const char* colourProperty)
{
    // every QWidget inside the container, the labels too
    ui_->containerWidget->setStyleSheet(
        QString("QWidget { background-color: %1; }").arg(property(colourProperty).toString()));
}
