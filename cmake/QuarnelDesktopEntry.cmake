# quarnel_desktop_entry(TEMPLATE) installs the desktop's menu entry made from
# TEMPLATE (NAME.desktop.in), after the file type and the icons, and then
# brings the prefix's caches up to date. The entry names the program by the
# path it is installed at, which is known only when installing
# (cmake --install --prefix, cpack's /usr).
# Run as a script (-P) it writes the entry: -DTEMPLATE= -DOUTPUT= -DPROGRAM=.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(QUARNEL_DESKTOP_ENTRY_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
  function(quarnel_desktop_entry template)
    get_filename_component(name ${template} NAME_WLE)
    set(entry ${CMAKE_CURRENT_BINARY_DIR}/desktop/${name})
    get_filename_component(template ${template} ABSOLUTE)
    install(CODE "
      execute_process(COMMAND \"${CMAKE_COMMAND}\" \"-DTEMPLATE=${template}\" \"-DOUTPUT=${entry}\"
                              \"-DPROGRAM=\${CMAKE_INSTALL_PREFIX}/bin/Quarnel\" -P \"${QUARNEL_DESKTOP_ENTRY_SCRIPT}\"
                      COMMAND_ERROR_IS_FATAL ANY)
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE FILES \"${entry}\")")
    # Without the caches the desktop knows the file type but no program that
    # opens it. A staged install (DESTDIR, cpack's) leaves them to the system
    # it is unpacked on, where the packages of these tools run them by trigger.
    install(CODE [[
      if("$ENV{DESTDIR}" STREQUAL "")
        foreach(tool IN ITEMS "update-mime-database:mime" "update-desktop-database:applications")
          string(REPLACE ":" ";" tool "${tool}")
          list(GET tool 0 program)
          list(GET tool 1 folder)
          unset(found)
          find_program(found ${program} NO_CACHE)
          if(found)
            execute_process(COMMAND "${found}" "${CMAKE_INSTALL_PREFIX}/share/${folder}" RESULT_VARIABLE status)
            if(NOT status EQUAL 0)
              message(WARNING "${program} ${CMAKE_INSTALL_PREFIX}/share/${folder} ended with ${status}: "
                              "the desktop may not open .quarnel files in Quarnel until it runs.")
            endif()
          endif()
        endforeach()
      endif()]])
  endfunction()
  return()
endif()

# How a desktop entry's Exec key quotes: an argument holding a
# reserved character is put in double quotes, with ", `, $ and \ escaped by a
# backslash; then the escapes of a string value double every backslash, and
# a literal % is written %%.
set(program "${PROGRAM}")
if(program MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  foreach(character "\\" "\"" "`" "$")
    string(REPLACE "${character}" "\\${character}" program "${program}")
  endforeach()
  set(program "\"${program}\"")
endif()
string(REPLACE "\\" "\\\\" program "${program}")
string(REPLACE "\n" "\\n" program "${program}")
string(REPLACE "\t" "\\t" program "${program}")
string(REPLACE "%" "%%" program "${program}")
set(QUARNEL_PROGRAM "${program}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
