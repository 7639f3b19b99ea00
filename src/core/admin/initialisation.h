#pragma once
#include <QString>
#include <QStringList>

namespace tv {

class Connection;
class Session;

// The system initialisation: empties the business data (partners, departments, goods, vouchers, opening
// balances) in one transaction; settings, operators, rights, the code structure, the calendar, the
// parameters, the operator log, the voucher history and the field dictionary stay.
class Initialisation {
public:
    // Runs the deletes; all or nothing (an engine error rolls everything back and is thrown). Returns the
    // progress lines of the groups deleted, in order.
    static QStringList run(Connection& conn);
    // The same for the session's operator, with its entry in the voucher history (which stays), in the
    // same transaction.
    static QStringList run(Session& session);

    static QString backupQuestion() {
        return QStringLiteral("强烈建议用户在执行此操作前，执行备份操作！") + QChar(13) +
               QStringLiteral("选择 “是” 将执行【备份】操作");
    }
    static QString confirmQuestion() {
        return QStringLiteral("真要初始化数据吗?,初始化后数据将无法恢复!") + QChar(13) +
               QStringLiteral("选择 “是” 将执行初始化操作。 ");
    }
    static QString doneText() { return QStringLiteral("初始化完成！"); }
};

}  // namespace tv
