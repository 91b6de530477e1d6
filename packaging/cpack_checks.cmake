# Read by cpack before each generator runs. Without these tools CPack's DEB generator warns and
# goes on, or stops halfway: a package without a Depends field must not come out of it. They are
# looked for on PATH only, as a shell would find them.
if(CPACK_GENERATOR STREQUAL "DEB")
  foreach(tool_and_package IN ITEMS "dpkg-shlibdeps=dpkg-dev" "file=file")
    string(REPLACE "=" ";" pair "${tool_and_package}")
    list(GET pair 0 tool)
    list(GET pair 1 package)
    find_program(found_${tool} ${tool} NO_DEFAULT_PATH PATHS ENV PATH NO_CACHE)
    if(NOT found_${tool})
      message(FATAL_ERROR "${tool} is missing (Debian package ${package}): "
        "no package is built without it")
    endif()
  endforeach()
endif()
