# The Debian package (`cmake --build build --target package` writes
# build/tovana_<version>_<arch>.deb): the programs, the desktop entry with its icons, the man
# pages, the seed, the browser extension and the browsers' native-messaging host manifests.
# A data folder is never part of it: every user's lies in the home folder.

set(TOVANA_MAINTAINER "Tovana authors <tovana@tovana.invalid>")
set(TOVANA_NATIVE_HOST /usr/lib/tovana/tovana-native-host)
# The extension ids the host manifests allow (the Chromium id follows from the key pinned in
# extension/manifest.json, the Firefox id is set in extension/manifest.firefox.json).
set(TOVANA_CHROMIUM_EXTENSION_ID fiablangfdaahghkkpcojkghaddkdhkc)
set(TOVANA_FIREFOX_EXTENSION_ID lingxi-capture@tovana.local)

set(pkg ${PROJECT_BINARY_DIR}/packaging)
set(src ${PROJECT_SOURCE_DIR}/packaging)

# ---- programs ------------------------------------------------------------------------------
install(TARGETS tovana tovana-cli RUNTIME DESTINATION bin)
# Relocations resolved at start and then made read-only, as Debian builds its programs.
target_link_options(tovana PRIVATE -Wl,-z,relro,-z,now)
target_link_options(tovana-cli PRIVATE -Wl,-z,relro,-z,now)
install(PROGRAMS ${src}/tovana-native-host DESTINATION lib/tovana)

# ---- desktop entry, icons, man pages, documents --------------------------------------------
install(FILES ${src}/tovana.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/tovana.svg DESTINATION share/icons/hicolor/scalable/apps)
set(package_outputs)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
    foreach(size 16 22 24 32 48 64 128 256)
        set(png ${pkg}/icons/${size}x${size}/tovana.png)
        add_custom_command(OUTPUT ${png}
                           COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg}/icons/${size}x${size}
                           COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${PROJECT_SOURCE_DIR}/data/tovana.svg
                           DEPENDS ${PROJECT_SOURCE_DIR}/data/tovana.svg
                           COMMENT "Rendering the ${size} px icon")
        list(APPEND package_outputs ${png})
        install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
    endforeach()
else()
    message(WARNING "rsvg-convert (librsvg2-bin) not found: the package holds only the SVG icon")
endif()

foreach(page tovana.1 tovana-cli.1)
    add_custom_command(OUTPUT ${pkg}/${page}.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${src}/${page} ${pkg}/${page}
                       COMMAND gzip -9nf ${pkg}/${page}
                       DEPENDS ${src}/${page}
                       COMMENT "Compressing the man page ${page}")
    list(APPEND package_outputs ${pkg}/${page}.gz)
    install(FILES ${pkg}/${page}.gz DESTINATION share/man/man1)
endforeach()

