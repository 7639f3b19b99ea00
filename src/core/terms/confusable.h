#pragma once
#include <QString>

namespace tv {

// The confusable skeleton of a text (Unicode TS #39, by ICU's spoof checker): two texts that look alike
// on screen ("system" in Latin letters and "ѕуstem" with Cyrillic ones, "ꜱystem" with a small capital)
// have the same skeleton. Only for comparing: a skeleton is not meant to be shown or stored.
QString confusableSkeleton(const QString& text);

}  // namespace tv
