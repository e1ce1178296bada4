#pragma once

#include <QString>

class QLabel;

// The score texts of the compare and duel rows.
namespace widgets {

// The dictionary key a row shows for a score that is 0 or less.
inline const char* const kNoScoreKey = "Results_NA";

// A score above 0 in fixed notation with that many decimals, or rounded down to a whole
// number with none (never through an integer, so any size of score is shown); otherwise the
// key kNoScoreKey.
QString scoreText(double score, int decimals);

// A score above 0 with the significant digits every list shows (lx::format::score: 0.0896,
// 2098.74); otherwise the key kNoScoreKey.
QString scoreText(double score);

// A frame rate above 0 shown in the label as "(60.1 FPS)"; otherwise the label is hidden.
void showFrameRate(QLabel* label, double fps);

}  // namespace widgets
