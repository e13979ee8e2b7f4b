# Run by `cmake --install`: writes the desktop entry DT_ENTRY_FILE (relative to the install
# prefix) naming the installed DT_ENTRY_PROGRAM. The install(CODE) before each run sets every
# DT_ENTRY_ variable: they are shared by the whole installation. The prefix is the one of this
# installation (--prefix included); DESTDIR is left out of the entry's Exec.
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
# A program that handles no URL scheme takes no URL argument. DT_ENTRY_ICON names an icon of
# the theme, installed beside the entry.
set(lines "[Desktop Entry]\nType=Application\nName=${DT_ENTRY_NAME}\n")
if(DT_ENTRY_MIME_TYPES)
  string(APPEND lines "Exec=${program} %u\nMimeType=${DT_ENTRY_MIME_TYPES}\n")
else()
  string(APPEND lines "Exec=${program}\n")
endif()
if(DT_ENTRY_ICON)
  string(APPEND lines "Icon=${DT_ENTRY_ICON}\n")
endif()
file(WRITE "${entry}" "${lines}")
# The folder's MIME cache, where xdg-utils and GIO look up a scheme's handler; a packaged
# install (DESTDIR) leaves it to the package's own trigger.
find_program(dt_update_desktop_database update-desktop-database)
if(dt_update_desktop_database AND "$ENV{DESTDIR}" STREQUAL "")
  execute_process(COMMAND "${dt_update_desktop_database}" "${folder}")
endif()
