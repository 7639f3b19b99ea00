#pragma once
#include <QString>

namespace tv {

// Severity and buttons of an operator message. The rules return them; windows show them through the
// message helper.
enum class MsgIcon { None, Information, Exclamation, Critical, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgResult { Ok, Cancel, Yes, No, Retry };

// A refused operation: the message to show, its icon and the field the operator corrects, named by the
// refusing rule's own key (an enum of its form, or a position of the field dictionary; kNoField: the focus
// stays where it is). The window maps the key to its control. A rule that can refuse returns
// std::optional<Refusal> or a result that carries one; it never shows anything itself.
inline constexpr int kNoField = -1;

struct Refusal {
    QString text;
    MsgIcon icon = MsgIcon::Exclamation;
    int field = kNoField;
};

}  // namespace tv
