#pragma once

// The program's version as shown by "--version" and in the window title. The
// revision stays a placeholder until builds are stamped with one.
#define TORVIN_VERSION "v0.3"
#define TORVIN_REVISION "???????"
#define TORVIN_VERSION_FULL "TORVIN " TORVIN_VERSION "-" TORVIN_REVISION
