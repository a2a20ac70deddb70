# The Windows package: `cpack -G ZIP` in a Windows build folder gives
# road-survey-tables-VERSION-win64.zip, one folder with the four programs,
# the README and each manual page as plain text (Windows has no man).
set(SURVEY_PACKAGE_NAME road-survey-tables)
set(SURVEY_INSTALLED_PROGRAMS skew_sections snap_chainages extra_chainages svjob)
install(TARGETS ${SURVEY_INSTALLED_PROGRAMS} RUNTIME DESTINATION .)

# The pages set for a plain terminal of 80 columns: no bold or underline by
# overstriking, no escape sequences.
find_program(SURVEY_GROFF groff REQUIRED)
set(SURVEY_MAN_TEXTS)
foreach(program ${SURVEY_INSTALLED_PROGRAMS})
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
  set(text ${PROJECT_BINARY_DIR}/man/${program}.txt)
  configure_file(${PROJECT_SOURCE_DIR}/man/${program}.1.in ${page} @ONLY)
  add_custom_command(OUTPUT ${text}
                     COMMAND sh -c "\"$0\" -man -Tascii -P-c -P-b -P-u \"$1\" > \"$2\""
                             ${SURVEY_GROFF} ${page} ${text}
                     DEPENDS ${page} VERBATIM)
  list(APPEND SURVEY_MAN_TEXTS ${text})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${SURVEY_MAN_TEXTS})
install(FILES ${SURVEY_MAN_TEXTS} DESTINATION manual)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${SURVEY_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${SURVEY_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES TRUE)
include(CPack)
