#pragma once
#include "core/terms/message.h"
#include "store/recordset.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tv {

class Connection;

// The rules of the operator editor: adding operators (hashed password, no rights, not built-in), the
// rights of an operator, deleting one with his rights. Built-in operators are neither listed nor changed.
class OperatorAdmin {
public:
    explicit OperatorAdmin(Connection& conn) : m_conn(conn) {}

    // The operators the editor lists (not built-in), oldest first: czy_no, czy_name, sys_tag. The
    // password column is never read here.
    RecordSet operators();

    // The fields of the operator form a refusal names (Refusal::field).
    enum Field : int { NameField = 0, PasswordField = 1, ConfirmationField = 2, OperatorListField = 3 };

    enum class AddOutcome { Added, Ignored, Refused };
    struct AddResult {
        AddOutcome outcome = AddOutcome::Ignored;
        std::optional<Refusal> refusal;  // with Refused
        QString name;                    // with Added: the name as stored (trimmed)
    };
    // The most characters of an operator name: it is shown in the status bar, the login list and the
    // operator log, and names a person.
    static constexpr int kMaxNameLength = 20;
    // The name is stored trimmed. A name of blanks only, with a control or invisible character or longer
    // than kMaxNameLength is refused; a name that is the same as one present (built-in ones included) when
    // compared trimmed, case- and width-folded and by look (OperatorLogin::nameKey) is refused; an empty name or
    // password is ignored; a confirmation differing from the password is refused.
    AddResult addOperator(const QString& name, const QString& password, const QString& confirmation);

    // The rights rows (nr) of the operator, as stored.
    QStringList rights(const QString& name);
    // Replaces the operator's rights by the given ones, in one transaction. Refused when the name is not
    // an operator of the list (typed by hand, or a built-in operator).
    std::optional<Refusal> saveRights(const QString& name, const QStringList& rights);
    // Deletes the operator and his rights rows in one transaction. The operator logged in cannot be
    // deleted.
    std::optional<Refusal> deleteOperator(const QString& name, const QString& currentOperator);
    // The refusal of deleting the operator logged in; asked before the question about deleting.
    static std::optional<Refusal> deleteRefusal(const QString& name, const QString& currentOperator);

    static QString duplicateText() { return QStringLiteral("操作员姓名重复，请重新输入。"); }
    static QString blankNameText() { return QStringLiteral("操作员姓名不能为空！"); }
    static QString mismatchText() { return QStringLiteral("口令输入不一致，请重新输入"); }
    static QString addedText() { return QStringLiteral("操作员增加完成。"); }
    static QString rightsSavedText() { return QStringLiteral("操作员权限修改完成。"); }
    static QString deleteQuestion() { return QStringLiteral("确认删除当前记录吗?"); }
    // The question of a delete made from the rights tab, where the list is out of sight.
    static QString deleteQuestionNaming(const QString& name) {
        return QStringLiteral("确认删除操作员'%1'及其权限吗?").arg(name);
    }

private:
    // czy_no of the listed operator of that exact name; -1 when none.
    qint64 listedOperator(const QString& name);

    Connection& m_conn;
};

}  // namespace tv
