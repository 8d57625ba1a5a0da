# kxsdk_warnings: the warning flags of every target of the kit (the library,
# the test client, kxrig, the suites, the benchmarks and the binary-interface
# clients), in the spelling of the compiler at hand. KX_WARNINGS_AS_ERRORS
# makes them errors, as CI builds.
add_library(kxsdk_warnings INTERFACE)
if(MSVC)
  target_compile_options(kxsdk_warnings INTERFACE /W4 $<$<BOOL:${KX_WARNINGS_AS_ERRORS}>:/WX>)
else()
  target_compile_options(kxsdk_warnings INTERFACE -Wall -Wextra $<$<BOOL:${KX_WARNINGS_AS_ERRORS}>:-Werror>)
endif()
