# The Debian package of the desktop application, built with CPack from this build tree
# (scripts/package): the stripped executable and its web process module, its desktop entry with
# the "quorvex" link handler, hicolor icons, AppStream metadata and the package's documentation.
# dpkg-shlibdeps finds the dependencies.
set(app_id com.marlet.quorvexterminal)
set(package_dir ${CMAKE_CURRENT_SOURCE_DIR}/package)
set(package_out ${CMAKE_CURRENT_BINARY_DIR}/package)

# One version for the program and its package: the one config.cpp builds in.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/src/config.cpp version_line
     REGEX "^#define QUORVEX_APP_VERSION \"[0-9]+\\.[0-9]+\\.[0-9]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" QUORVEX_VERSION "${version_line}")
if(NOT QUORVEX_VERSION)
  message(FATAL_ERROR "no QUORVEX_APP_VERSION in src/config.cpp")
endif()
set(QUORVEX_PACKAGE_MAINTAINER "QU0RVEX Terminal developers <packages@quorvex.example>"
    CACHE STRING "Maintainer named in the Debian package")
# The release date of the metadata and the changelog: the build's, or SOURCE_DATE_EPOCH's.
string(TIMESTAMP QUORVEX_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP release_stamp "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(desktop_entry ${package_out}/${app_id}.desktop)
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/desktop/${app_id}.desktop.in entry)
string(REPLACE "@EXEC@" "quorvex-terminal" entry "${entry}")
string(REPLACE "@ICON@" "${app_id}" entry "${entry}")
file(WRITE ${desktop_entry} "${entry}")
configure_file(${package_dir}/${app_id}.metainfo.xml ${package_out}/${app_id}.metainfo.xml @ONLY)
configure_file(${package_dir}/quorvex-terminal.1 ${package_out}/quorvex-terminal.1 @ONLY)

# A native package's changelog, compressed as Debian policy asks (gzip -9n: no name, no time).
file(WRITE ${package_out}/changelog
  "quorvex-terminal (${QUORVEX_VERSION}) stable; urgency=medium\n\n"
  "  * Release ${QUORVEX_VERSION}.\n\n"
  " -- ${QUORVEX_PACKAGE_MAINTAINER}  ${release_stamp}\n")
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(document changelog quorvex-terminal.1)
  add_custom_command(OUTPUT ${package_out}/${document}.gz
    COMMAND ${GZIP_PROGRAM} -9nc ${package_out}/${document} > ${package_out}/${document}.gz
    DEPENDS ${package_out}/${document} VERBATIM)
endforeach()

# Icons at the usual hicolor sizes, scaled from the 256 px original.
set(icon_sizes 16 24 32 48 64 128)
set(icon_files)
find_program(CONVERT_PROGRAM convert)
if(CONVERT_PROGRAM)
  foreach(size ${icon_sizes})
    set(icon ${package_out}/icons/${size}/${app_id}.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${package_out}/icons/${size}
      COMMAND ${CONVERT_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.png -strip
              -resize ${size}x${size} -depth 8 PNG32:${icon}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.png VERBATIM)
    list(APPEND icon_files ${icon})
    install(FILES ${icon} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()
add_custom_target(quorvex_package_files ALL
  DEPENDS ${package_out}/changelog.gz ${package_out}/quorvex-terminal.1.gz ${icon_files})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS quorvex-terminal RUNTIME DESTINATION bin)
if(TARGET quorvex-web-process)
  install(TARGETS quorvex-web-process LIBRARY DESTINATION lib/quorvex-terminal/web-extensions)
endif()
install(FILES ${desktop_entry} DESTINATION share/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.png
        DESTINATION share/icons/hicolor/256x256/apps RENAME ${app_id}.png)
install(FILES ${package_out}/${app_id}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${package_dir}/copyright ${package_out}/changelog.gz
        DESTINATION share/doc/quorvex-terminal)
install(FILES ${package_out}/quorvex-terminal.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex-terminal)
set(CPACK_PACKAGE_VERSION ${QUORVEX_VERSION})
set(CPACK_PACKAGE_VENDOR "QU0RVEX Terminal developers")
set(CPACK_PACKAGE_CONTACT "${QUORVEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for a remote-terminal host")
set(CPACK_PACKAGE_DESCRIPTION
  "QU0RVEX Terminal pairs once with a host daemon on your own computer and
drives its shells and AI coding-agent tools from anywhere: a live remote
terminal, the host's sessions and workspaces, alerts raised by agents, a
tray menu, global shortcuts, quorvex: links and desktop notifications.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Agent icons and share cards draw colour emoji; without such a font the client shows text
# stand-ins, so the font is recommended rather than required.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-color-emoji)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_OUTPUT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
include(CPack)
