/*
 * Scales sizes designed for one text height to the running one: the factor is running over
 * designed height, each at least 1. Designed 13 and running 16 give 1.23, so 100 becomes 123.
 */
#include "ui/design_scale.h"

#include <QApplication>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace ui {

TDesignScale::TDesignScale(int designedTextHeight)
    : TDesignScale(designedTextHeight, QFontMetrics(QApplication::font()).height()) {}

TDesignScale::TDesignScale(int designedTextHeight, int runningTextHeight)
    : factor_(static_cast<double>(std::max(1, runningTextHeight)) /
              std::max(1, designedTextHeight)) {}

int TDesignScale::operator()(int designed) const {
  return static_cast<int>(std::lround(designed * factor_));
}

// Raises the factor so `designed` maps to at least `needed`: at factor 1.23, designed 100 needing
// 130 sets 1.3.
void TDesignScale::Cover(int designed, int needed) {
  if (designed <= 0 || (*this)(designed) >= needed) return;
  factor_ = static_cast<double>(needed) / designed;
}

}  // namespace ui
