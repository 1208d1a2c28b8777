# cmake --install: the game and the leaderboard server in the usual GNU
# folders of the prefix, the game's assets in share/overtake (where the
# installed game finds them from its own folder, src/platform/resources),
# and what a desktop shows of it: the desktop entry, the icons, the AppStream
# file, the man pages, the licence and the notices of what the game loads.
set(OVERTAKE_APP_ID io.github.overtakegame.Overtake)
# The day of the release project() names: moved on with the version.
set(OVERTAKE_RELEASE_DATE 2027-01-02)

install(TARGETS overtake RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/overtake)

install(FILES desktop/${OVERTAKE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The AppStream file's releases name the project's version.
configure_file(desktop/${OVERTAKE_APP_ID}.metainfo.xml.in
  ${CMAKE_CURRENT_BINARY_DIR}/generated/${OVERTAKE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/generated/${OVERTAKE_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES desktop/icons/overtake.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${OVERTAKE_APP_ID}.svg)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES desktop/icons/overtake-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${OVERTAKE_APP_ID}.png)
endforeach()

install(FILES desktop/overtake.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES LICENSE THIRD-PARTY-NOTICES DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/overtake)
