# The test window and its parts (the question panel, the time display).
set(QX_TEST_WINDOW_SOURCES
  local_session_driver.cpp
  picture_viewer.cpp
  notice_panel.cpp
  segment_display.cpp
  slot_selection.cpp
  test_menu.cpp
  test_menu_parts.cpp
)
set(QX_TEST_WINDOW_TESTS
  test_menu_test.cpp
)
