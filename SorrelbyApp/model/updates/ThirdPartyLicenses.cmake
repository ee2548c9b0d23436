# The acknowledgements list: one entry per third-party component the program links or compiles in, its
# version and licence notice read at configure time from the installed Debian packages and embedded.
#
# sorrelby_acknowledge(NAME <name> URL <project page> PURPOSE <one sentence>
#                      NOTICES <packages whose copyright file is the notice; the first gives the version>
#                      LICENCES <texts of /usr/share/common-licenses appended in full>
#                      COVERS <packages whose shared libraries the entry stands for>)
# A PURPOSE must hold no semicolon: CMake would split it.

set(sorrelby_acknowledgements_body "")
set(sorrelby_acknowledgements_packages "")
set(sorrelby_delimiter "licence_text")

function(sorrelby_raw_string text out)
    string(FIND "${text}" ")${sorrelby_delimiter}\"" found)
    if(NOT found EQUAL -1)
        message(FATAL_ERROR "A licence text holds the embedding delimiter")
    endif()
    set(${out} "R\"${sorrelby_delimiter}(${text})${sorrelby_delimiter}\"" PARENT_SCOPE)
endfunction()

function(sorrelby_acknowledge)
    cmake_parse_arguments(ARG "" "NAME;URL;PURPOSE" "NOTICES;LICENCES;COVERS" ${ARGN})
    list(GET ARG_NOTICES 0 first)
    execute_process(COMMAND dpkg-query -W -f=\${source:Upstream-Version} ${first}
                    OUTPUT_VARIABLE version RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR version STREQUAL "")
        message(FATAL_ERROR "The Debian package ${first} is not installed (scripts/install-deps installs it)")
    endif()
    # Debian's repacking marks are no part of the upstream version.
    string(REGEX REPLACE "[+~](dfsg|ds|repack)[0-9.]*$" "" version "${version}")

    set(text "")
    foreach(package IN LISTS ARG_NOTICES)
        set(file /usr/share/doc/${package}/copyright)
        if(NOT EXISTS ${file})
            message(FATAL_ERROR "${file} is missing (scripts/install-deps installs ${package})")
        endif()
        file(READ ${file} notice)
        string(STRIP "${notice}" notice)
        if(NOT text STREQUAL "")
            string(APPEND text "\n\n")
        endif()
        string(APPEND text "${notice}")
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    endforeach()
    foreach(licence IN LISTS ARG_LICENCES)
        set(file /usr/share/common-licenses/${licence})
        if(NOT EXISTS ${file})
            message(FATAL_ERROR "${file} is missing")
        endif()
        file(READ ${file} full)
        string(STRIP "${full}" full)
        string(APPEND text "\n\n${licence}, in full:\n\n${full}")
    endforeach()

    sorrelby_raw_string("${ARG_NAME}" name)
    sorrelby_raw_string("${version}" version)
    sorrelby_raw_string("${ARG_URL}" url)
    sorrelby_raw_string("${ARG_PURPOSE}" purpose)
    sorrelby_raw_string("${text}" text)
    string(APPEND sorrelby_acknowledgements_body
           "        Entry{${name}, ${version}, ${url}, ${purpose},\n              ${text}},\n")
    set(packages "")
    foreach(package IN LISTS ARG_COVERS)
        string(APPEND packages "\"${package}\", ")
    endforeach()
    string(APPEND sorrelby_acknowledgements_packages "        {${name}, {${packages}}},\n")
    set(sorrelby_acknowledgements_body "${sorrelby_acknowledgements_body}" PARENT_SCOPE)
    set(sorrelby_acknowledgements_packages "${sorrelby_acknowledgements_packages}" PARENT_SCOPE)
endfunction()

sorrelby_acknowledge(NAME "Qt 6" URL "https://www.qt.io/"
    PURPOSE "Draws Sorrelby's windows, icons and charts and runs its events, files and threads."
    NOTICES libqt6core6 libqt6svg6 libqt6charts6 LICENCES LGPL-3 GPL-3
    COVERS libqt6core6 libqt6gui6 libqt6widgets6 libqt6concurrent6 libqt6network6 libqt6dbus6
           libqt6printsupport6 libqt6opengl6 libqt6openglwidgets6 libqt6xml6 libqt6svg6 libqt6svgwidgets6
           libqt6charts6)
sorrelby_acknowledge(NAME "QCoro" URL "https://qcoro.github.io/"
    PURPOSE "Lets Sorrelby wait for the device and the network without freezing its windows."
    NOTICES libqcoro6core0 COVERS libqcoro6core0 libqcoro6network0 libqcoro6dbus0)
sorrelby_acknowledge(NAME "OpenSSL" URL "https://www.openssl.org/"
    PURPOSE "Secures the connection to the device and to the web services Sorrelby reads."
    NOTICES libssl3 LICENCES Apache-2.0 COVERS libssl3)
sorrelby_acknowledge(NAME "libcurl" URL "https://curl.se/"
    PURPOSE "Fetches App Store details and Sorrelby's update feed."
    NOTICES libcurl4 COVERS libcurl4)
sorrelby_acknowledge(NAME "pugixml" URL "https://pugixml.org/"
    PURPOSE "Reads and writes the XML property lists the device speaks."
    NOTICES libpugixml1v5 COVERS libpugixml1v5)
sorrelby_acknowledge(NAME "Avahi" URL "https://avahi.org/"
    PURPOSE "Finds devices on the local network."
    NOTICES libavahi-client3 LICENCES LGPL-2.1 COVERS libavahi-client3 libavahi-common3)
sorrelby_acknowledge(NAME "libqrencode" URL "https://fukuchi.org/works/qrencode/"
    PURPOSE "Draws the QR codes that hand pages to the phone."
    NOTICES libqrencode4 LICENCES LGPL-2.1 COVERS libqrencode4)
sorrelby_acknowledge(NAME "ICU" URL "https://icu.unicode.org/"
    PURPOSE "Writes dates and sorts names the way your language expects."
    NOTICES libicu72 COVERS libicu72)
sorrelby_acknowledge(NAME "libglvnd" URL "https://gitlab.freedesktop.org/glvnd/libglvnd"
    PURPOSE "Connects Qt's drawing to the computer's graphics driver."
    NOTICES libglvnd0 COVERS libglvnd0 libglx0 libopengl0 libegl1 libgl1)
sorrelby_acknowledge(NAME "JSON for Modern C++" URL "https://github.com/nlohmann/json"
    PURPOSE "Reads and writes the files Sorrelby keeps, compiled into Sorrelby itself."
    NOTICES nlohmann-json3-dev)
sorrelby_acknowledge(NAME "Breeze Icons" URL "https://invent.kde.org/frameworks/breeze-icons"
    PURPOSE "Gives the buttons and menus their icons."
    NOTICES breeze-icon-theme LICENCES LGPL-3 GPL-3)

configure_file(${CMAKE_CURRENT_LIST_DIR}/ThirdPartyLicensesList.cpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/ThirdPartyLicensesList.cpp @ONLY)
target_sources(SorrelbyModel PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/ThirdPartyLicensesList.cpp)
