cmake_minimum_required(VERSION 3.20)
# Writes a module-definition file that exports every function of one C++
# namespace defined in the given objects (names taken from the objects'
# symbol tables, functions directly in the namespace only).
#   cmake -DNM=<nm> -DOBJECTS_LIST=<file, one object per line> -DNAMESPACE=<name>
#         -DOUTPUT=<.def file> -P KXNamespaceExports.cmake
file(STRINGS ${OBJECTS_LIST} objects)
execute_process(COMMAND ${NM} -g --defined-only ${objects}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on the kit's objects")
endif()

string(LENGTH ${NAMESPACE} namespace_length)
set(prefix "_ZN${namespace_length}${NAMESPACE}")
string(LENGTH ${prefix} prefix_length)
string(REPLACE "\n" ";" lines "${symbols}")
set(exports)
foreach(line IN LISTS lines)
  # "<address> T <name>": code defined in this object.
  if(NOT line MATCHES "^[0-9a-fA-F]+ T (.+)$")
    continue()
  endif()
  set(name ${CMAKE_MATCH_1})
  string(FIND ${name} ${prefix} at)
  if(NOT at EQUAL 0)
    continue()
  endif()
  # After the namespace comes <length><identifier>, then any ABI tags
  # (B<length><tag>); an E behind them ends the qualified name, anything else
  # is a member of a nested class.
  string(SUBSTRING ${name} ${prefix_length} -1 rest)
  while(rest MATCHES "^B?([0-9]+)")
    set(skip ${CMAKE_MATCH_0})
    string(LENGTH ${skip} skip_length)
    math(EXPR skip_length "${skip_length} + ${CMAKE_MATCH_1}")
    string(LENGTH ${rest} rest_length)
    if(skip_length GREATER_EQUAL rest_length)
      set(rest "")
      break()
    endif()
    string(SUBSTRING ${rest} ${skip_length} -1 rest)
  endwhile()
  if(rest MATCHES "^E")
    list(APPEND exports ${name})
  endif()
endforeach()
list(REMOVE_DUPLICATES exports)
list(SORT exports)
if(NOT exports)
  message(FATAL_ERROR "no function of namespace ${NAMESPACE} found in the kit's objects")
endif()
list(JOIN exports "\n  " body)
file(WRITE ${OUTPUT} "EXPORTS\n  ${body}\n")
