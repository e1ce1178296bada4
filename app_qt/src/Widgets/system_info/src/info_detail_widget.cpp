/*
 * Holds an attribute's key and value directly in the two labels of its form, so the getters return
 * what the labels show and no second copy can differ.
 */
#include "widgets/info_detail_widget.h"

#include "foundation/form_layout.h"
#include "ui_InfoDetailWidget.h"

InfoDetailWidget::InfoDetailWidget(QWidget* parent) : QWidget(parent), ui_(new Ui::InfoDetailWidget)
{
    ui_->setupUi(this);
}

// Defined here because unique_ptr needs the complete form class to delete it, and the header only
// declares that class.
InfoDetailWidget::~InfoDetailWidget() = default;

InfoDetailWidget* InfoDetailWidget::create(const QString& key, const QString& value, QWidget* parent)
{
    auto* row = new InfoDetailWidget(parent);
    row->setKey(key);
    row->setValue(value);
    return row;
}

void InfoDetailWidget::setKey(const QString& key) { ui_->keyLabel->setText(key); }

QString InfoDetailWidget::key() const { return ui_->keyLabel->text(); }

void InfoDetailWidget::setValue(const QString& value) { ui_->valueLabel->setText(value); }

QString InfoDetailWidget::value() const { return ui_->valueLabel->text(); }

void InfoDetailWidget::setStretch(int keyStretch, int valueStretch)
{
    // The factors share out the width in proportion: 2 and 1 on 300 pixels aim at 200 and 100.
    QBoxLayout& row = formLayout<QBoxLayout>(ui_->mainWidget);
    row.setStretchFactor(ui_->keyLabel, keyStretch);
    row.setStretchFactor(ui_->valueLabel, valueStretch);
}
