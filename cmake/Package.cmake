# The Debian package (./dev package): CPack's DEB generator over the install
# rules, with the run-time libraries found from the binaries by
# dpkg-shlibdeps. The package is made from the release build in build/.

# The version is stated in three places a release must change together.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog _wavemoor_changelog_head LIMIT_COUNT 1)
if(NOT _wavemoor_changelog_head MATCHES "^wavemoor \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog's first entry is not version ${PROJECT_VERSION}")
endif()
file(READ ${CMAKE_SOURCE_DIR}/packaging/io.github.wavemoor.Wavemoor.metainfo.xml _wavemoor_metainfo)
if(NOT _wavemoor_metainfo MATCHES "<release version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "the metainfo has no <release> entry for version ${PROJECT_VERSION}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wavemoor)
set(CPACK_PACKAGE_VENDOR "The Wavemoor developers")
set(CPACK_PACKAGE_CONTACT "Wavemoor developers <dev@wavemoor.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Staged under DESTDIR, so the install rules know not to refresh the build
# machine's desktop caches; on the user's machine dpkg's triggers do that.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Manual pages compressed, the changelog and copyright in the package's doc folder.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/PackageStaging.cmake)
set(CPACK_WAVEMOOR_DEBIAN_DIR ${CMAKE_SOURCE_DIR}/packaging/debian)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no binary names them: the collection's SQLite
# driver and the SVG image plugin (added to what dpkg-shlibdeps finds).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6svg6")
# The buttons' symbol images come from the desktop's icon theme.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "adwaita-icon-theme")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "player for Commodore 64 music (SID tunes)
Wavemoor plays SID tunes, the music of the Commodore 64, in the PSID and
RSID file formats. It carries its own emulation of the C64's 6502 processor
and of up to three SID sound chips (6581 and 8580).

Its window offers a chart and an A-Z list of tunes, seeking, volume, named
playlists (with M3U import and export), export as WAV or FLAC, and the
desktop's media controls. wavemoor-render renders a tune to a WAV, FLAC or
raw file without a display. Eight tunes written for the player come with it.")

include(CPack)
