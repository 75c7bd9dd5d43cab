# Test files that a unity-built suite compiles on their own: each defines a
# file-local name (a helper, a fixture record, a macro) that another file of
# its suite defines too. A file that joins a suite with such a name takes a
# name of its own, keeps its helpers in a namespace named after the file, or
# joins this list.
set(ENGINE_UNITY_SKIP
  tests/engine/game_run_test.cpp
  tests/engine/game_xvfb_test.cpp
  tests/engine/game_title_test.cpp
)
