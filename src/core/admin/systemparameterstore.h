#pragma once
#include "core/terms/message.h"

#include <QList>
#include <QString>
#include <optional>

namespace tv {

class Connection;

// One system parameter as the parameter window shows it.
struct SystemParameter {
    qint64 id = 0;
    QString sm;           // name (label)
    QString valuenr;      // value
    QString toolTipText;  // description
    bool hasToolTip = false;
};

// A value typed for a parameter, addressed by the row's id.
struct ParameterValue {
    qint64 id = 0;
    QString sm;
    QString value;
};

// The rows of kind "st" in stcs and their values.
class SystemParameterStore {
public:
    explicit SystemParameterStore(Connection& conn) : m_conn(conn) {}

    // Creates stcs with its default row (the company name) when the table is missing; true when it did.
    bool ensureTable();
    // The parameters of kind "st" in record order. A Null name or value reads as empty text.
    QList<SystemParameter> load();

    // The refusal of a value for the parameter named sm: an empty value, a control character, more
    // characters than the column holds (50), or for a switch parameter a value that start-up cannot read
    // as a switch or a number out of range. The message names the parameter (and the limit).
    static std::optional<Refusal> checkValue(const QString& sm, const QString& value);

    // Writes every acceptable value in one transaction and returns the refusals of the others in order;
    // a refused parameter keeps its stored value, the values beside it are saved. Values are stored as
    // typed. Each value is checked before it is written, so that no engine refusal ends the transaction
    // and drops the values beside it.
    QList<Refusal> save(const QList<ParameterValue>& values);

private:
    Connection& m_conn;
};

}  // namespace tv
