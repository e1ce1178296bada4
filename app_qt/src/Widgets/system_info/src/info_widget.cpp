/*
 * Shows one row of system information: an icon, a title, two texts and a block of attributes
 * marked as supported or not. Attributes arrive through attributesModel_, whose change signals
 * rebuild the block from the model's rows. Texts and names are kept as given, so localize() can
 * translate them again after a language change. A mouse press and release on the part right of the
 * icon panel end in click(), which emits clicked() only while the arrow is set visible.
 */
#include "widgets/info_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>

#include "foundation/builtin_resources.h"
#include "foundation/form_layout.h"
#include "foundation/item_roles.h"
#include "ui_InfoWidget.h"
#include "foundation/pictures.h"
#include "foundation/text_helpers.h"
#include "widgets/info_texts.h"

GUI_BUILTIN_RESOURCES(widget_images);

namespace {

// An entry is a key label and a mark, so a full line holds 2 * 4 widgets and the closing spacer,
// nine items.
constexpr int kEntriesPerLine = 4;

QString keyText(const QString& name) { return info_texts::attributeName(name) + ":"; }

}  // namespace

InfoWidget::InfoWidget(const QString& title, const QIcon& icon, const QString& major, const QString& minor,
                       QWidget* parent)
    : QWidget(parent), ui_(new Ui::InfoWidget), title_(title), major_(major), minor_(minor)
{
    ui_->setupUi(this);
    if (devicePixelRatio() > 1)
        ui_->openArrowLabel->setStyleSheet("QLabel { border-image: url(:/retina_arrow.png) 0 0 0 0 stretch stretch; }");
    ui_->titleIcon->setPixmap(icon.pixmap(ui_->titleIcon->size(), QIcon::Normal, QIcon::Off));
    // Whether the texts show is settled here from the constructor's arguments; setMajor() and
    // setMinor() change only the text.
    ui_->minorLabel->setVisible(!minor_.isEmpty());
    ui_->majorLabel->setVisible(!major_.isEmpty());
    // updateGadgets() shows the block later if rows arrive beside texts.
    ui_->gadgetWidget->setVisible(major_.isEmpty() && minor_.isEmpty());
    ui_->openArrowLabel->hide();
    localize();
    connect(&attributesModel_, &CursorListModel::dataChanged, this, &InfoWidget::updateGadgets);
    connect(&attributesModel_, &CursorListModel::modelReset, this, &InfoWidget::updateGadgets);
}

InfoWidget::~InfoWidget() = default;

void InfoWidget::setArrowVisible(bool visible) { ui_->openArrowLabel->setVisible(visible); }

// Reads the explicit flag, so the answer holds before the row itself is on screen.
bool InfoWidget::isArrowVisible() const { return !ui_->openArrowLabel->isHidden(); }

void InfoWidget::setCursor(std::shared_ptr<bsvc::Cursor> cursor) { attributesModel_.setCursor(std::move(cursor)); }

void InfoWidget::setMajor(const QString& major)
{
    major_ = major;
    ui_->majorLabel->setText(info_texts::titleLine(major_));
}

void InfoWidget::setMinor(const QString& minor)
{
    minor_ = minor;
    ui_->minorLabel->setText(info_texts::titleLine(minor_));
}

void InfoWidget::localize()
{
    ui_->titleLabel->setText(translate(title_));
    setMajor(major_);
    setMinor(minor_);
    for (int i = 0; i < keyLabels_.size(); ++i) keyLabels_[i]->setText(keyText(keys_[i]));
}

void InfoWidget::click()
{
    if (isArrowVisible()) emit clicked();
}

void InfoWidget::removeGadgets()
{
    // a deleted line takes its spacers along, not its labels
    while (QLayoutItem* line = ui_->gadgetWidget->layout()->takeAt(0)) delete line;
    qDeleteAll(ui_->gadgetWidget->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly));
    // Goes with the deletion above: localize() would otherwise write to deleted labels.
    keyLabels_.clear();
    keys_.clear();
}

void InfoWidget::updateGadgets()
{
    // refreshed attributes replace the ones shown
    removeGadgets();
    if (attributesModel_.rowCount() > 0) ui_->gadgetWidget->show();
    QHBoxLayout* line = nullptr;
    int entries = 0, onLine = 0;
    for (int row = 0; row < attributesModel_.rowCount(); ++row) {
        const QModelIndex index = attributesModel_.index(row, 0);
        if (!line) {
            line = new QHBoxLayout;
            // Inserting at 0 puts each new line on top: of six rows, 5 and 6 stand above 1 to 4.
            formLayout<QBoxLayout>(ui_->gadgetWidget).insertLayout(0, line);
            line->setSpacing(5);
        }
        const QString name = index.data(Qt::DisplayRole).toString();
        auto* key = new QLabel(keyText(name), ui_->gadgetWidget);
        key->setTextFormat(Qt::PlainText);
        key->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        keyLabels_.append(key);
        keys_.append(name);
        line->addWidget(key);

        auto* mark = new QLabel(ui_->gadgetWidget);
        mark->setMinimumSize(14, 14);
        mark->setMaximumSize(14, 14);
        mark->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        mark->setAlignment(Qt::AlignCenter);
        const bool supported = index.data(ValueRole).toBool();
        mark->setStyleSheet(widgets::pictureRule("QLabel { border-image: url(:/<picture>) 0 0 0 0 stretch stretch; }",
                                                 supported ? "support.png" : "notsupport.png"));
        line->addWidget(mark);

        ++entries;
        ++onLine;
        // A line gets one spacer, at its fourth entry or after the last row: six rows get it after
        // entries 4 and 6, four rows only after entry 4.
        if (entries == attributesModel_.rowCount() || onLine == kEntriesPerLine)
            line->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Preferred));
        if (onLine == kEntriesPerLine) {
            onLine = 0;
            line = nullptr;
        }
    }
}

// In the row's coordinates, reckoned from widths: with a 60 pixel icon panel and a 1 pixel line
// the area starts at x = 61.
QRect InfoWidget::clickableArea() const
{
    return QRect(QPoint(ui_->iconPanel->width() + ui_->verticalLine->width(), 0), ui_->infoPanel->size());
}

QWidget* InfoWidget::targetAt(const QPoint& pos) const
{
    return clickableArea().contains(pos) ? ui_->infoPanel : nullptr;
}

void InfoWidget::mousePressEvent(QMouseEvent* event) { pressTracker_.press(event, targetAt(event->pos())); }

void InfoWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (pressTracker_.releaseOn(event, targetAt(event->pos()))) click();
}
