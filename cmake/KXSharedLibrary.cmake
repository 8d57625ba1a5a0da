# The kit as a shared library (KX_SHARED): the file users link and load, and
# an archive of the same objects for the programs of this tree that reach into
# the kit's own classes (the test client, kxrig, the suites, the benchmarks).
#
# Windows: kxsdk.dll, its import library libkxsdk.dll.a and kxsdk.def (for
# MSVC: lib /def:kxsdk.def /machine:x64 /out:kxsdk.lib). The C++ runtime is
# linked into the DLL, so it needs only system DLLs. It exports what the
# headers mark and nothing else; the simulated platform's KXSim namespace,
# which Windows cannot mark as a whole, is listed from the objects.
#
# Elsewhere: libkxsdk.so with the SONAME of the package's major version and a
# version script that keeps every symbol local but the entry points.
include(GNUInstallDirs)
if(WIN32)
  set_target_properties(kxsdk PROPERTIES PREFIX "" IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a")
  set(kx_def ${CMAKE_CURRENT_BINARY_DIR}/kxsdk.def)
  target_link_options(kxsdk PRIVATE -static -Wl,--exclude-all-symbols -Wl,--output-def,${kx_def}
                      ${CMAKE_CURRENT_SOURCE_DIR}/cmake/kxsdk-library.def)
  if(KX_PLATFORM STREQUAL "sim")
    find_program(KX_NM NAMES ${CMAKE_NM} ${KX_MINGW_TRIPLET}-nm nm REQUIRED)
    set(kx_objects_list ${CMAKE_CURRENT_BINARY_DIR}/kxsdk-objects.txt)
    set(kx_namespace_def ${CMAKE_CURRENT_BINARY_DIR}/kxsdk-kxsim.def)
    file(GENERATE OUTPUT ${kx_objects_list} CONTENT "$<JOIN:$<TARGET_OBJECTS:kxsdk>,\n>\n")
    add_custom_command(TARGET kxsdk PRE_LINK
      COMMAND ${CMAKE_COMMAND} -DNM=${KX_NM} -DOBJECTS_LIST=${kx_objects_list} -DNAMESPACE=KXSim
              -DOUTPUT=${kx_namespace_def} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/KXNamespaceExports.cmake
      VERBATIM)
    target_link_options(kxsdk PRIVATE ${kx_namespace_def})
    set_property(TARGET kxsdk APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/KXNamespaceExports.cmake)
  endif()
  install(FILES ${kx_def} DESTINATION ${CMAKE_INSTALL_LIBDIR})
else()
  set_target_properties(kxsdk PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  set(kx_version_script ${CMAKE_CURRENT_SOURCE_DIR}/cmake/kxsdk.map)
  target_link_options(kxsdk PRIVATE -Wl,--version-script=${kx_version_script})
  if(NOT KX_SANITIZE)
    # Everything the library needs is linked into it (a sanitizer's runtime
    # comes with the program instead).
    target_link_options(kxsdk PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET kxsdk APPEND PROPERTY LINK_DEPENDS ${kx_version_script})
endif()

add_library(kxsdk_internal STATIC $<TARGET_OBJECTS:kxsdk>)
target_include_directories(kxsdk_internal PUBLIC $<TARGET_PROPERTY:kxsdk,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(kxsdk_internal PUBLIC $<TARGET_PROPERTY:kxsdk,INTERFACE_COMPILE_DEFINITIONS> KX_SDK_STATIC)
target_link_libraries(kxsdk_internal PUBLIC $<TARGET_PROPERTY:kxsdk,INTERFACE_LINK_LIBRARIES>)
