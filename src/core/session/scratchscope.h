#pragma once
#include "store/connection.h"
#include "store/schema.h"

#include <QStringList>

namespace tv {

// The per-connection scratch tables of one computation: created when missing and emptied on entry and on
// every way out, also when a statement throws, so no run ever sees rows of another.
class ScratchScope {
public:
    ScratchScope(Connection& conn, QStringList tables) : m_conn(conn), m_tables(std::move(tables)) {
        schema::ensureScratchTables(m_conn);
        clear();
    }
    ~ScratchScope() {
        try {
            clear();
        } catch (...) {
        }
    }
    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;

private:
    void clear() {
        for (const QString& t : m_tables) m_conn.exec(QStringLiteral("DELETE FROM ") + t);
    }
    Connection& m_conn;
    QStringList m_tables;
};

}  // namespace tv
