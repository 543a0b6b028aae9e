# Run by cpack between installing the tree and packing it (CPACK_PRE_BUILD_SCRIPTS): what
# only the Debian package holds. The license is its copyright file, it carries a Debian
# change log for its version, and lintian is told that the programs are static on purpose.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/${CPACK_VK_INSTALL_DOCDIR})
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
  WORLD_EXECUTE)

file(RENAME ${doc}/LICENSE ${doc}/copyright)

# The date is SOURCE_DATE_EPOCH's where it is set (scripts/release: the commit's).
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${doc}/changelog.Debian
"${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium

  * VKMAINT, VKBULL and vkdata ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}
")
execute_process(COMMAND ${CPACK_VK_GZIP} -9nf ${doc}/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD ${doc}/changelog.Debian.gz PERMISSIONS ${file_mode})

if(CPACK_VK_STATIC)
  set(overrides ${root}/share/lintian/overrides)
  file(MAKE_DIRECTORY ${overrides})
  file(CHMOD ${root}/share/lintian ${overrides} PERMISSIONS ${folder_mode})
  string(REGEX REPLACE "^/" "" bindir ${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_VK_INSTALL_BINDIR})
  set(text "# One file each, to run on any Linux of the machine's kind.\n")
  foreach(program IN LISTS CPACK_VK_PROGRAMS)
    string(APPEND text
      "${CPACK_PACKAGE_NAME}: statically-linked-binary [${bindir}/${program}]\n")
  endforeach()
  file(WRITE ${overrides}/${CPACK_PACKAGE_NAME} "${text}")
  file(CHMOD ${overrides}/${CPACK_PACKAGE_NAME} PERMISSIONS ${file_mode})
endif()
