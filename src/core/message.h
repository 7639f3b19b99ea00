#pragma once
#include <QString>

namespace tv {

// Severity and buttons of an operator message. The rules return them; windows show them through the
// message helper.
enum class MsgIcon { None, Information, Exclamation, Critical, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgResult { Ok, Cancel, Yes, No, Retry };

// A refused operation: the message to show, its icon and the control (objectName) that takes the focus
// afterwards (empty: the focus stays where it is). A rule that can refuse returns std::optional<Refusal>
// or a result that carries one; it never shows anything itself.
struct Refusal {
    QString text;
    MsgIcon icon = MsgIcon::Exclamation;
    QString field;
};

}  // namespace tv
