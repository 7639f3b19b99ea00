#pragma once
#include "store/connection.h"
#include "store/recordset.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

namespace tv {

class ChangeNotices;
enum class StructureRow;

// The eight system parameters of kind "st".
struct SystemParameters {
    QString sys_company;
    QString sys_address;
    QString sys_phone;
    bool sys_light_control = false;
    bool sys_printer_type = false;
    bool sys_bill_preview = false;
    QString sys_deposit_code;
    bool sys_choose_printer = false;
};

// Process-wide state: the connection, the code structures, the parameters, the operator,
// the login lookup record sets and the clock. Windows receive it when they are created.
class Session {
public:
    Session();
    explicit Session(std::unique_ptr<Connection> conn);
    ~Session();

    Connection& db_conn() { return *m_conn; }
    bool isOpen() const { return m_conn != nullptr; }
    // True when the database cannot be written (read-only file or folder, or opened for reading).
    bool isReadOnly() const { return m_conn && m_conn->isReadOnly(); }
    void setConnection(std::unique_ptr<Connection> conn) {
        m_reportConn.reset();
        m_conn = std::move(conn);
    }
    // The connection the reports read through: a standby's when one was set (报表服务器), else db_conn().
    // Saves, prints' scratch tables and the dictionaries always use db_conn().
    Connection& reportConn() { return m_reportConn ? *m_reportConn : *m_conn; }
    void setReportConnection(std::unique_ptr<Connection> conn) { m_reportConn = std::move(conn); }
    // What a report says of its data when it was read from a standby that lags behind (empty otherwise).
    QString reportNote();

    QString db_path;
    QString db_name;
    // The server's service (or connection text) when the data is on a PostgreSQL server; empty on the file.
    QString db_server;

    // [0] = level count, [1..] = level lengths
    QVector<int> gys_struct = QVector<int>(4, 0);
    QVector<int> ly_struct = QVector<int>(4, 0);
    QVector<int> spkm_struct = QVector<int>(7, 0);
    // The code structure of that row: gys_struct, ly_struct or spkm_struct.
    const QVector<int>& structureOf(StructureRow row) const;
    SystemParameters params;
    QString current_operator;

    // Lookup record sets opened at each login: active suppliers, purchasing departments and
    // departments of categories 2, 3 and 4.
    RecordSet rs_gysbm;
    RecordSet rs_cgbm;
    RecordSet rs_lybm;
    bool lookupsOpen = false;

    // Reads the code structure from ztinfo; throws DbError when the row is missing or holds a Null.
    void loadCodeStructure();
    // Reads the system parameters of kind "st"; later rows of the same name win.
    void load_system_parameters();
    // (Re)opens rs_gysbm, rs_cgbm and rs_lybm.
    void openLookups();
    // Dictionary stores, changes and deletes; the look-ups above are opened again after each.
    ChangeNotices& changes();

    // The clock: "today" everywhere comes from here so tests can fix the date.
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }
    QDate today() const { return now().date(); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    std::unique_ptr<Connection> m_conn;
    std::unique_ptr<Connection> m_reportConn;
    std::function<QDateTime()> m_clock;
    std::unique_ptr<ChangeNotices> m_changes;
};

// Text-to-boolean as the parameters store them: "True"/"False" or a number, non-zero = true.
bool textToBool(const QString& text);
// True when textToBool can read the text.
bool isBoolText(const QString& text);
// True when start-up reads the parameter of that name (compared trimmed) as a true/false switch.
bool isSwitchParameter(const QString& name);

}  // namespace tv
