# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS). For each
# Debian package it does what debhelper does and CPack does not, then builds
# the package again from the changed tree:
# - no postinst/postrm: CPack writes ones that only call ldconfig, which the
#   runtime package's ldconfig trigger (packaging/debian/triggers) does;
# - no .comment and .note sections in the ELF files (dh_strip);
# - a symbols file for a package with shared libraries (dpkg-gensymbols), so
#   that programs built against it depend on the version that has what they use.
cmake_minimum_required(VERSION 3.25)

function(zelk_run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " text "${ARGV}")
    message(FATAL_ERROR "failed (${rc}): ${text}\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  zelk_run(dpkg-deb -R ${deb} ${tree})
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)

  file(GLOB_RECURSE files LIST_DIRECTORIES false ${tree}/usr/*)
  set(libraries)
  foreach(file IN LISTS files)
    if(IS_SYMLINK ${file})
      continue()
    endif()
    file(READ ${file} magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      zelk_run(objcopy --remove-section=.comment --remove-section=.note ${file})
      if(file MATCHES "\\.so\\.[0-9]+(\\.[0-9]+)*$")
        list(APPEND libraries ${file})
      endif()
    endif()
  endforeach()

  if(libraries)
    zelk_run(dpkg-deb -f ${deb} Package)
    string(STRIP "${output}" package)
    zelk_run(dpkg-deb -f ${deb} Version)
    string(STRIP "${output}" version)
    set(gensymbols dpkg-gensymbols -p${package} -v${version} -P${tree} -O${tree}/DEBIAN/symbols -c0)
    foreach(library IN LISTS libraries)
      list(APPEND gensymbols -e${library})
    endforeach()
    # dpkg-gensymbols reads debian/control for the package's architecture.
    file(MAKE_DIRECTORY ${tree}.src/debian)
    file(WRITE ${tree}.src/debian/control
      "Source: ${package}\n\nPackage: ${package}\nArchitecture: any\n")
    execute_process(COMMAND ${gensymbols} WORKING_DIRECTORY ${tree}.src
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dpkg-gensymbols failed for ${package}:\n${out}")
    endif()
    file(REMOVE_RECURSE ${tree}.src)
    # Packages that build against these libraries say which package that is.
    if(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME)
      file(READ ${tree}/DEBIAN/symbols symbols)
      string(REGEX REPLACE "(\n|^)([^ \n][^\n]*#MINVER#)\n"
        "\\1\\2\n* Build-Depends-Package: ${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME}\n" symbols "${symbols}")
      file(WRITE ${tree}/DEBIAN/symbols "${symbols}")
    endif()
  endif()

  # md5sums of what the package now holds.
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/usr/*)
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    if(NOT IS_SYMLINK ${tree}/${file})
      file(MD5 ${tree}/${file} sum)
      string(APPEND sums "${sum}  ${file}\n")
    endif()
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${sums}")
  file(CHMOD ${tree}/DEBIAN/md5sums PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

  file(REMOVE ${deb})
  zelk_run(dpkg-deb --root-owner-group -Zxz -b ${tree} ${deb})
  file(REMOVE_RECURSE ${tree})
endforeach()
