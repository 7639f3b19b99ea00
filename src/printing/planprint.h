#pragma once
#include "printing/pageplan.h"

class QWidget;

namespace tv::report {

// The print dialog (objectName "printDialog") through the prompter first, then all pages of the plan on
// the printer chosen; cancel prints nothing. A printer that cannot start (none installed, no file chosen)
// gives a message, not an error. True when printed.
bool printPlan(const PagePlan& plan, QWidget* parent = nullptr);

}  // namespace tv::report
