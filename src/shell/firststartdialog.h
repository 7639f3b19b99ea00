#pragma once
#include <QDialog>

namespace tv {

// The first start (no database chosen yet) offers three ways in: a new empty database in the user's data
// folder, the demo database, or an existing database file or server (the location dialog).
class FirstStartDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog's result; Rejected (0) is 关闭 or Esc.
    enum Choice { NewDatabase = 2, DemoDatabase = 3, ExistingDatabase = 4 };
    explicit FirstStartDialog(const QString& dataFolder, QWidget* parent = nullptr);
};

}  // namespace tv
