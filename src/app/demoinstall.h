#pragma once
#include "core/terms/message.h"

#include <QString>

namespace tv {

// What the installer does on a machine with no database location stored: writes a demo database
// into the user's application data folder and stores its location.
class DemoInstall {
public:
    // Does nothing when a location is stored. Keeps an existing demo.db (its data is the user's).
    // The refusal says why the database could not be written.
    static std::optional<Refusal> installIfUnset();
    // The demo database's file name.
    static QString demoFile();
    // "--create-database FILE [--demo] [--key-file KEYFILE]": writes a new database as delivered (with
    // the sample data when demo is set) under `key` (a new random key when empty), kept for the file on
    // this machine. An existing file is never replaced: it may be someone's only copy of their data.
    // The refusal says why nothing was written.
    static std::optional<Refusal> createDatabase(const QString& file, bool demo, const QString& key);
};

}  // namespace tv
