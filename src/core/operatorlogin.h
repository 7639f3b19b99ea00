#pragma once
#include <QString>
#include <QStringList>

namespace tv {

class Connection;
class RecordSet;

// The rules of the login: whose password matches and which rights an operator holds.
class OperatorLogin {
public:
    // The operator list of the login dialog (every row of czyzd, in the order they were created).
    static RecordSet operators(Connection& conn);
    // True when an operator of that exact name exists and the typed text matches the stored hash.
    // A name matching no operator and a Null password match nothing.
    static bool passwordMatches(const RecordSet& operators, const QString& name, const QString& typed);
    // The rights rows (nr) of the operator, as stored.
    static QStringList rights(Connection& conn, const QString& name);
};

}  // namespace tv
