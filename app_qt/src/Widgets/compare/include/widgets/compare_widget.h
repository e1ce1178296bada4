#pragma once

#include <QModelIndex>
#include <QString>
#include <QWidget>

#include <memory>

#include "widgets/press_tracker.h"

class QIcon;
namespace Ui {
class CompareWidget;
}

// One row of the compare list: a device picture, the device name over a second line, the
// score with its unit and frame rate, and a bar behind the whole row whose length is the
// score's share of a reference score. A null second line makes the row the own device's
// header: no second line, no arrow, its own bar colour. A left press and release on the row
// emit clicked(). Names are dictionary keys or plain texts, shown translated. GUI thread only.
class CompareWidget : public QWidget {
    Q_OBJECT

public:
    explicit CompareWidget(QWidget* parent = nullptr);
    ~CompareWidget() override;

    // A row with its scores, texts, unit and picture set; owned by the parent. A null icon,
    // or one without a picture, keeps the default device picture.
    static CompareWidget* create(const QString& name, const QString& secondLine, double score, double maxScore,
                                 double secondaryScore, const QString& unit, const QIcon& icon, QWidget* parent);

    // A score of 0 or less shows "Results_NA"; a frame rate of 0 or less is hidden. The bar
    // keeps its length until the next setMaxScore.
    void setScore(double score, double secondaryScore);
    // The bar's reference: its length becomes score / maxScore, none while either is 0 or less.
    void setMaxScore(double maxScore);
    // The second line is kept translated; a null one gives the own device's look.
    void setTexts(const QString& name, const QString& secondLine);
    // Shown unchanged, and only beside a score.
    void setUnitText(const QString& unit);
    // No score, no unit, and the row hidden.
    void reset();

    void setIndex(const QModelIndex& index) { index_ = index; }
    const QModelIndex& index() const { return index_; }

    double score() const { return score_; }
    double maxScore() const { return maxScore_; }
    // The bar's length as a share of the row's width, 0 to 1.
    double ratio() const { return ratio_; }
    // The score as shown, or the key "Results_NA".
    const QString& scoreText() const { return scoreText_; }
    const QString& barColor() const { return barColor_; }
    // Pixels of the bar in a row of that width.
    int barWidth(int rowWidth) const;

    // Decimals of every row's score text; 0 shows whole numbers, rounded down.
    static void setDecimals(int decimals);
    static int decimals();

signals:
    void clicked();

public slots:
    void localize();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static int scoreDecimals;

    std::unique_ptr<Ui::CompareWidget> ui_;
    QString name_;
    QString secondLine_;
    double score_ = -1;
    double maxScore_ = 0;
    double secondaryScore_ = -1;
    QString unit_;
    double ratio_ = 0;
    QString barColor_;
    QString scoreText_;
    QModelIndex index_;
    PressTracker pressTracker_;
};
