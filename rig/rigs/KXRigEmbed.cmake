# Writes a C++ source that holds a rig file as text: cmake -DINPUT=<json>
# -DOUTPUT=<cpp> -DSYMBOL=<name> -P KXRigEmbed.cmake
file(READ "${INPUT}" content)
set(delimiter "KXRIG")
string(FIND "${content}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT} at build time; edit the rig file instead.\n"
  "namespace KXRig {\n"
  "extern const char ${SYMBOL}[];\n"
  "const char ${SYMBOL}[] = R\"${delimiter}(${content})${delimiter}\";\n"
  "} // namespace KXRig\n")
