/*
 * Shows one test's result for two sides in a row, with arrows that point out the leader. Each
 * score setter stores its values, then refreshes the texts, the unit labels and the indicator from
 * the stored members, so the setters can run in any order. The indicator step compares both scores
 * and passes a state, two picture names and a lead text to one method that writes the arrow
 * labels. After a language change, localize runs the setters again with the stored values.
 */
#include "widgets/duel_widget.h"

#include <QIcon>

#include <algorithm>

#include "foundation/builtin_resources.h"
#include "ui_DuelWidget.h"
#include "widgets/score_texts.h"
#include "foundation/text_helpers.h"

GUI_BUILTIN_RESOURCES(widget_images);

namespace {

const double kNoResult = -1;

// The side, Left or Right, completes the object name, so the rule reaches that one arrow label and
// not its neighbour.
QString arrowRule(const char* side, const QString& picture)
{
    return QString("QLabel#indicatorLabel%1{ border-image: url(%2) stretch stretch 0 0 0 0; }").arg(side, picture);
}

}  // namespace

DuelWidget::DuelWidget(QWidget* parent) : QWidget(parent), ui_(new Ui::DuelWidget) { ui_->setupUi(this); }

DuelWidget::~DuelWidget() = default;

DuelWidget* DuelWidget::create(const QString& title, const QIcon& icon, double yourScore, double yourFps,
                               double otherScore, double otherFps, const QString& metric, QWidget* parent)
{
    auto* row = new DuelWidget(parent);
    row->setTitle(title);
    row->setYourScore(yourScore, yourFps);
    row->setOtherScore(otherScore, otherFps);
    row->setMetric(metric);
    row->localize();
    row->ui_->testIconLabel->setPixmap(icon.pixmap(row->ui_->testIconLabel->size(), QIcon::Normal, QIcon::Off));
    return row;
}

void DuelWidget::setTitle(const QString& title)
{
    title_ = title;
    ui_->testNameLabel->setText(translate(title_));
}

// Callers store the score first, because the two updates at the end read the members and not these
// arguments.
void DuelWidget::showSide(double score, double fps, QLabel* scoreLabel, QLabel* fpsLabel)
{
    const QString text = widgets::scoreText(score);
    scoreLabel->setText(text == widgets::kNoScoreKey ? translate(text) : text);
    widgets::showFrameRate(fpsLabel, fps);
    updateMetricLabels();
    updateIndicator();
}

void DuelWidget::setYourScore(double score, double fps)
{
    yourScore_ = score;
    yourFps_ = fps;
    showSide(score, fps, ui_->yourScoreLabel, ui_->yourFpsLabel);
}

void DuelWidget::setOtherScore(double score, double fps)
{
    otherScore_ = score;
    otherFps_ = fps;
    showSide(score, fps, ui_->otherScoreLabel, ui_->otherFpsLabel);
}

void DuelWidget::setMetric(const QString& metric)
{
    metric_ = metric;
    ui_->yourMetricLabel->setText(metric_);
    ui_->otherMetricLabel->setText(metric_);
    updateMetricLabels();
    updateIndicator();
}

void DuelWidget::localize()
{
    setTitle(title_);
    setYourScore(yourScore_, yourFps_);
    setOtherScore(otherScore_, otherFps_);
    setMetric(metric_);
}

void DuelWidget::updateMetricLabels()
{
    // Only -1 hides the unit; a score of 0 keeps it, although its text is the missing-score one.
    ui_->yourMetricLabel->setVisible(yourScore_ != kNoResult);
    ui_->otherMetricLabel->setVisible(otherScore_ != kNoResult);
}

// Needs both values above zero and high not below low. Scores 2098 and 1234 give a lead of 0.7002,
// shown as 70.02%; from double upwards the ratio itself is shown, so 3000 to 1000 gives x3.00.
QString DuelWidget::leadText(double high, double low)
{
    const double lead = high / low - 1;
    if (lead < 1) return QString::number(lead * 100, 'f', 2) + "%";
    return "x" + QString::number(lead + 1, 'f', 2);
}

void DuelWidget::updateIndicator()
{
    // a side without a score (also 0 or below) has no lead to show
    if (!(yourScore_ > 0) || !(otherScore_ > 0)) {
        showIndicator(Indicator::Hidden, nullptr, nullptr, QString());
        return;
    }
    const double high = std::max(yourScore_, otherScore_), low = std::min(yourScore_, otherScore_);
    if (high / low - 1 < kCloseThreshold)
        showIndicator(Indicator::Draw, "blueArrowLeft", "blueArrowRight", QString());
    else if (yourScore_ >= otherScore_)
        showIndicator(Indicator::YourLead, "greenArrow", "blankArrow", leadText(high, low));
    else
        showIndicator(Indicator::OtherLead, "blankArrow", "redArrow", leadText(high, low));
}

void DuelWidget::showIndicator(Indicator state, const char* leftImage, const char* rightImage, const QString& lead)
{
    indicator_ = state;
    leadText_ = lead;
    const bool shown = state != Indicator::Hidden;
    ui_->indicatorLabelLeft->setVisible(shown);
    ui_->indicatorLabelRight->setVisible(shown);
    // Hidden labels keep their former style and text, which the next visible state overwrites.
    if (!shown) return;
    // The image names are properties of this widget and their values go into url(), so a misspelt
    // name gives an empty path.
    ui_->indicatorLabelLeft->setStyleSheet(arrowRule("Left", property(leftImage).toString()));
    ui_->indicatorLabelRight->setStyleSheet(arrowRule("Right", property(rightImage).toString()));
    ui_->indicatorLabelLeft->setText(state == Indicator::YourLead ? lead : QString());
    ui_->indicatorLabelRight->setText(state == Indicator::OtherLead ? lead : QString());
}
