# Writes the man page from the --help text of the built program (run by the build):
#   cmake -DPROGRAM=<panrbh> -DHELP_TO_MAN=<converter> -DSEE_ALSO=<text> -DOUT=<panrbh.1>
#         [-DGZIP=<gzip>] -P man_page.cmake
# The page's date is today's, or that of SOURCE_DATE_EPOCH when it is set (reproducible builds).
# With GZIP it also writes <OUT>.gz, compressed the way Debian installs man pages.
execute_process(COMMAND "${PROGRAM}" --version
                OUTPUT_VARIABLE version_line OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR version_line STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --version failed: ${status}")
endif()
string(TIMESTAMP date "%Y-%m-%d" UTC)
execute_process(COMMAND "${PROGRAM}" --help
                COMMAND "${HELP_TO_MAN}" "${version_line}" "${date}" "${SEE_ALSO}"
                OUTPUT_FILE "${OUT}.new"
                RESULTS_VARIABLE statuses)
if(NOT statuses STREQUAL "0;0")
  file(REMOVE "${OUT}.new")
  message(FATAL_ERROR "making ${OUT} from ${PROGRAM} --help failed: ${statuses}")
endif()
file(RENAME "${OUT}.new" "${OUT}")
if(GZIP)
  # -n leaves the name and time out of the header, so that equal pages give equal files.
  execute_process(COMMAND "${GZIP}" -9 -n -c "${OUT}" OUTPUT_FILE "${OUT}.gz"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${OUT} failed: ${status}")
  endif()
endif()
