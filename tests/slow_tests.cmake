# Test fixtures whose cases each run for many seconds: the whole game played
# in-process or on an X server, the crash-safety loop, the font writer's
# synced files, the long pixel-kernel sweeps. Each of their cases is a ctest
# entry of its own, started before the short fixtures, so that the long ones
# spread across cores; every other fixture runs its cases in one process.
set(ENGINE_SLOW_TEST_FIXTURES
  ArchiveToolFailures
  DeepCallStackSaveTest
  DevAidsLoopTest
  DevAidsTest
  DevAidsXvfbTest
  FillKernelsTest
  FixFontFile
  GameRunGamePlayerTest
  GameRunTest
  GameTitleTest
  GameXvfbAbortTest
  GameXvfbFirstRunTest
  GameXvfbMenuTest
  GameXvfbOpeningTest
  GameXvfbKeyboardTest
  GameXvfbForwardTest
  GameXvfbInputTest
  HistoryListAppTest
  LayerKernelsTest
  LayerTwinsTest
  Openings/GameOpeningTimingTest
  SaveCrashTest
  SaveDataFolderCrashTest
  Xvfb/GameXvfbTest
  Xvfb/XvfbDisplayTest
)
