#pragma once
#include "core/session/databasekeys.h"
#include "printing/pageplan.h"

namespace tv::report {

// The recovery sheet on one A4 page: the title, the lines above the key, the key large in a fixed-width
// font inside a ruled box, the lines below it.
PagePlan recoverySheetPlan(const DatabaseKeys::Sheet& sheet);

}  // namespace tv::report
