#include "app/windowregistry.h"

#include "admin/operatorlogwindow.h"
#include "shell/mainwindow.h"

namespace tv {

void registerWindows(MainWindow& main) {
    main.registerWindow(QStringLiteral("Frm_czyrz"),
                        [](Session& s, QWidget* parent) -> QWidget* { return new OperatorLogWindow(s, parent); });
}

}  // namespace tv
