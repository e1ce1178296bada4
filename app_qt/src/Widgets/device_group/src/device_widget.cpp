/*
 * Shows one device as a row with a name, a type picture, a comment and a radio button that can be
 * checked but not unchecked by the user. Code checks the row through setChecked, which blocks the
 * button's signal, while a user's check reaches onRadioButtonToggled, which repaints through
 * setChecked and then emits toggled. A left press and release in the area around the button are
 * turned into a click of the button, so both ways end in that slot.
 */
#include "widgets/device_widget.h"

#include <QMouseEvent>

#include "foundation/builtin_resources.h"
#include "ui_DeviceWidget.h"
#include "foundation/pictures.h"
#include "foundation/text_helpers.h"

// the type pictures
GUI_BUILTIN_RESOURCES(gui_images);

namespace {

struct TypeStem {
    const char* type;
    const char* stem;
};

// Compared as whole, case-sensitive strings, so "igpu" or "GPU" finds no entry.
const TypeStem kTypeStems[] = {
    {"ACC", "config_acc"},   {"CPU", "config_cpu"},   {"dGPU", "config_dgpu"},
    {"iGPU", "config_igpu"}, {"mGPU", "config_mgpu"}, {"CPU-iGPU", "config_soc"},
};

const char kImageRule[] = "QLabel#imageLabel {     border-image: url(:/<picture>) 0 0 0 0 stretch stretch;     }";

}  // namespace

DeviceWidget::DeviceWidget(QWidget* parent) : QWidget(parent), ui_(new Ui::DeviceWidget)
{
    ui_->setupUi(this);
    // Read once: setType picks its pictures with this ratio for the life of the row.
    pixelRatio_ = devicePixelRatioF();
    if (pixelRatio_ > 1) {
        ui_->imageLabel->setStyleSheet(widgets::pictureRule(kImageRule, "retina_cpu.png"));
        ui_->radioButton->setStyleSheet(
            "QRadioButton::indicator:unchecked { border-image: url(:/retina_checkbox_uncheck.png) 0 0 0 0 stretch stretch; }"
            "QRadioButton::indicator:checked { border-image: url(:/retina_checkbox_check.png) 0 0 0 0 stretch stretch; }");
    }
    connect(ui_->radioButton, &QRadioButton::toggled, this, &DeviceWidget::onRadioButtonToggled);
}

DeviceWidget::~DeviceWidget() = default;

void DeviceWidget::setName(const QByteArray& name) { ui_->deviceNameLabel->setText(QString::fromUtf8(name)); }

QString DeviceWidget::typePicture(const QByteArray& type, qreal devicePixelRatio)
{
    // An unknown type leaves the stem empty. The result is then ".png", or "retina_.png" above
    // ratio 1, which names no picture, and the label stays blank.
    QString stem;
    for (const TypeStem& entry : kTypeStems)
        if (type == entry.type) stem = entry.stem;
    return widgets::pictureName(stem + ".png", devicePixelRatio);
}

void DeviceWidget::setType(const QByteArray& type)
{
    ui_->imageLabel->setStyleSheet(widgets::pictureRule(kImageRule, typePicture(type, pixelRatio_)));
}

void DeviceWidget::setComment(const QByteArray& comment)
{
    ui_->commentLabel->setText(translate(QString::fromUtf8(comment)));
}

void DeviceWidget::setChecked(bool checked)
{
    {
        // Without the blocker, setChecked(false) would run onRadioButtonToggled, which checks the
        // button again.
        const QSignalBlocker blocker(ui_->radioButton);
        ui_->radioButton->setChecked(checked);
    }
    const QString colour = property(checked ? "selectColor" : "unselectColor").toString();
    ui_->checkWidget->setStyleSheet(QString("QWidget#checkWidget { background-color: %1 }").arg(colour));
    // the high-resolution pictures at every ratio: the radio button draws them scaled down
    ui_->radioButton->setStyleSheet(widgets::pictureRule(
        "QRadioButton::indicator:unchecked { background-color: <colour>; border-image: "
        "url(:/retina_checkbox_uncheck.png) 0 0 0 0 stretch stretch; } "
        "QRadioButton::indicator:checked { background-color: <colour>; border-image: "
        "url(:/retina_checkbox_check.png) 0 0 0 0 stretch stretch; }",
        QString(), colour));
}

bool DeviceWidget::isChecked() const { return ui_->radioButton->isChecked(); }

void DeviceWidget::setAvailable(bool available)
{
    // The radio button and the comment take turns: an available row shows the button, an
    // unavailable one its comment.
    setEnabled(available);
    ui_->radioButton->setVisible(available);
    ui_->commentLabel->setVisible(!available);
}

void DeviceWidget::onRadioButtonToggled(bool checked)
{
    if (checked) {
        // The button is already on here; the call is for the colours of the check area.
        setChecked(true);
        emit toggled(true);
        return;
    }
    // The user's uncheck is undone with signals blocked, so listeners hear nothing of it.
    const QSignalBlocker blocker(ui_->radioButton);
    ui_->radioButton->setChecked(true);
}

QRect DeviceWidget::checkArea() const
{
    // In the row's coordinates: a title 500 wide and a space 10 wide put the left edge at x = 510.
    return QRect(QPoint(ui_->titleWidget->width() + ui_->verticalSpace->width(), 0), ui_->checkWidget->size());
}

void DeviceWidget::mousePressEvent(QMouseEvent* event)
{
    // A press elsewhere records null, so its release inside the check area does not click.
    pressTracker_.press(event, checkArea().contains(event->pos()) ? ui_->checkWidget : nullptr);
}

void DeviceWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // the target stays set: later releases in the area click again
    if (checkArea().contains(event->pos()) && pressTracker_.pressed() == ui_->checkWidget) ui_->radioButton->click();
}
