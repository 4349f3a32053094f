# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# Turns a page's scdoc source into groff, OUTPUT, and a copy compressed for
# installing, OUTPUT.gz. A line "; include PART" (a comment to scdoc) takes in
# a part, from the source's folder, that several pages share, so that each
# text is written once; @PROJECT_VERSION@ is the version.
# cmake -DSOURCE=... -DOUTPUT=... -DSCDOC=... -DPROJECT_VERSION=...
#       -DSOURCE_DATE_EPOCH=... -P ManPage.cmake
file(READ "${SOURCE}" text)
get_filename_component(folder "${SOURCE}" DIRECTORY)
while(text MATCHES "(^|\n)(; include ([^\n]+)\n)")
  set(line "${CMAKE_MATCH_2}")
  file(READ "${folder}/${CMAKE_MATCH_3}" part)
  string(REPLACE "${line}" "${part}" text "${text}")
endwhile()
string(CONFIGURE "${text}" text @ONLY)
file(WRITE "${OUTPUT}.scd" "${text}")

# scdoc dates the page by SOURCE_DATE_EPOCH, so a build dates it by the
# release, not by the day it ran.
set(ENV{SOURCE_DATE_EPOCH} "${SOURCE_DATE_EPOCH}")
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${OUTPUT}.scd" OUTPUT_FILE "${OUTPUT}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scdoc failed on ${SOURCE} (expanded into ${OUTPUT}.scd)")
endif()
# No name or time stamp in the gzip header, for a build that can be repeated.
execute_process(COMMAND gzip -9 -n -c "${OUTPUT}" OUTPUT_FILE "${OUTPUT}.gz"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUTPUT}")
endif()
