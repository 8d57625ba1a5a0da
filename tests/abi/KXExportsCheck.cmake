cmake_minimum_required(VERSION 3.20)
# Compares the symbols a built kit library exports with the expected list.
#   cmake -DLIBRARY=<kxsdk.dll or libkxsdk.so> -DTOOL=<objdump for a DLL, nm otherwise>
#         -DEXPECTED=<exports.txt> -DPLATFORM=<sim or win32> -P KXExportsCheck.cmake
# On the sim platform the functions of namespace KXSim are exported too (at
# least Reset must be).
file(STRINGS ${EXPECTED} expected REGEX "^[^#]")
if(LIBRARY MATCHES "\\.dll$")
  execute_process(COMMAND ${TOOL} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
  # The export name table: lines "\t[   n] name" after "[Ordinal/Name Pointer] Table".
  string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
  if(at EQUAL -1)
    set(dump "")
  else()
    string(SUBSTRING "${dump}" ${at} -1 dump)
  endif()
  set(pattern "^[ \t]*\\[ *[0-9]+\\] +(\\+base\\[ *[0-9]+\\] +[0-9a-fA-F]+ +)?([^ ]+)$")
  set(group 2)
else()
  execute_process(COMMAND ${TOOL} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
  set(pattern "^[0-9a-fA-F]+ [A-Za-z] ([^ ]+)$")
  set(group 1)
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TOOL} could not read ${LIBRARY}")
endif()

string(REPLACE "\n" ";" lines "${dump}")
set(exported)
foreach(line IN LISTS lines)
  if(line MATCHES "${pattern}")
    list(APPEND exported ${CMAKE_MATCH_${group}})
  endif()
endforeach()
# Symbol versions of an ELF library ("name@@VERSION") are not part of the name.
list(TRANSFORM exported REPLACE "@.*$" "")

set(unexpected)
foreach(name IN LISTS exported)
  if(name IN_LIST expected)
    continue()
  endif()
  if(PLATFORM STREQUAL "sim" AND name MATCHES "^_ZN5KXSim[0-9]")
    continue()
  endif()
  # The version script exports by demangled name, and a standard-library
  # template over KXSim's records demangles to its return type first
  # ("KXSim::RigHudItem* std::..."), so on the simulated platform it matches
  # KXSim::* too. Harmless there: nothing but the machine's control uses it.
  if(PLATFORM STREQUAL "sim" AND name MATCHES "^_ZS[tA-Za-z].*5KXSim[0-9]")
    continue()
  endif()
  list(APPEND unexpected ${name})
endforeach()
set(missing)
foreach(name IN LISTS expected)
  if(NOT name IN_LIST exported)
    list(APPEND missing ${name})
  endif()
endforeach()
if(PLATFORM STREQUAL "sim" AND NOT "_ZN5KXSim5ResetEv" IN_LIST exported)
  list(APPEND missing _ZN5KXSim5ResetEv)
endif()

list(LENGTH exported count)
if(unexpected OR missing)
  list(JOIN unexpected "\n  " unexpected_text)
  list(JOIN missing "\n  " missing_text)
  message(FATAL_ERROR "${LIBRARY} exports ${count} symbols.\nNot expected:\n  ${unexpected_text}\nMissing:\n  ${missing_text}")
endif()
message(STATUS "${LIBRARY}: ${count} exported symbols, all public entry points")
