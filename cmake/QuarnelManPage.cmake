# quarnel_man_page(TARGET NAME) makes the manual page NAME.1 in
# build/man/ from what the program prints for --help and --version, each time
# the target is linked, so that the page and the help text never differ. It
# is installed compressed as Debian has manual pages, NAME.1.gz made by
# gzip -9n (no name or time in it, so the same page gives the same bytes).
# Run as a script (-P) it is that conversion: -DPROGRAM= -DNAME= -DOUTPUT=
# -DGZIP=.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(QUARNEL_MAN_PAGE_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
  find_program(QUARNEL_GZIP gzip REQUIRED)
  function(quarnel_man_page target name)
    set(page ${CMAKE_BINARY_DIR}/man/${name}.1)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${name} -DOUTPUT=${page}
              -DGZIP=${QUARNEL_GZIP} -P ${QUARNEL_MAN_PAGE_SCRIPT}
      VERBATIM)
    install(FILES ${page}.gz DESTINATION share/man/man1)
  endfunction()
  return()
endif()

foreach(option help version)
  execute_process(COMMAND ${PROGRAM} --${option} OUTPUT_VARIABLE ${option} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --${option} ended with ${status}")
  endif()
endforeach()
string(STRIP "${version}" version)

# The help may name the program by its path in the build tree; the page names
# the path of the one installed.
# A path a shell needs quoted is shown between single quotes.
file(REAL_PATH "${PROGRAM}" real)
foreach(path "'${real}'" "'${PROGRAM}'" "${real}" "${PROGRAM}")
  string(REPLACE "${path}" "\"$(command -v ${NAME})\"" help "${help}")
endforeach()
# roff's escapes, and the characters a CMake list would take for its own.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REPLACE ";" "@semicolon@" help "${help}")
string(REPLACE "[" "@open@" help "${help}")
string(REPLACE "]" "@close@" help "${help}")
string(REGEX REPLACE "\n$" "" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

# The help's layout: "Usage: ..." first, a description in paragraphs, then
# sections ("Options:") of entries "  term  text" whose text may go on in
# lines indented further; a line indented four spaces in a paragraph is a
# command shown as it is typed.
set(page "")
set(summary "")
set(in_entry FALSE)
set(first_paragraph TRUE)
foreach(line IN LISTS lines)
  if(line MATCHES "^Usage: ([^ ]+) *(.*)$")
    string(APPEND page ".SH SYNOPSIS\n.B ${CMAKE_MATCH_1}\n${CMAKE_MATCH_2}\n.SH DESCRIPTION\n")
  elseif(line STREQUAL "")
    if(NOT page MATCHES "DESCRIPTION\n$")
      set(first_paragraph FALSE)
      string(APPEND page ".PP\n")
    endif()
    set(in_entry FALSE)
  elseif(line MATCHES "^([A-Z][A-Za-z ]*):$")
    string(TOUPPER "${CMAKE_MATCH_1}" heading)
    string(APPEND page ".SH ${heading}\n")
    set(in_section TRUE)
  elseif(line MATCHES "^    +(.*)$" AND NOT in_entry)
    string(APPEND page ".IP\n.nf\n${CMAKE_MATCH_1}\n.fi\n")
  elseif(line MATCHES "^  +(.*)$" AND in_section)
    set(entry "${CMAKE_MATCH_1}")
    if(in_entry AND line MATCHES "^    ")
      string(APPEND page "${entry}\n")
    else()
      string(FIND "${entry}" "  " gap)
      if(gap EQUAL -1)
        string(APPEND page ".TP\n.B ${entry}\n")
      else()
        string(SUBSTRING "${entry}" 0 ${gap} term)
        string(SUBSTRING "${entry}" ${gap} -1 text)
        string(STRIP "${text}" text)
        string(APPEND page ".TP\n.B ${term}\n${text}\n")
      endif()
      set(in_entry TRUE)
    endif()
  else()
    if(first_paragraph)
      string(APPEND summary " ${line}")
    endif()
    string(REGEX REPLACE "^([.'])" "\\\\&\\1" line "${line}")
    string(APPEND page "${line}\n")
  endif()
endforeach()
# The description's first sentence names the program in the NAME section.
string(REGEX REPLACE "\\. .*$" "" summary "${summary}")
string(REGEX REPLACE "\\.$" "" summary "${summary}")
string(STRIP "${summary}" summary)
string(TOUPPER "${NAME}" title)
set(page ".TH ${title} 1 \"\" \"${version}\" \"User Commands\"\n.SH NAME\n${NAME} \\- ${summary}\n${page}")
string(REPLACE "@semicolon@" ";" page "${page}")
string(REPLACE "@open@" "[" page "${page}")
string(REPLACE "@close@" "]" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
execute_process(COMMAND "${GZIP}" -9n -c "${OUTPUT}" OUTPUT_FILE "${OUTPUT}.gz" COMMAND_ERROR_IS_FATAL ANY)
