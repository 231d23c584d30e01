// SPDX-License-Identifier: MIT
#pragma once

// Makes the custom-painted widgets (the scoreboard and the pop-ups) known to
// assistive technology. Called by their constructors, so it is in place
// before a screen reader first asks; calls after the first do nothing.
void InstallAccessibility();
