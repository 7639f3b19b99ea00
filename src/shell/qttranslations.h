#pragma once

namespace tv {

// Loads Qt's own Chinese texts (the buttons of message boxes, file and print dialogs, the edit menu
// of text boxes) so that they match the program's Chinese interface. Returns false when the
// translation file is not installed; the program then shows Qt's English texts.
bool installQtTranslations();

}  // namespace tv
