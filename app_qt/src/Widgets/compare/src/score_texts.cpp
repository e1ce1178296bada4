/*
 * Turns scores and frame rates into label text, with a dictionary key standing for a score that is
 * not above zero.
 */
#include "widgets/score_texts.h"

#include <QLabel>

#include <cmath>

#include "lx/format.h"

namespace widgets {

QString scoreText(double score, int decimals)
{
    // Written as a negation so that NaN yields the key too.
    if (!(score > 0)) return kNoScoreKey;
    if (decimals > 0) return QString::number(score, 'f', decimals);
    // Floor first, since 'f' with 0 decimals would round 2098.74 up to 2099.
    return QString::number(std::floor(score), 'f', 0);
}

QString scoreText(double score)
{
    if (!(score > 0)) return kNoScoreKey;
    return QString::fromStdString(lx::format::score(score));
}

void showFrameRate(QLabel* label, double fps)
{
    if (fps > 0) {
        label->setText("(" + QString::number(fps, 'f', 1) + " FPS)");
        label->show();
    } else {
        label->hide();
    }
}

}  // namespace widgets
