# Desktop integration, included from native/CMakeLists.txt: the native commands, notifications,
# deep links, the tray and global shortcuts, and the secure credential store. The decisions are
# platform-free; the backend folder under src/platform/ shows them on the desktop.
add_library(quorvex_desktop STATIC
  src/command_dispatch.cpp
  src/deep_link_payload.cpp
  src/notification_request.cpp
  src/shortcut_settings.cpp
  src/tray_actions.cpp
)
target_include_directories(quorvex_desktop PUBLIC ${src})
target_link_libraries(quorvex_desktop PUBLIC quorvex_url nlohmann_json::nlohmann_json)

set(desktop_session ${CMAKE_CURRENT_SOURCE_DIR}/tests/desktop-session)
set(desktop_test_bus_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/dbus)

# Platform-free logic.
add_executable(quorvex_desktop_tests
  src/command_dispatch_test.cpp
  src/deep_link_payload_test.cpp
  src/shortcut_settings_test.cpp
  src/tray_actions_test.cpp
)
target_link_libraries(quorvex_desktop_tests PRIVATE quorvex_desktop GTest::gtest_main)
gtest_discover_tests(quorvex_desktop_tests PROPERTIES LABELS desktop TIMEOUT 60)

# The application as a user meets it: tray, shortcuts, notification buttons, `gio open` into the
# running instance, the refresh token across a restart (WebKitWebDriver drives the page).
add_test(NAME desktop_application
  COMMAND ${desktop_session} -- /usr/bin/python3
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/test_desktop.py
          --binary $<TARGET_FILE:quorvex-terminal>)
set_tests_properties(desktop_application PROPERTIES LABELS "desktop;application" TIMEOUT 300)
