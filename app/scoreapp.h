// SPDX-License-Identifier: MIT
#pragma once

// The whole program: the application object, the settings it is known by,
// the main window until it closes. main() is this call alone, so that a
// benchmark probe can start the very same program.
int StumpWatchMain(int& argc, char** argv);
