#pragma once
#include <QString>

namespace tv {

// What the installer does on a machine with no database location stored: writes a demo database
// into the user's application data folder and stores its location.
class DemoInstall {
public:
    // Does nothing when a location is stored. Keeps an existing demo.db (its data is the user's).
    // Returns false with a reason when the database could not be written.
    static bool installIfUnset(QString* error = nullptr);
    // The demo database's file name.
    static QString demoFile();
    // "--create-database FILE [--demo]": writes a new database as delivered (with the sample data when
    // demo is set). An existing file is never replaced: it may be someone's only copy of their data.
    // Returns false with a reason when nothing was written.
    static bool createDatabase(const QString& file, bool demo, QString* error = nullptr);
};

}  // namespace tv
