# The Debian package: `cmake --build <dir> --target package` (or cpack in the
# build folder) turns what `cmake --install` puts under the prefix into
# wendrix_<version>-<revision>_<arch>.deb, installed under /usr.

# The package's revision comes from the newest entry of the Debian changelog,
# whose version must be the project's: the changelog is shipped in the package
# and is what tells a user which release they have.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^wendrix \\(([^-)]+)-([^)]+)\\)")
  message(FATAL_ERROR "packaging/debian/changelog does not begin with an entry 'wendrix (<version>-<revision>)'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "the newest entry of packaging/debian/changelog is for ${CMAKE_MATCH_1}, "
                      "the project is ${PROJECT_VERSION}: add an entry for this release")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wendrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Wendrix Developers")
set(CPACK_PACKAGE_CONTACT "Wendrix Developers <developers@wendrix.github.io>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn marked-up Japanese e-texts into plain text")
# The extended description below the summary; CPack indents each line, and a
# line of a single "." separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Wendrix is a small desktop utility with two panes side by side. A text comes
into the left pane from the Open dialog, by being dropped on the window or
from the command line; one key press removes its markup into the right pane,
from where it is saved to a file or copied to the clipboard.
.
It removes the ruby readings of Aozora Bunko texts, written in double angle
brackets, or HTML tags, or cleans an Aozora Bunko text up to its plain body:
readings, notes, markers, header and footer go, and gaiji notes and accent
notation become the characters they name.
.
Texts in code page 932 (Shift_JIS) or UTF-8 are told apart when they are
loaded and kept byte for byte; the clean-up gives UTF-8. wendrix-strip runs
the same conversions from the command line on files, folders and ZIP
archives.")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/wendrix/wendrix")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends: is worked out by dpkg-shlibdeps from the libraries the programs link,
# and takes in the fonts the window draws with: without them every Japanese
# character is a box ("ＭＳ Ｐゴシック" is drawn with IPA P Gothic, "Times New
# Roman" with Liberation Serif).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-liberation")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Folders the package creates get the usual modes whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
