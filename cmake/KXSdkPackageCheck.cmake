# Installs the build into a fresh folder and checks that the package carries
# what an application and its legal review need: the version header with the
# project's version, the log categories, the licence, and a changelog with an
# entry for this version. Run by ctest:
#   cmake -DKX_BUILD_DIR=<build> -DKX_VERSION=<x.y.z> -P KXSdkPackageCheck.cmake
string(RANDOM LENGTH 10 suffix)
set(prefix "${KX_BUILD_DIR}/package-check-${suffix}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${KX_BUILD_DIR}" --prefix "${prefix}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(problems "")
# The installed file must exist and its text match the regular expression.
function(installed_file_expect file pattern what)
  if(NOT EXISTS "${prefix}/${file}")
    set(problems "${problems}\n  ${file} is not installed" PARENT_SCOPE)
    return()
  endif()
  file(READ "${prefix}/${file}" text)
  if(NOT text MATCHES "${pattern}")
    set(problems "${problems}\n  ${file}: ${what}" PARENT_SCOPE)
  endif()
endfunction()

string(REPLACE "." ";" parts "${KX_VERSION}")
list(GET parts 0 major)
list(GET parts 1 minor)
list(GET parts 2 patch)
string(REPLACE "." "\\." version_pattern "${KX_VERSION}")
set(header include/KXSdk/KXSdkVersion.h)
installed_file_expect(${header} "#define KX_SDK_VERSION_MAJOR ${major}\n" "major version is not ${major}")
installed_file_expect(${header} "#define KX_SDK_VERSION_MINOR ${minor}\n" "minor version is not ${minor}")
installed_file_expect(${header} "#define KX_SDK_VERSION_PATCH ${patch}\n" "patch version is not ${patch}")
installed_file_expect(${header} "KX_SDK_VERSION_STRING\\[\\] = \"${version_pattern}\"" "version text is not ${KX_VERSION}")
installed_file_expect(include/KXSdk/KXSdk.h "#include \"KXSdkVersion.h\"" "does not include the version header")
installed_file_expect(include/KXSdk/KXLogCategories.h "KX_LOG_ERROR = 0x1;" "has no log categories")
installed_file_expect(share/doc/KXSdk/LICENSE "Copyright \\(c\\) the KX SDK authors" "names no copyright holder")
installed_file_expect(share/doc/KXSdk/CHANGELOG.md "\n## \\[${version_pattern}\\]" "has no entry for ${KX_VERSION}")

file(REMOVE_RECURSE "${prefix}")
if(problems)
  message(FATAL_ERROR "The installed package is incomplete:${problems}")
endif()
message(STATUS "The installed package carries version ${KX_VERSION}, its licence and changelog")
