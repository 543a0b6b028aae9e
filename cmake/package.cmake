# What `cmake --install` puts beside the programs, and the packages cpack makes of the same
# tree (scripts/release): a Debian package and a .tar.gz. The programs' own install rules are
# in their folders; every destination is one of GNUInstallDirs'.

# Folders made by the install are 0755 whatever the umask, as a package's must be.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The manual pages and the change log go compressed as Debian keeps them: gzip -9n stores
# neither the file's name nor its time, so every build gives the same bytes. Without gzip on
# the build machine they go as they are.
set(vk_man_pages docs/man/VKMAINT.1 docs/man/VKBULL.1)
if(VK_BUILD_TOOLS)
  list(APPEND vk_man_pages docs/man/vkdata.1)
endif()
find_program(VK_GZIP gzip)
set(vk_compressed)
function(vk_compress source target)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/compressed/${target})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${copy}
    COMMAND ${VK_GZIP} -9nf ${copy}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    VERBATIM)
  set(vk_compressed ${vk_compressed} ${copy}.gz PARENT_SCOPE)
endfunction()

foreach(page IN LISTS vk_man_pages)
  if(VK_GZIP)
    get_filename_component(name ${page} NAME)
    vk_compress(${page} ${name})
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/compressed/${name}.gz
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

# The sysop's manual: the night and its backups, the tool, the messages, and the recipes.
install(FILES README.md LICENSE docs/scheduling.md docs/night.md docs/vkdata.md docs/messages.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What a web site's own leaderboard reads in the ranking.json of vkdata publish.
install(FILES docs/ranking.schema.json DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md)
  if(VK_GZIP)
    vk_compress(CHANGELOG.md changelog)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/compressed/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    install(FILES CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
endif()
# Every document 0644; the examples' scripts (the BBS wrappers) 0755, so that a copy of one
# runs as it is.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples OPTIONAL
  PATTERN "*.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
if(vk_compressed)
  add_custom_target(vk_compressed_docs ALL DEPENDS ${vk_compressed})
endif()

# The packages. Static programs need nothing of the system (VK_STATIC); a dynamic build's
# .deb depends on the libraries dpkg-shlibdeps finds.
set(VK_PACKAGE_MAINTAINER "Valdemorkhast utilities authors <sysop@valdemorkhast.org>"
  CACHE STRING "The Debian package's Maintainer field")
set(CPACK_PACKAGE_NAME vk-door-tools)
set(CPACK_PACKAGE_VENDOR "The Valdemorkhast utilities authors")
set(CPACK_PACKAGE_CONTACT "${VK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "nightly maintenance and ranking bulletins of the Valdemorkhast BBS door")
set(CPACK_PACKAGE_DESCRIPTION
  "The sysop's programs for the door game Valdemorkhast of a bulletin board.
VKMAINT is the nightly maintenance run of the game's binary data files: it
delivers ordered vials, ages the players, drops those away too long, renumbers
the rest, ages the event files and turns the day's log. VKBULL writes the
player ranking as ANSI and plain-text bulletins. vkdata dumps, checks, edits
and backs up the game files, and runs the night with a backup to fall back on.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
# Named for the machine: linux-x86_64, linux-aarch64; the 32-bit ARM build is hard-float's,
# linux-armhf, as Debian names it.
set(vk_machine ${CMAKE_SYSTEM_PROCESSOR})
if(vk_machine STREQUAL "arm")
  set(vk_machine armhf)
endif()
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${vk_machine}" vk_system)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${vk_system})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR TGZ)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  list(APPEND CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not a native package: its Debian change log is changelog.Debian.gz, made with the copyright
# file and lintian's overrides by cmake/debian-package.cmake, and changelog.gz is the tree's.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-package.cmake)
set(CPACK_VK_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_VK_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_VK_GZIP ${VK_GZIP})
set(CPACK_VK_STATIC ${VK_STATIC})
set(CPACK_VK_PROGRAMS VKMAINT VKBULL)
if(VK_BUILD_TOOLS)
  list(APPEND CPACK_VK_PROGRAMS vkdata)
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(VK_STATIC)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# A cross build's package is for the target: Debian's name of its architecture.
if(CMAKE_CROSSCOMPILING)
  set(vk_debian_architectures x86_64 amd64 i686 i386 aarch64 arm64 arm armhf s390x s390x)
  list(FIND vk_debian_architectures ${CMAKE_SYSTEM_PROCESSOR} vk_found)
  if(vk_found GREATER_EQUAL 0)
    math(EXPR vk_found "${vk_found} + 1")
    list(GET vk_debian_architectures ${vk_found} CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  endif()
endif()
include(CPack)
