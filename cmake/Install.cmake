# Every install rule of Tavix, and the Debian package built from them.
#
# Layout (the Debian way for a program with private parts):
#   lib/tavix/              tavixt-cli, tavixt, kelvo, libLumo.so, Tavix.html: each program finds its
#                           neighbours in the folder of its own executable, which both programs
#                           take from /proc/self/exe (links resolved)
#   bin/                    relative links to the programs
#   share/man/man1/         tavixt-cli.1.gz (written from the program's own command tree), tavixt.1.gz, kelvo.1.gz
#   share/bash-completion/completions/tavixt-cli   (written from the same tree)
#   share/applications/tavixt.desktop, share/icons/hicolor/scalable/apps/tavixt.svg
#   share/doc/tavix/        README.md and a link to the user guide
include(GNUInstallDirs)

set(TAVIX_PRIVATE_DIR "lib/tavix")
set(CMAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/tavix")  # named after the package

set(TAVIX_PROGRAMS tavixt-cli)
if(TARGET tavixt)
  list(APPEND TAVIX_PROGRAMS tavixt)
endif()
if(TARGET kelvo)
  list(APPEND TAVIX_PROGRAMS kelvo)
endif()
# $ORIGIN: a private shared library beside the programs is found without LD_LIBRARY_PATH.
set_target_properties(${TAVIX_PROGRAMS} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${TAVIX_PROGRAMS} RUNTIME DESTINATION ${TAVIX_PRIVATE_DIR})
if(TARGET Lumo)
  set_target_properties(Lumo PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS Lumo LIBRARY DESTINATION ${TAVIX_PRIVATE_DIR})
endif()

# The links of bin/ are made in the build tree and installed as links (file(INSTALL) keeps them).
file(RELATIVE_PATH TAVIX_BIN_TO_PRIVATE /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${TAVIX_PRIVATE_DIR})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
foreach(program ${TAVIX_PROGRAMS})
  file(CREATE_LINK ${TAVIX_BIN_TO_PRIVATE}/${program} ${CMAKE_BINARY_DIR}/install-links/${program} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/install-links/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# Manual pages and bash completion. tavixt-cli's page and the completion are written by
# tavixt-cli-manpage, which links the same subcommand registrations as tavixt-cli.
find_program(TAVIX_GZIP gzip REQUIRED)
string(TIMESTAMP TAVIX_MAN_DATE "%B %Y" UTC)
set(TAVIX_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(TAVIX_COMPLETION ${CMAKE_BINARY_DIR}/completion/tavixt-cli)
add_custom_command(
  OUTPUT ${TAVIX_MAN_DIR}/tavixt-cli.1 ${TAVIX_MAN_DIR}/tavixt-cli.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVIX_MAN_DIR}
  COMMAND tavixt-cli-manpage --man ${CMAKE_SOURCE_DIR}/docs/man/tavixt-cli.1.in "${TAVIX_MAN_DATE}" ${TAVIX_MAN_DIR}/tavixt-cli.1
  COMMAND ${TAVIX_GZIP} -9nkf ${TAVIX_MAN_DIR}/tavixt-cli.1
  DEPENDS tavixt-cli-manpage ${CMAKE_SOURCE_DIR}/docs/man/tavixt-cli.1.in
  COMMENT "Manual page of tavixt-cli")
add_custom_command(
  OUTPUT ${TAVIX_COMPLETION}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/completion
  COMMAND tavixt-cli-manpage --bash-completion ${TAVIX_COMPLETION}
  DEPENDS tavixt-cli-manpage
  COMMENT "Bash completion of tavixt-cli")
set(TAVIX_DOC_OUTPUTS ${TAVIX_MAN_DIR}/tavixt-cli.1.gz ${TAVIX_COMPLETION})
if(TARGET tavixt)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/tavixt.1.in ${TAVIX_MAN_DIR}/tavixt.1 @ONLY)
  add_custom_command(
    OUTPUT ${TAVIX_MAN_DIR}/tavixt.1.gz
    COMMAND ${TAVIX_GZIP} -9nkf ${TAVIX_MAN_DIR}/tavixt.1
    DEPENDS ${TAVIX_MAN_DIR}/tavixt.1
    COMMENT "Manual page of tavixt")
  list(APPEND TAVIX_DOC_OUTPUTS ${TAVIX_MAN_DIR}/tavixt.1.gz)
endif()
if(TARGET kelvo)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/kelvo.1.in ${TAVIX_MAN_DIR}/kelvo.1 @ONLY)
  add_custom_command(
    OUTPUT ${TAVIX_MAN_DIR}/kelvo.1.gz
    COMMAND ${TAVIX_GZIP} -9nkf ${TAVIX_MAN_DIR}/kelvo.1
    DEPENDS ${TAVIX_MAN_DIR}/kelvo.1
    COMMENT "Manual page of kelvo")
  list(APPEND TAVIX_DOC_OUTPUTS ${TAVIX_MAN_DIR}/kelvo.1.gz)
  install(FILES ${TAVIX_MAN_DIR}/kelvo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
add_custom_target(tavix_install_docs ALL DEPENDS ${TAVIX_DOC_OUTPUTS})

# Everything the rules below install: build this target before cmake --install or cpack.
# Installing does not build the whole tree first (that would build every test for a package).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(tavix_installables)
add_dependencies(tavix_installables ${TAVIX_PROGRAMS} tavix_install_docs)
if(TARGET Lumo)
  add_dependencies(tavix_installables Lumo)
endif()
install(FILES ${TAVIX_MAN_DIR}/tavixt-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TAVIX_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The desktop program's menu entry, icon and user guide.
if(TARGET tavixt)
  install(FILES ${TAVIX_MAN_DIR}/tavixt.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(EXISTS ${CMAKE_SOURCE_DIR}/resources/tavixt.desktop)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/tavixt.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/resources/icons/tavix.svg)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/tavix.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME tavixt.svg)
  endif()
  # Help/Topics opens Tavix.html from the executable's folder, so the guide itself lies there
  # (a system that leaves out share/doc still has it); share/doc/tavix/ links to it.
  if(EXISTS ${CMAKE_SOURCE_DIR}/docs/Tavix.html)
    install(FILES ${CMAKE_SOURCE_DIR}/docs/Tavix.html DESTINATION ${TAVIX_PRIVATE_DIR})
    file(RELATIVE_PATH TAVIX_DOC_TO_PRIVATE /prefix/${CMAKE_INSTALL_DOCDIR} /prefix/${TAVIX_PRIVATE_DIR})
    file(CREATE_LINK ${TAVIX_DOC_TO_PRIVATE}/Tavix.html ${CMAKE_BINARY_DIR}/install-links/Tavix.html SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/install-links/Tavix.html DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
endif()

# The Debian package: cpack -G DEB in the build folder (scripts/package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tavix developers")
set(CPACK_PACKAGE_CONTACT "The Tavix developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find and remove duplicate messages in Thunderbird's local mail store")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tavix finds duplicate e-mail messages in Mozilla Thunderbird's local mail store (the mbox\n"
  "mailfolders and .msf summary files of the local and POP3 accounts) and wipes them, moves\n"
  "them to another mailfolder, or only lists them. It comes as a desktop program (tavixt)\n"
  "and a command-line tool (tavixt-cli).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Tavix developers")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS thunderbird)
if(TARGET tavixt)
  # Plugins that dpkg-shlibdeps cannot see: the windows' SVG icons are drawn by Qt's SVG
  # icon engine; the windows' fonts are DejaVu Sans and DejaVu Sans Mono.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6svg6)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# No maintainer scripts: installing and removing never touch users' data folders or settings.
include(CPack)
