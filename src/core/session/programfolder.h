#pragma once
#include <QString>

namespace tv {

// The folder the program's own files (pictures, identity file, the manual) are read from. An installed
// program (<prefix>/bin/tallyvane) reads them from <prefix>/share/tallyvane; a program run where it was
// built reads them from the executable's folder. A test may point it elsewhere.
QString programFolder();
// Points the program folder elsewhere (tests); an empty text restores the folder found from the executable.
void setProgramFolder(const QString& folder);
// The program folder of an executable in executableFolder: <prefix>/share/tallyvane when the executable
// sits in <prefix>/bin and that folder is there, else executableFolder itself.
QString programFolderOf(const QString& executableFolder);

}  // namespace tv
