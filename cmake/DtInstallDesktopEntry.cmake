# Run by `cmake --install`: writes the desktop entry DT_ENTRY_FILE (relative to the install
# prefix) naming the installed DT_ENTRY_PROGRAM. The prefix is the one of this installation
# (--prefix included); DESTDIR is left out of the entry's Exec.
set(program "${CMAKE_INSTALL_PREFIX}/${DT_ENTRY_PROGRAM}")
# The Exec rules: an argument with reserved characters is quoted with ", `, $ and \ escaped,
# % doubled; the file format then unescapes backslashes once more.
if(program MATCHES "[] \t\n\"'\\><~|&;$*?#()`=%[]")
  string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" program "${program}")
  string(REPLACE "%" "%%" program "${program}")
  string(REPLACE "\\" "\\\\" program "${program}")
  set(program "\"${program}\"")
endif()
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${DT_ENTRY_FILE}")
get_filename_component(folder "${entry}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
message(STATUS "Installing: ${entry}")
file(WRITE "${entry}" "[Desktop Entry]
Type=Application
Name=${DT_ENTRY_NAME}
Exec=${program} %u
MimeType=${DT_ENTRY_MIME_TYPES}
")
# The folder's MIME cache, where xdg-utils and GIO look up a scheme's handler; a packaged
# install (DESTDIR) leaves it to the package's own trigger.
find_program(dt_update_desktop_database update-desktop-database)
if(dt_update_desktop_database AND "$ENV{DESTDIR}" STREQUAL "")
  execute_process(COMMAND "${dt_update_desktop_database}" "${folder}")
endif()
