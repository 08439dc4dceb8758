# The Debian package of what cmake --install lays out, made by CPack from a
# release build (`cpack -G DEB` in the build folder, or the package target):
# saverpack and saver-uninstall-run in /usr/bin; the Windows programs, the
# Wine driver and its script, the JSON Schemas and the examples (a sample
# project and the authors' CI recipe) in /usr/share/saverkit; the manual and
# the bash and zsh completion where man and the shells look for them. Its dependencies are
# the libraries the two programs link (dpkg-shlibdeps finds them); what try
# --wine runs is recommended.
install(PROGRAMS examples/saverkit-ci.sh DESTINATION share/saverkit/examples)
install(FILES examples/github-workflow.yml DESTINATION share/saverkit/examples)
install(DIRECTORY examples/sample DESTINATION share/saverkit/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME saverkit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "saverkit developers <saverkit@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting installers for Windows screen savers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "saverpack builds one 32-bit Windows program that installs a screen saver, its\n"
  "companion file, an uninstaller and media files, and lists, extracts, checks\n"
  "and tries such installers: on a simulated Windows machine, or under Wine\n"
  "with a picture of every screen.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "wine, xvfb, imagemagick, python3")
# Which loads the completion.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
include(CPack)
