# Installation: the three programs, their manual pages, the demo station,
# the copyright and changelog, the systemd units and their settings; and the
# Debian package built from the same installation by CPack.
include(GNUInstallDirs)

set(CORVELAN_MAINTAINER "CORVELAN maintainers <maintainers@corvelan.example>" CACHE STRING
  "Name and mail address of the package's maintainer")
set(CORVELAN_DEBIAN_REVISION 1 CACHE STRING "Debian revision of the package")
set(CORVELAN_DEBIAN_VERSION ${PROJECT_VERSION}-${CORVELAN_DEBIAN_REVISION})
find_program(CORVELAN_GZIP gzip)

set(corvelan_programs corvelan corvelan-command corvelan-logreport)
foreach(program ${corvelan_programs})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# The compilers' version notes (.comment) are no use in an installed program.
if(CMAKE_OBJCOPY)
  install(CODE "
    foreach(program ${corvelan_programs})
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
      if(EXISTS \"\${file}\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${file}\" RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR \"objcopy could not remove .comment from \${file}\")
        endif()
      endif()
    endforeach()")
endif()

# Manual pages, compressed as Debian installs them when gzip is at hand.
set(corvelan_manual_pages corvelan.1 corvelan-command.1 corvelan-logreport.1)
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

# The demo station, bytes unchanged (CR LF line ends, 0xA7), and beside it
# the script that runs it with the installed programs
# (sh share/doc/corvelan/demo.sh).
if(EXISTS ${CMAKE_SOURCE_DIR}/demo)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/demo)
  install(FILES ${CMAKE_SOURCE_DIR}/demo.sh DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
# The README, the sysop's road, and beside it the reference pages it links
# to (share/doc/corvelan/doc).
if(EXISTS ${CMAKE_SOURCE_DIR}/README.md)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/doc)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/doc/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc FILES_MATCHING PATTERN "*.md")
endif()

# The licence in Debian's machine-readable copyright format, and the
# package's changelog.
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.Debian ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
if(CORVELAN_GZIP)
  set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${CORVELAN_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/packaging/changelog.Debian > ${changelog}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog.Debian VERBATIM)
  add_custom_target(corvelan_changelog ALL DEPENDS ${changelog})
  install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.Debian DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# What lintian is told about the package, with the reasons.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME corvelan)

# systemd units, installed and not enabled, and their settings file. The
# paths in the service are those of the installation, known only when it
# is done (the package installs into /usr whatever the build's prefix):
# settings in /etc for the prefix /usr, else in <prefix>/etc.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/corvelan.timer DESTINATION lib/systemd/system)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(CORVELAN_ETCDIR /etc)
  else()
    set(CORVELAN_ETCDIR \"\${CMAKE_INSTALL_PREFIX}/etc\")
  endif()
  set(CORVELAN_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(service \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/corvelan.service\")
  set(settingsdir \"\$ENV{DESTDIR}\${CORVELAN_ETCDIR}/default\")
  set(settings \"\${settingsdir}/corvelan\")
  message(STATUS \"Installing: \${service}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/corvelan.service.in\" \"\${service}\" @ONLY)
  if(EXISTS \"\${settings}\")
    message(STATUS \"Up-to-date: \${settings} (the sysop's own settings are kept)\")
  else()
    message(STATUS \"Installing: \${settings}\")
    file(MAKE_DIRECTORY \"\${settingsdir}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/packaging/corvelan.default\" \"\${settings}\" COPYONLY)
  endif()
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${service}\" \"\${settings}\")")

# cpack -G DEB
set(CPACK_PACKAGE_NAME corvelan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CORVELAN_DEBIAN_REVISION})
set(CPACK_PACKAGE_CONTACT "${CORVELAN_MAINTAINER}")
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
# The settings of the service are the sysop's: an upgrade keeps them.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "/etc/default/corvelan\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
include(CPack)
