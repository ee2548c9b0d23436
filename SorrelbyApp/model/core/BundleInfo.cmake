# What the application's information dictionary holds elsewhere: fixed when the program is built.
set(SORRELBY_UPDATE_FEED "" CACHE STRING
    "Address of the https update feed (an appcast) that Check for Updates reads; empty: updates are not set up")

foreach(text IN ITEMS "${SORRELBY_UPDATE_FEED}" "${PROJECT_VERSION}")
    if(text MATCHES "[\r\n]" OR text MATCHES "\\)bundle\"")
        message(FATAL_ERROR "SORRELBY_UPDATE_FEED and the project version must be single lines")
    endif()
endforeach()
if(SORRELBY_UPDATE_FEED STREQUAL "")
    set(SORRELBY_HAS_UPDATE_FEED false)
else()
    set(SORRELBY_HAS_UPDATE_FEED true)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/BundleInfo.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/BundleInfo.cpp @ONLY)
target_sources(SorrelbyModel PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/BundleInfo.cpp)
