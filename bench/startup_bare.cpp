// The bare program the start-up is paired with (bench/startup_pair.sh): what any Qt program must do to
// show a login over a main window on an encrypted file, and nothing else. It reads the raw key from the
// key file the program keeps for the file, opens the file with it (no key derivation, as the program),
// verifies the key with the first statement and reads the operators; shows a maximized main window and,
// over it, a dialog with the operators, a password field and two buttons. The application font is the
// program's (the Chinese texts need it either way).
// Usage: startup_bare <database file> <key file>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QVBoxLayout>
#include <sqlcipher/sqlite3.h>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_bare <database file> <key file>\n");
        return 2;
    }
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));

    QByteArray key;
    QFile keyFile(QString::fromLocal8Bit(argv[2]));
    if (keyFile.open(QIODevice::ReadOnly))
        for (const QByteArray& line : keyFile.readAll().split('\n'))
            if (line.startsWith("key=")) key = line.mid(4);
    sqlite3* db = nullptr;
    if (key.isEmpty() || sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK ||
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s with the key of %s\n", argv[1], argv[2]);
        return 1;
    }
    QStringList operators;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM czyzd ORDER BY czy_no", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            operators << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("商品进销存"));
    window.statusBar()->showMessage(QStringLiteral("操作员"));
    window.showMaximized();

    QDialog dialog(&window);
    dialog.setObjectName(QStringLiteral("frmLogin"));
    dialog.setWindowTitle(QStringLiteral("登录"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("选择操作员,输入对应的口令"), &dialog));
    auto* form = new QFormLayout;
    auto* names = new QComboBox(&dialog);
    names->addItems(operators);
    form->addRow(QStringLiteral("操作员"), names);
    auto* password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("口令"), password);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    const int result = dialog.exec();
    sqlite3_close(db);
    return result == QDialog::Accepted ? 0 : 1;
}
