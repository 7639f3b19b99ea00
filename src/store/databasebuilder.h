#pragma once
#include <QDate>
#include <QString>

namespace tv {

class Connection;

// Writes the database as it is delivered with the installation, and optionally sample data.
class DatabaseBuilder {
public:
    // Creates a new encrypted file (an existing file is replaced) with the schema and the
    // metadata rows: code structure, calendar, field dictionary, parameters, the operator "system".
    static void createDelivered(const QString& file, const QString& key, const QString& systemPassword,
                                const QDate& today);

    // The metadata rows alone, on a connection whose schema exists.
    static void writeMetadata(Connection& conn, const QString& systemPassword, const QDate& today);

    // Sample departments, partners, goods, opening balances and vouchers of every kind.
    static void addDemoData(Connection& conn, const QDate& today);
    // Gives the built-in operators (sys_tag) every right of allRights() they lack: a database made
    // before a right was added gets it when it is opened. Returns the rows added; nothing on a database
    // opened for reading only.
    static int grantBuiltInRights(Connection& conn);
};

}  // namespace tv
