/*
 * Shows one device's score as a row of labels over a painted bar. The setters keep the values they
 * are given and derive the label texts, the bar's share and its colour; paintEvent() uses only the
 * derived share and colour. Order matters: setMaxScore() divides the stored score and
 * setUnitText() looks at the stored score text, so both belong after setScore(). localize() runs
 * the stored values through all the setters in that order.
 */
#include "widgets/compare_widget.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "foundation/builtin_resources.h"
#include "ui_CompareWidget.h"
#include "widgets/score_texts.h"
#include "foundation/text_helpers.h"

GUI_BUILTIN_RESOURCES(widget_images);

// Shared by all rows; a row picks up a change at its next setScore() or localize().
int CompareWidget::scoreDecimals = 1;

CompareWidget::CompareWidget(QWidget* parent) : QWidget(parent), ui_(new Ui::CompareWidget)
{
    ui_->setupUi(this);
    barColor_ = property("barColor").toString();
}

CompareWidget::~CompareWidget() = default;

CompareWidget* CompareWidget::create(const QString& name, const QString& secondLine, double score, double maxScore,
                                     double secondaryScore, const QString& unit, const QIcon& icon, QWidget* parent)
{
    auto* row = new CompareWidget(parent);
    row->setScore(score, secondaryScore);
    row->setMaxScore(maxScore);
    row->setTexts(name, secondLine);
    row->setUnitText(unit);
    const QPixmap picture = icon.pixmap(row->ui_->deviceIconLabel->size(), QIcon::Normal, QIcon::Off);
    if (!picture.isNull()) row->ui_->deviceIconLabel->setPixmap(picture);
    row->localize();
    return row;
}

void CompareWidget::setScore(double score, double secondaryScore)
{
    score_ = score;
    secondaryScore_ = secondaryScore;
    scoreText_ = widgets::scoreText(score, scoreDecimals);
    // Only the no-score key is looked up in the dictionary; a formatted number goes to the label
    // as it is.
    ui_->scoreLabel->setText(scoreText_ == widgets::kNoScoreKey ? translate(scoreText_) : scoreText_);
    widgets::showFrameRate(ui_->fpsLabel, secondaryScore);
}

void CompareWidget::setMaxScore(double maxScore)
{
    maxScore_ = maxScore;
    // no usable share without both scores (NaN included): no bar; beyond the maximum a full one
    const double share = score_ > 0 && maxScore > 0 ? score_ / maxScore : 0.0;
    // A NaN input already fails the comparisons above, but infinity over infinity passes them and
    // gives NaN here. Otherwise 150 of 200 gives 0.75, and 250 of 200 is cut from 1.25 to 1.
    ratio_ = std::isnan(share) ? 0.0 : std::min(share, 1.0);
}

int CompareWidget::barWidth(int rowWidth) const
{
    // Rounds to the nearest pixel: a row of 301 at a ratio of 0.5 gives 150.5 and so 151.
    return static_cast<int>(std::floor(rowWidth * ratio_ + 0.5));
}

void CompareWidget::setTexts(const QString& name, const QString& secondLine)
{
    name_ = name;
    secondLine_ = translate(secondLine);
    ui_->deviceNameLabel->setText(translate(name_));
    // Tests for null, not for empty: an empty text that is not null keeps the arrow and the
    // ordinary bar colour.
    if (secondLine_.isNull()) {
        ui_->manufacturerLabel->hide();
        ui_->openArrowLabel->hide();
        ui_->deviceNameLabel->setAlignment(Qt::AlignVCenter);
        ui_->descriptionPanel->layout()->setContentsMargins(6, 6, 32, 6);
        ui_->deviceIconLabel->setStyleSheet("QLabel#deviceIconLabel{ background-color: transparent; }");
        barColor_ = property("yourBarColor").toString();
    } else {
        ui_->manufacturerLabel->setText(translate(secondLine_));
    }
}

void CompareWidget::setUnitText(const QString& unit)
{
    unit_ = unit;
    if (scoreText_ != widgets::kNoScoreKey) {
        ui_->metricLabel->setText(unit_);
        ui_->metricLabel->show();
    } else {
        ui_->metricLabel->hide();
    }
}

void CompareWidget::reset()
{
    // Comes first so that the score text is the no-score key when setUnitText() runs, which then
    // hides the unit label.
    setScore(-1, -1);
    setUnitText(QString());
    hide();
}

void CompareWidget::setDecimals(int decimals) { scoreDecimals = decimals; }

int CompareWidget::decimals() { return scoreDecimals; }

void CompareWidget::localize()
{
    setScore(score_, secondaryScore_);
    setMaxScore(maxScore_);
    setTexts(name_, secondLine_);
    setUnitText(unit_);
}

void CompareWidget::mousePressEvent(QMouseEvent* event) { pressTracker_.press(event, this); }

void CompareWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The tracker compares the release with the press it was given, so a release alone is not
    // enough for a click.
    if (pressTracker_.releaseOn(event, this)) emit clicked();
}

void CompareWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(property("barBackgroundColor").toString()));
    // Drawn after the background, which would otherwise cover it; the child labels are painted
    // later and stay on top. At a ratio of 0 the rectangle is empty and nothing is drawn.
    painter.fillRect(QRect(0, 0, barWidth(width()), height()), QColor(barColor_));
}

void CompareWidget::changeEvent(QEvent* event) { event->accept(); }
