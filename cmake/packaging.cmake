# The Debian package of the game (tools/package, in a build of its own):
# what cmake --install puts under /usr, with its dependencies worked out from
# the libraries the programs load (dpkg-shlibdeps, from dpkg-dev), the GL
# loaders SDL opens at run time (desktop GL, EGL, OpenGL ES) and the font
# the game draws its texts with; the fonts for names in Chinese,
# Japanese, Korean and emoji are recommended (without them such characters
# show as boxes).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME overtake)
set(CPACK_PACKAGE_VENDOR "The Overtake developers")
set(CPACK_PACKAGE_CONTACT "The Overtake developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D traffic-racing game")
set(CPACK_PACKAGE_DESCRIPTION
  "Drive along a looping road through computer-driven traffic against the clock: driving above 100 km/h and \
overtaking earn points, every crash costs two seconds, and races pay money that buys cars in the garage. Twenty \
career levels, an endless mode with an online leaderboard per location, and a free ride, on four locations. \
The package also holds the leaderboard server, overtake-leaderboard.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libgl1, libegl1, libgles2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-symbola")
include(CPack)
