# What `cmake --install` puts where, and the Debian package of the same
# files (`cpack -G DEB` in the build folder): the programs in bin, a manual
# page for each in share/man/man1, the README, the copyright and the
# changelog in share/doc.
# A Windows build makes a ZIP of its own (cmake/install_windows.cmake).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/install_windows.cmake)
  return()
endif()

include(GNUInstallDirs)

set(SURVEY_PACKAGE_NAME road-survey-tables)
set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${SURVEY_PACKAGE_NAME})

set(SURVEY_INSTALLED_PROGRAMS skew_sections snap_chainages extra_chainages)
if(TARGET svjob)
  list(APPEND SURVEY_INSTALLED_PROGRAMS svjob)
endif()
install(TARGETS ${SURVEY_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages carry the suite's version, and are installed compressed
# as Debian's policy asks (gzip -9n: no name or time in the file, so the
# same page gives the same bytes).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(SURVEY_MAN_PAGES)
foreach(program ${SURVEY_INSTALLED_PROGRAMS})
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
  configure_file(${PROJECT_SOURCE_DIR}/man/${program}.1.in ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
                     COMMAND ${GZIP_PROGRAM} -9nkf ${page}
                     # gzip gives the page's own time: the build must see it new.
                     COMMAND ${CMAKE_COMMAND} -E touch ${page}.gz
                     DEPENDS ${page} VERBATIM)
  list(APPEND SURVEY_MAN_PAGES ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${SURVEY_MAN_PAGES})

set(SURVEY_PACKAGE_MAINTAINER
    "Road survey tables maintainers <maintainers@users.noreply.c-seed-9250ca5b.example>"
    CACHE STRING "The Maintainer of the Debian package")

# The changelog, compressed as Debian's policy asks, like the manual pages.
set(SURVEY_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${SURVEY_CHANGELOG} @ONLY)
add_custom_command(OUTPUT ${SURVEY_CHANGELOG}.gz
                   COMMAND ${GZIP_PROGRAM} -9nkf ${SURVEY_CHANGELOG}
                   COMMAND ${CMAKE_COMMAND} -E touch ${SURVEY_CHANGELOG}.gz
                   DEPENDS ${SURVEY_CHANGELOG} VERBATIM)
add_custom_target(changelog ALL DEPENDS ${SURVEY_CHANGELOG}.gz)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${SURVEY_CHANGELOG}.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${SURVEY_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "console programs for the section and chainage tables of road surveys")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Three console programs for road surveyors, for a text console of 80x25
or 80x24: skew_sections keeps a road's table of skew cross-sections and
writes into every surveyed point on a section its chainage and offset;
snap_chainages snaps the chainages of a road's points onto a table of
chainages and moves the points in no band to another road;
extra_chainages keeps a road's table of extra chainage ranges. The
command-line tool svjob shows, exports, imports, compares and plots a
job's points and tables and undoes the last command that rewrote the
point database.")
set(CPACK_PACKAGE_CONTACT ${SURVEY_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are the shared libraries the programs link, as Debian's
# dpkg-shlibdeps (package dpkg-dev) finds them; without it, the C and C++
# runtime libraries.
find_program(SURVEY_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SURVEY_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
# svjob loads PROJ for --wgs84 only when asked to reproject, and SQLite
# only for a GeoPackage.
set(SURVEY_RECOMMENDS ${SVJOB_PROJ_DEBIAN_PACKAGE} ${SVJOB_SQLITE_DEBIAN_PACKAGE})
if(SURVEY_RECOMMENDS)
  list(JOIN SURVEY_RECOMMENDS ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
endif()
include(CPack)
