#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QIcon;
class QLabel;
namespace Ui {
class DuelWidget;
}

// One row of the duel panel: for one test, the own device's score on the left and the other
// device's on the right, each with its metric and frame rate, and between them the test's
// name and picture with two arrows that show which side leads and by how much. A score of -1
// is no result on that side. Everything comes through the setters; every setter recomputes
// the arrows. GUI thread only.
class DuelWidget : public QWidget {
    Q_OBJECT

public:
    // What the arrows show.
    enum class Indicator { Hidden, Draw, YourLead, OtherLead };

    explicit DuelWidget(QWidget* parent = nullptr);
    ~DuelWidget() override;

    // A row with its title, scores, metric and picture set; owned by the parent.
    static DuelWidget* create(const QString& title, const QIcon& icon, double yourScore, double yourFps,
                              double otherScore, double otherFps, const QString& metric, QWidget* parent);

    // A dictionary key or a plain text, shown translated.
    void setTitle(const QString& title);
    // A score of 0 or less shows "Results_NA"; a frame rate of 0 or less is hidden.
    void setYourScore(double score, double fps);
    void setOtherScore(double score, double fps);
    // Shown unchanged beside each side's score that is not -1.
    void setMetric(const QString& metric);

    Indicator indicator() const { return indicator_; }
    // The lead as shown on the leading side's arrow ("23.87%", "x2.50"); empty otherwise.
    const QString& leadText() const { return leadText_; }

    // A lead below this share of the lower score is a draw.
    static constexpr double kCloseThreshold = 0.05;
    // The lead of the higher score over the lower one as shown: a percentage below a lead of
    // 100 %, the ratio beyond it. Both scores above 0.
    static QString leadText(double high, double low);

public slots:
    void localize();

private:
    void showSide(double score, double fps, QLabel* scoreLabel, QLabel* fpsLabel);
    void updateMetricLabels();
    void updateIndicator();
    void showIndicator(Indicator state, const char* leftImage, const char* rightImage, const QString& lead);

    std::unique_ptr<Ui::DuelWidget> ui_;
    QString title_;
    double yourScore_ = -1;
    double otherScore_ = -1;
    double yourFps_ = -1;
    double otherFps_ = -1;
    QString metric_;
    Indicator indicator_ = Indicator::Hidden;
    QString leadText_;
};
