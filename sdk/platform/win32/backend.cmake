# The win32 backend's additions to kxsdk: the Windows import libraries of
# SetupAPI, the configuration manager and HID (kernel32 and advapi32 are
# linked by default). Public, as every program that links the kit needs them.
target_link_libraries(kxsdk PUBLIC setupapi cfgmgr32 hid)
