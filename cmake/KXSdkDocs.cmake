# The "docs" target: an HTML reference of the exported headers (include/ and
# the generated version header), with the README as its main page, written to
# docs/html in the build folder. The target exists only when Doxygen is
# installed (Debian: doxygen); nothing else depends on it.
find_package(Doxygen QUIET)
if(DOXYGEN_FOUND)
  set(DOXYGEN_PROJECT_NAME "KX SDK")
  set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
  set(DOXYGEN_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/docs)
  set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${PROJECT_SOURCE_DIR}/README.md)
  set(DOXYGEN_JAVADOC_AUTOBRIEF YES)
  set(DOXYGEN_FILE_PATTERNS *.h)
  set(DOXYGEN_STRIP_FROM_PATH ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/include)
  set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
  set(DOXYGEN_GENERATE_LATEX NO)
  # The export marks and the overload pairs as a GNU compiler sees them, so
  # that the reference shows plain declarations, each overload on its own.
  set(DOXYGEN_MACRO_EXPANSION YES)
  set(DOXYGEN_EXPAND_ONLY_PREDEF YES)
  set(DOXYGEN_PREDEFINED "KX_SDK_API=" "KX_SDK_NAMESPACE_API=" "KX_OVERLOADS_IN_SLOT_ORDER(first,second)=first; second")
  doxygen_add_docs(docs
    ${PROJECT_SOURCE_DIR}/include
    ${PROJECT_BINARY_DIR}/include/KXSdkVersion.h
    ${PROJECT_SOURCE_DIR}/README.md
    COMMENT "The reference of the exported headers in ${PROJECT_BINARY_DIR}/docs/html")
endif()
