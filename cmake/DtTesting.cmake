# dt_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [GUI] [DISPLAY | DESKTOP] [SERIAL] [WEB_ENGINE])
# One GoogleTest binary; its cases are discovered when ctest runs, not at build time,
# so the build never needs a display, a session bus or a keyring. DISPLAY runs the binary
# (listing and running alike) on an X display of its own, for tests that change what belongs
# to a whole display (clipboard, focus, key grabs, the keymap); DESKTOP adds a window manager.
# SERIAL runs its cases alone: for a test whose peer (a web engine started under the sanitizers)
# needs the machine to itself to come up within the test's bound. WEB_ENGINE cases take turns
# with every other web engine test: several engines starting at once under the sanitizers
# starved each other past their bounds, and each needs many cores for itself.
include(GoogleTest)
find_package(GTest REQUIRED)

function(dt_add_test)
  cmake_parse_arguments(T "GUI;DISPLAY;DESKTOP;SERIAL;WEB_ENGINE" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${T_NAME} PRIVATE dt_test_main_gui)
  else()
    target_link_libraries(${T_NAME} PRIVATE dt_test_main_core)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_DESKTOP)
    set_target_properties(${T_NAME} PROPERTIES
                          CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/private-desktop.sh)
  elseif(T_DISPLAY)
    set_target_properties(${T_NAME} PROPERTIES
                          CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/private-display.sh)
  endif()
  set(serial)
  if(T_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  if(T_WEB_ENGINE)
    list(APPEND serial RESOURCE_LOCK web_engine)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 ${serial})
endfunction()

# Every *Test.cpp in the calling folder becomes its own test binary, named after the
# folder and the file, linked with LIBS. Files ending in GuiTest.cpp get a QApplication.
# Tests named (by file name without .cpp) under DISPLAY run on a display of their own, under
# DESKTOP beside a window manager too; those under WEB_ENGINE take turns as dt_add_test says.
# (The wrapper must be known when the test is made: one set on the target afterwards is never
# used.)
function(dt_add_test_folder)
  cmake_parse_arguments(F "" "" "LIBS;DISPLAY;DESKTOP;WEB_ENGINE" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  foreach(src IN LISTS sources)
    get_filename_component(base ${src} NAME_WE)
    set(display)
    if(base IN_LIST F_DISPLAY)
      set(display DISPLAY)
    elseif(base IN_LIST F_DESKTOP)
      set(display DESKTOP)
    endif()
    if(base IN_LIST F_WEB_ENGINE)
      list(APPEND display WEB_ENGINE)
    endif()
    if(base MATCHES "GuiTest$")
      dt_add_test(NAME ${prefix}_${base} SOURCES ${src} LIBS ${F_LIBS} GUI ${display})
    else()
      dt_add_test(NAME ${prefix}_${base} SOURCES ${src} LIBS ${F_LIBS} ${display})
    endif()
  endforeach()
endfunction()

# Our libraries are shared: every test executable would otherwise carry its own copy of
# all of them (and of the sanitizer's instrumentation), which made linking the bulk of a
# test build. --no-undefined makes a dependency missing from a library's own link line
# fail its build instead of resolving by luck in whichever executable links it.
function(dt_shared_library_options name)
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  # Installed side by side; each finds the others beside itself.
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${name} LIBRARY DESTINATION ${DT_INSTALL_LIBDIR})
endfunction()

# dt_export_headers(<target> <include root> <folder> PUBLIC|INTERFACE|PRIVATE): links each
# header of <folder> (not of its sub-folders) into <include root>/<folder relative to the
# project>, and gives <target> that root. A library's users then reach its headers, under
# their folder prefix, and nothing else of the tree: a missing dependency fails to compile.
function(dt_export_headers target root folder scope)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${folder})
  file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
  # Links of headers removed since the last configure go too.
  file(REMOVE_RECURSE ${root}/${rel})
  file(MAKE_DIRECTORY ${root}/${rel})
  foreach(header IN LISTS headers)
    get_filename_component(file ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${rel}/${file} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# A library made of every .cpp/.h in the calling folder (main.cpp excluded). Its users include
# its headers with the folder prefix: #include "platform/UserDefaults.h".
function(dt_add_library name)
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  # A folder that has only headers so far still makes a linkable library.
  set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_stub.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "// keeps the library non-empty\n")
  endif()
  add_library(${name} SHARED ${sources} ${stub})
  dt_shared_library_options(${name})
  dt_export_headers(${name} ${PROJECT_BINARY_DIR}/include/${name} ${CMAKE_CURRENT_SOURCE_DIR} PUBLIC)
endfunction()
