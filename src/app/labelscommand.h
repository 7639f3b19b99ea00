#pragma once
#include <QString>
#include <cstdio>

namespace tv {

// `tallyvane --labels FILE.pdf --goods CODE[,CODE…] | --category CODE [--layout 40x30|50x30|a4-3x8|a4-3x11]
// [--copies N] --user NAME`: writes the goods labels of those goods items (a category's code: its goods
// items) to a PDF file, as the label print of the goods window does, for a scheduled or scripted run. The
// operator's password is read from standard input; he needs the goods window's right (商品设置); the print
// is recorded in the operator log.
class LabelsCommand {
public:
    QString file;
    QString goods;     // comma-separated goods codes
    QString category;  // a category's code
    QString layout;    // empty: 40x30
    QString copies;    // empty: 1
    QString user;
    QString database;

    // Exit codes as every command's: 0 written, 1 refused or failed, 2 wrong use; *message the one line.
    int run(std::FILE* in, QString* message);
};

}  // namespace tv
