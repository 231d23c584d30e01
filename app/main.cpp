// SPDX-License-Identifier: MIT
#include "scoreapp.h"

// Exits with StumpWatchMain's result, such as 2 when a --match feed fails to start.
int main(int argc, char* argv[])
{
    return StumpWatchMain(argc, argv);
}
