#pragma once
#include <QString>

namespace tv {

// The choice of a pick-list.
struct PickResult {
    QString code;
    QString name;
    QString unit;      // goods only (spdw)
    float price = 0;   // goods only (spdj, single precision)
};

}  // namespace tv
