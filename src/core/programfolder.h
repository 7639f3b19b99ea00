#pragma once
#include <QString>

namespace tv {

// The folder the program's own files (pictures, identity file) are read from: the executable's
// folder unless a test has pointed it elsewhere.
QString programFolder();
// Points the program folder elsewhere (tests); an empty text restores the executable's folder.
void setProgramFolder(const QString& folder);

}  // namespace tv
