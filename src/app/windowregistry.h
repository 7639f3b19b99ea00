#pragma once

namespace tv {

class MainWindow;

// Registers every child window the main window can open, by name.
void registerWindows(MainWindow& main);

}  // namespace tv
