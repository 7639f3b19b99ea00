#pragma once
#include <QString>
#include <optional>
#include <utility>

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

// How the program says something could not be done, everywhere:
// - what the operator is told and can act on (a rule refused the input, a file cannot be read or written,
//   a key does not fit, a server cannot be used) is a Refusal: returned as std::optional<Refusal> by an
//   operation that gives nothing else, or inside Refusable<T> by one that gives a value;
// - a failure of the database engine or the server (and of the store's own files) is a DbError, thrown;
//   the windows and the command line turn it into the operator's words (storeerror.h) where they catch it.
// An outcome enum says which of several normal ends an operation took (a line or the whole voucher
// deleted); when one of them is a refusal, the refusal travels beside it as a Refusal.

// A value, or the refusal in its place.
template <class T>
struct Refusable {
    T value{};
    std::optional<Refusal> refusal;

    Refusable() = default;
    Refusable(T v) : value(std::move(v)) {}  // NOLINT: a value converts to a success
    Refusable(Refusal r) : refusal(std::move(r)) {}  // NOLINT: a refusal converts to a failure
    bool ok() const { return !refusal; }
    explicit operator bool() const { return ok(); }
    // The refusal's text; empty on success.
    QString why() const { return refusal ? refusal->text : QString(); }
};

// A refusal with the text alone (the icon Exclamation, no field): what a file or server failure tells.
inline Refusal refused(const QString& text) { return Refusal{text}; }

}  // namespace tv
