# `cpack -G DEB` in a build folder makes obscurio_VERSION_ARCH.deb of what
# Install.cmake puts in place. dpkg-shlibdeps works the dependencies out from
# the shared libraries the programs link; SDL 3 and Dear ImGui, which Debian 12
# lacks, are compiled into the programs.
string(REGEX REPLACE "^[a-z]+://([^/]+).*$" "\\1" website_host "${OBSCURIO_WEBSITE}")
set(OBSCURIO_MAINTAINER "The Obscurio developers <support@${website_host}>" CACHE STRING "the package's maintainer")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME obscurio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${OBSCURIO_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${OBSCURIO_WEBSITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hide faces in videos and photos")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "hide faces in videos and photos
Obscurio finds every face in an MP4, MOV or M4V video or a JPEG or PNG
photo, on your own computer, follows the faces through the video and lets
you pick the ones to keep visible. It saves a copy with the others blurred,
pixelated or blacked out. The original is never written and nothing is
uploaded.

obscurio-cli does the same from a terminal, for batches of files.")
include(CPack)

if(NOT OBSCURIO_SANITIZE)
  enable_testing()
  add_test(NAME package_deb
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/packaging/deb_package.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION} ${OBSCURIO_WEBSITE})
  set_tests_properties(package_deb PROPERTIES RESOURCE_LOCK install_tree)
endif()

# The credits are written for one SDL and one Dear ImGui; a set-up that had to
# take newer ones (scripts/prepare.sh says so) needs them written again.
file(STRINGS "${IMGUI_DIR}/imgui.h" imgui_version_line REGEX "^#define IMGUI_VERSION ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" imgui_version "${imgui_version_line}")
file(READ "${CMAKE_SOURCE_DIR}/assets/credits.txt" credits LIMIT 4000)
foreach(named "SDL 3 (Simple DirectMedia Layer) ${SDL3_VERSION}" "Dear ImGui ${imgui_version}")
  string(FIND "${credits}" "${named}\n" at)
  if(at EQUAL -1)
    message(WARNING "assets/credits.txt does not name ${named}, which this build uses: "
      "run tools/make_credits.sh and tools/make_copyright.py before making a package.")
  endif()
endforeach()
