// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// Tells, in a warning box over `owner`, that the settings could not be
// saved and that those chosen hold until StumpWatch closes. Returns once
// the box is closed.
void ShowSaveFailedBox(QWidget* owner);
