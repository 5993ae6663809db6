#pragma once

// The palettes the windows are checked in: the light one Qt's Fusion style brings, and a dark
// one as a dark desktop gives (Fusion's dark colours of later Qt versions).

#include <QPalette>

QPalette LightPalette();
QPalette DarkPalette();
