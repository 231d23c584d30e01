// SPDX-License-Identifier: MIT
#pragma once

#include "scoredlg.h"

// The main window with its initialisation reachable, so that a test can
// run it without the blocking modal loop.
class TestScoreDlg : public CScoreDlg {
public:
    using CScoreDlg::CScoreDlg;
    using CScoreDlg::OnInitDialog;
    // The monitor calls this window's virtual functions: stop it before the
    // subclass goes.
    ~TestScoreDlg() override { StopMonitor(); }
};
