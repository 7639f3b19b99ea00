#pragma once
#include <QString>

namespace tv {

// The printer chosen under "打印设置" for the rest of the run; empty = the system's default printer.
// Print code sets its QPrinter's printer name from here.
QString defaultPrinterName();
void setDefaultPrinterName(const QString& name);

}  // namespace tv
