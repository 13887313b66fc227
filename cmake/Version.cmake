# The version lives in project() and, for callers who test it at compile time, in kelvo.h.
# Configuring fails when the two differ, so that neither can be bumped alone.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/kelvo.h KELVO_HEADER_VERSION_LINES
     REGEX "^#define KELVO_VERSION(_MAJOR|_MINOR|_PATCH)? ")
foreach(part MAJOR MINOR PATCH)
  set(KELVO_HEADER_VERSION_${part} "")
  foreach(line IN LISTS KELVO_HEADER_VERSION_LINES)
    if(line MATCHES "^#define KELVO_VERSION_${part} +([0-9]+)$")
      set(KELVO_HEADER_VERSION_${part} ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
set(KELVO_HEADER_VERSION "")
foreach(line IN LISTS KELVO_HEADER_VERSION_LINES)
  if(line MATCHES "^#define KELVO_VERSION +\"([^\"]*)\"$")
    set(KELVO_HEADER_VERSION ${CMAKE_MATCH_1})
  endif()
endforeach()
set(KELVO_HEADER_VERSION_FROM_PARTS
    "${KELVO_HEADER_VERSION_MAJOR}.${KELVO_HEADER_VERSION_MINOR}.${KELVO_HEADER_VERSION_PATCH}")
if(NOT KELVO_HEADER_VERSION_FROM_PARTS STREQUAL PROJECT_VERSION
   OR NOT KELVO_HEADER_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR
    "include/kelvo.h says version ${KELVO_HEADER_VERSION_FROM_PARTS} (KELVO_VERSION "
    "\"${KELVO_HEADER_VERSION}\"), the project ${PROJECT_VERSION}: change both together.")
endif()
