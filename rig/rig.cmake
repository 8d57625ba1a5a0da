# The virtual rig in kxsdk (sim builds only): its sources, the JSON library
# the rig files are read with (header-only, kept private to the library),
# and the built-in rig file embedded as text. Only the rig's own sources see
# the rig's headers; the kit's code cannot include them.
file(GLOB kx_virtual_rig_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
target_sources(kxsdk PRIVATE ${kx_virtual_rig_sources})
set_source_files_properties(${kx_virtual_rig_sources} PROPERTIES INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR})

# Debian's package is found by its CMake config; a cross build (whose
# package search stays in the target's root) takes the build host's headers,
# copied into the build tree so that no other host header comes along.
find_package(nlohmann_json 3 QUIET CONFIG)
if(TARGET nlohmann_json::nlohmann_json AND NOT CMAKE_CROSSCOMPILING)
  target_link_libraries(kxsdk PRIVATE $<BUILD_INTERFACE:nlohmann_json::nlohmann_json>)
else()
  find_path(KX_NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp
    PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  if(NOT KX_NLOHMANN_JSON_INCLUDE_DIR)
    message(FATAL_ERROR "The virtual rig needs nlohmann/json.hpp (Debian: apt-get install nlohmann-json3-dev)")
  endif()
  set(kx_json_copy ${CMAKE_CURRENT_BINARY_DIR}/kxsim-json-include)
  file(COPY ${KX_NLOHMANN_JSON_INCLUDE_DIR}/nlohmann DESTINATION ${kx_json_copy})
  target_include_directories(kxsdk SYSTEM PRIVATE $<BUILD_INTERFACE:${kx_json_copy}>)
endif()

set(kx_rig_dir ${CMAKE_CURRENT_LIST_DIR}/rigs)
set(kx_rig_source ${CMAKE_CURRENT_BINARY_DIR}/generated/KXRigDefaultJson.cpp)
add_custom_command(
  OUTPUT ${kx_rig_source}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${kx_rig_dir}/default.json -DOUTPUT=${kx_rig_source}
          -DSYMBOL=g_kxSimDefaultRigJson -P ${kx_rig_dir}/KXRigEmbed.cmake
  DEPENDS ${kx_rig_dir}/default.json ${kx_rig_dir}/KXRigEmbed.cmake
  COMMENT "Embedding the built-in rig (rig/rigs/default.json)"
  VERBATIM)
target_sources(kxsdk PRIVATE ${kx_rig_source})

# The rig files, as examples for rigs of one's own (kxrig --rig FILE).
install(FILES ${kx_rig_dir}/default.json ${kx_rig_dir}/mvb-cockpit.json DESTINATION share/KXSdk/rigs)
