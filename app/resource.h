// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Numbers of the program's resources and commands.
constexpr int IDR_MAINFRAME = 128; // the application icon
constexpr int IDS_ABOUTBOX = 101;  // the window menu's own item
constexpr int IDM_OPTIONS = 0x0010;

// Window menu commands, numbered as the system menu numbers them.
constexpr unsigned SC_SIZE = 0xF000;
constexpr unsigned SC_MOVE = 0xF010;
constexpr unsigned SC_MINIMIZE = 0xF020;
constexpr unsigned SC_MAXIMIZE = 0xF030;
constexpr unsigned SC_CLOSE = 0xF060;
constexpr unsigned SC_RESTORE = 0xF120;

// The string table: an empty text for an unknown id.
QString LoadResString(int id);
