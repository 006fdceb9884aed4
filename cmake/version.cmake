# The program's version, for the application (its update check) and for the Windows program's version resource.
set(LARKMOOR_VERSION 1.0.3)
set(LARKMOOR_BUILD_NUMBER 4)
