# Installation: the three programs, their manual pages and the demo station;
# and the Debian package built from the same installation by CPack.
include(GNUInstallDirs)

foreach(program corvelan corvelan-command corvelan-logreport)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Manual pages, compressed as Debian installs them when gzip is at hand.
set(corvelan_manual_pages corvelan.1 corvelan-command.1 corvelan-logreport.1)
find_program(CORVELAN_GZIP gzip)
foreach(page ${corvelan_manual_pages})
  set(source ${CMAKE_SOURCE_DIR}/man/${page})
  if(NOT EXISTS ${source})
    continue()
  endif()
  if(CORVELAN_GZIP)
    set(packed ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CORVELAN_GZIP} -9 -n -c ${source} > ${packed}
      DEPENDS ${source} VERBATIM)
    list(APPEND corvelan_packed_pages ${packed})
    install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${source} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
if(corvelan_packed_pages)
  add_custom_target(corvelan_manual_pages ALL DEPENDS ${corvelan_packed_pages})
endif()

# The demo station, bytes unchanged (CR LF line ends, 0xA7).
if(EXISTS ${CMAKE_SOURCE_DIR}/demo)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/demo)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/README.md)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# cpack -G DEB
set(CPACK_PACKAGE_NAME corvelan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "CORVELAN sysop <sysop@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "forwarding report of an FBB BBS station, mailed to its partners")
set(CPACK_PACKAGE_DESCRIPTION "Once per reporting period corvelan turns the station's forwarding log report\n\
LOG.T into a boxed Spanish text report and hands one private message per\n\
forwarding partner to the BBS through its mail import file MAIL.IN.\n\
corvelan-logreport writes LOG.T from the BBS's weekly system logs;\n\
corvelan-command is the DOS-style command interpreter that runs the\n\
sysop's STATUS.BAT.")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS fbb)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
include(CPack)
