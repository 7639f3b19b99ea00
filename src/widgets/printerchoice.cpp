/*
 * Holds one printer name for the whole run in a function-local static; the getter returns it and
 * the setter replaces it.
 */
#include "widgets/printerchoice.h"

namespace tv {

namespace {
QString& chosen() {
    static QString name;
    return name;
}
}  // namespace

QString defaultPrinterName() { return chosen(); }
void setDefaultPrinterName(const QString& name) { chosen() = name; }

}  // namespace tv
