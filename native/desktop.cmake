# Desktop integration, included from native/CMakeLists.txt: the native commands, notifications,
# deep links, the tray and global shortcuts, and the secure credential store. The decisions are
# platform-free; platform/gtk/ holds the desktop backends (D-Bus, keybinder, libsecret).
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(KEYBINDER REQUIRED IMPORTED_TARGET keybinder-3.0)

add_library(quorvex_desktop STATIC
  src/command_dispatch.cpp
  src/deep_link_payload.cpp
  src/notification_request.cpp
  src/shortcut_settings.cpp
  src/tray_actions.cpp
  src/platform/gtk/desktop_notifications.cpp
  src/platform/gtk/global_shortcuts.cpp
  src/platform/gtk/secret_store.cpp
  src/platform/gtk/status_notifier.cpp
)
target_include_directories(quorvex_desktop PUBLIC ${src})
target_link_libraries(quorvex_desktop PUBLIC quorvex_url nlohmann_json::nlohmann_json
  PkgConfig::GLIB PkgConfig::GTK PkgConfig::SECRET PkgConfig::KEYBINDER)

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

# Backends against real services on a private session bus: the test notification server and
# StatusNotifierWatcher of tests/dbus/, gnome-keyring, and X11 key grabs on Xvfb.
add_executable(quorvex_desktop_session_tests
  src/platform/gtk/desktop_notifications_test.cpp
  src/platform/gtk/global_shortcuts_test.cpp
  src/platform/gtk/secret_store_test.cpp
  src/platform/gtk/status_notifier_test.cpp
)
target_compile_definitions(quorvex_desktop_session_tests PRIVATE
  QUORVEX_TEST_DBUS_DIR="${desktop_test_bus_dir}")
target_link_libraries(quorvex_desktop_session_tests PRIVATE quorvex_desktop GTest::gtest_main)
add_test(NAME desktop_session_services
  COMMAND ${desktop_session} -- $<TARGET_FILE:quorvex_desktop_session_tests>)
set_tests_properties(desktop_session_services PROPERTIES LABELS desktop TIMEOUT 180)

# The application as a user meets it: tray, shortcuts, notification buttons, `gio open` into the
# running instance, the refresh token across a restart (WebKitWebDriver drives the page).
add_test(NAME desktop_application
  COMMAND ${desktop_session} -- /usr/bin/python3
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/test_desktop.py $<TARGET_FILE:quorvex-terminal>)
set_tests_properties(desktop_application PROPERTIES LABELS "desktop;application" TIMEOUT 300)