string(TIMESTAMP TOVANA_YEAR "%Y" UTC)
string(TIMESTAMP TOVANA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(TOVANA_DEB_VERSION ${PROJECT_VERSION})
configure_file(${src}/copyright.in ${pkg}/doc/copyright @ONLY)
configure_file(${src}/changelog.in ${pkg}/changelog/changelog @ONLY)
add_custom_command(OUTPUT ${pkg}/doc/changelog.gz
                   COMMAND ${CMAKE_COMMAND} -E copy ${pkg}/changelog/changelog ${pkg}/doc/changelog
                   COMMAND gzip -9nf ${pkg}/doc/changelog
                   DEPENDS ${pkg}/changelog/changelog)
list(APPEND package_outputs ${pkg}/doc/changelog.gz)
install(FILES ${pkg}/doc/copyright ${pkg}/doc/changelog.gz DESTINATION share/doc/tovana)
install(FILES ${src}/lintian-overrides DESTINATION share/lintian/overrides RENAME tovana)

# ---- seed and extension --------------------------------------------------------------------
file(GLOB seed_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/seed/*.tsv)
install(FILES ${seed_files} DESTINATION share/tovana/seed)
set(ext ${PROJECT_SOURCE_DIR}/extension)
install(FILES ${ext}/manifest.json ${ext}/background.js ${ext}/content.js
        DESTINATION share/tovana/extension/chromium)
install(FILES ${ext}/background.js ${ext}/content.js DESTINATION share/tovana/extension/firefox)
install(FILES ${ext}/manifest.firefox.json DESTINATION share/tovana/extension/firefox RENAME manifest.json)

# Firefox ESR keeps an unsigned add-on only when its policy installs it and lifts the signing
# requirement: the add-on as an .xpi and the policy of Debian's firefox-esr.
set(xpi_stage ${pkg}/xpi)
configure_file(${ext}/manifest.firefox.json ${xpi_stage}/manifest.json COPYONLY)
configure_file(${ext}/background.js ${xpi_stage}/background.js COPYONLY)
configure_file(${ext}/content.js ${xpi_stage}/content.js COPYONLY)
set(xpi ${pkg}/${TOVANA_FIREFOX_EXTENSION_ID}.xpi)
add_custom_command(OUTPUT ${xpi}
                   COMMAND ${CMAKE_COMMAND} -E rm -f ${xpi}
                   COMMAND ${CMAKE_COMMAND} -E tar cf ${xpi} --format=zip manifest.json background.js content.js
                   WORKING_DIRECTORY ${xpi_stage}
                   DEPENDS ${xpi_stage}/manifest.json ${xpi_stage}/background.js ${xpi_stage}/content.js
                   COMMENT "Packing the Firefox add-on")
list(APPEND package_outputs ${xpi})
install(FILES ${xpi} DESTINATION share/tovana/extension)
configure_file(${src}/policies.json.in ${pkg}/firefox-esr/policies.json @ONLY)
install(FILES ${pkg}/firefox-esr/policies.json DESTINATION share/firefox-esr/distribution)
# Debian's chromium loads every extension folder in /usr/share/chromium/extensions at start.
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/chromium/extensions\")
file(CREATE_LINK ../../tovana/extension/chromium
     \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/chromium/extensions/tovana-capture\" SYMBOLIC)")

# ---- the browsers' native-messaging host ---------------------------------------------------
configure_file(${src}/com.tovana.capture.chromium.json.in ${pkg}/chromium/com.tovana.capture.json @ONLY)
configure_file(${src}/com.tovana.capture.firefox.json.in ${pkg}/firefox/com.tovana.capture.json @ONLY)
set(chromium_host_folders /etc/chromium/native-messaging-hosts /etc/opt/chrome/native-messaging-hosts
                          /etc/opt/edge/native-messaging-hosts)
set(conffiles "")
foreach(folder IN LISTS chromium_host_folders)
    install(FILES ${pkg}/chromium/com.tovana.capture.json DESTINATION ${folder})
    string(APPEND conffiles "${folder}/com.tovana.capture.json\n")
endforeach()
install(FILES ${pkg}/firefox/com.tovana.capture.json DESTINATION lib/mozilla/native-messaging-hosts)
file(WRITE ${pkg}/control/conffiles "${conffiles}")

add_custom_target(tovana_package_files ALL DEPENDS ${package_outputs})

# ---- CPack ---------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovana)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TOVANA_MAINTAINER}")
set(CPACK_PACKAGE_VENDOR "Tovana")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "waybill and delivery note printing for online-shop sellers")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tovana keeps every parcel shipment as a bill (sender, recipient, carrier,\n"
    "waybill number, goods lines, amounts) and prints the carrier's pre-printed\n"
    "express waybill and a delivery note through templates drawn in its\n"
    "designer. A browser extension takes orders from the marketplace's seller\n"
    "pages into the program with one click. The data lives in one SQLite file\n"
    "in each user's data folder.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as plug-ins or read as files, so the shared-library scan does not see them: the
# SQLite driver, the window-system and SVG icon plug-ins, a CJK font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins, libqt6svg6, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "chromium | firefox-esr, cups")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${pkg}/control/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES TRUE)
# Installed below a staging folder, the files for /etc included.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
include(CPack)
