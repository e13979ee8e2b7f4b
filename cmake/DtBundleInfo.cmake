# The OAuth client baked into the programs. Packagers register their own installed-app
# client with Google and pass its identifier (the part before ".apps.googleusercontent.com"
# or the whole) and, if the client has one, its secret. Empty by default: the programs then
# tell the user that no client is configured, unless DT_GOOGLE_CLIENT_ID is set at run time.
set(DT_GOOGLE_CLIENT_ID "" CACHE STRING "Google OAuth client identifier of the installed application")
set(DT_GOOGLE_CLIENT_SECRET "" CACHE STRING "Google OAuth client secret, if the client has one")

# dt_bundle_info(<target>): gives <target> the generated dt_bundle_config.h.
function(dt_bundle_info target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_bundle)
  string(REPLACE "\\" "\\\\" id "${DT_GOOGLE_CLIENT_ID}")
  string(REPLACE "\"" "\\\"" id "${id}")
  string(REPLACE "\\" "\\\\" secret "${DT_GOOGLE_CLIENT_SECRET}")
  string(REPLACE "\"" "\\\"" secret "${secret}")
  file(CONFIGURE OUTPUT ${dir}/dt_bundle_config.h CONTENT
"// Generated from the build's cache options.
#define DT_GOOGLE_CLIENT_ID \"${id}\"
#define DT_GOOGLE_CLIENT_SECRET \"${secret}\"
#define DT_BUNDLE_VERSION \"${PROJECT_VERSION}\"
")
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
