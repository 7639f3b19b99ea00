#pragma once

namespace tv {

// The program's own dates and times (上午/下午, month and day names) are Chinese whatever the
// system's locale is. Call before any window is made.
void useChineseLocale();

// Loads Qt's own Chinese texts (the buttons of message boxes, file and print dialogs, the edit menu
// of text boxes) so that they match the program's Chinese interface. Returns false when the
// translation file is not installed; the program then shows Qt's English texts.
bool installQtTranslations();

}  // namespace tv
