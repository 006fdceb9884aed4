#pragma once

// The program's icon group; the window class shows it too.
#define IDI_APP_ICON 101
