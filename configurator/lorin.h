#pragma once
// The program entry of the configurator.
#include <memory>

class TMainForm;

// After registerAll() and with the application object in place: sets the
// application title and creates the main window (the only window created at
// start); the caller shows it and runs the message loop.
std::unique_ptr<TMainForm> CreateLorinMainWindow();

// The whole program: registration, application, main window, message loop.
int LorinMain(int argc, char **argv);
