/*
 * Fills the description panel: texts are translated as they are set, and the picture reaches its
 * label either as a style rule built from a path or as a pixmap. The close button's click is
 * passed on as the panel's own signal, so hiding the panel is left to whoever listens. Only the
 * button's text is renewed by localize, which the constructor also calls to set it at first.
 */
#include "widgets/description_widget.h"

#include <QPixmap>

#include "foundation/builtin_resources.h"
#include "ui_DescriptionWidget.h"
#include "foundation/pictures.h"
#include "foundation/text_helpers.h"

GUI_BUILTIN_RESOURCES(gui_images);

DescriptionWidget::DescriptionWidget(QWidget* parent) : QWidget(parent), ui_(new Ui::DescriptionWidget)
{
    ui_->setupUi(this);
    connect(ui_->descriptionCloseButton, &QPushButton::clicked, this, &DescriptionWidget::closeClicked);
    localize();
}

DescriptionWidget::~DescriptionWidget() = default;

void DescriptionWidget::setTitle(const QString& title)
{
    title_ = title;
    ui_->descriptionTitleLabel->setText(translate(title));
}

void DescriptionWidget::setDescription(const QString& description, const QStringList& arguments)
{
    description_ = description;
    descriptionArguments_ = arguments;
    ui_->descriptionLabel->setText(translate(description, arguments));
}

void DescriptionWidget::setPicture(const QString& path)
{
    // the path comes from the test list: quoted, it stays inside the url()
    ui_->testPictureLabel->setStyleSheet(
        QString("QLabel#testPictureLabel { border-image: url(%1) 0 0 0 0 stretch stretch; }")
            .arg(widgets::styleSheetString(path), 0, QLatin1Char(' ')));
}

// The pixmap is the label's content, while setPicture sets a border image through the style sheet;
// neither call clears the other.
void DescriptionWidget::setPixmap(const QPixmap& pixmap) { ui_->testPictureLabel->setPixmap(pixmap); }

QString DescriptionWidget::fullPicturePath(const QString& iconPath)
{
    // The match is case-sensitive, so a name ending in .PNG comes back unchanged. For a.png the
    // last four characters go and a_full.png results.
    if (!iconPath.endsWith(".png")) return iconPath;
    return iconPath.left(iconPath.size() - 4) + "_full.png";
}

void DescriptionWidget::localize() { ui_->descriptionCloseButton->setText(translate("Close")); }
