#pragma once
#include "core/terms/message.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tv {

// The program's command line in one table: its commands, the options each command takes (for an export
// or an import, each WHAT and each voucher kind), the help line of every option and the usage. main()
// parses with it; an option given to a command it does not apply to is refused, never ignored.
class CommandOptions {
public:
    enum class Command { Start, Check, Export, Import, Labels, Backup, Restore, CopyDatabase, CreateDatabase, PartitionDatabase, Rekey, Version, Help };

    struct Option {
        QStringList names;  // the first is the long name (without "--"), the others its short forms
        QString valueName;  // empty for a switch
        QString help;
        bool isCommand = false;
    };
    // Every option the program takes, the commands first, in the order the help lists them.
    static const QList<Option>& all();

    // The command the given options (long names, as canonicalName() gives them) name: Start when none.
    // More than one command is refused.
    static Refusable<Command> commandOf(const QStringList& given);
    // The long name of an option given by any of its names ("h" -> "help").
    static QString canonicalName(const QString& name);
    // Whether the option takes no value.
    static bool isSwitch(const QString& name);

    // The options (long names) that apply to the command besides the command's own; for an export or an
    // import the WHAT given narrows them, and for a voucher query or summary the --kind (empty: stock-in).
    static QStringList applicable(Command command, const QString& what = {}, const QString& kind = {});

    // The refusal of the first given option that does not apply to the command (naming it and listing those
    // that do), or of positional arguments the command does not take. Empty when everything applies. An
    // unknown WHAT or kind is left to the command, which names the ones there are.
    static QString refusal(Command command, const QString& what, const QString& kind, const QStringList& given,
                           int positionals);

    // The --help text: the usage of every command, then every option with what it does and where it applies.
    static QString helpText();
    // What --version prints.
    static QString versionText();
};

}  // namespace tv
