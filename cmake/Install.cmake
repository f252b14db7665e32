# What `cmake --install` puts in place so a desktop offers the program: both
# programs, the menu entry (which also puts Obscurio under "Open with" for the
# videos and photos it opens), the icon in the hicolor theme, the software
# centre's metadata, obscurio-cli's manual page, and the licences. The names
# follow the product identifier "obscurio", which is also the window's
# application id, so a desktop matches the running window to its entry and icon.
include(GNUInstallDirs)

install(TARGETS obscurio obscurio-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/obscurio.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The 128 icon is the logo the program draws; the other sizes are the same
# drawing made at their own size by tools/make_logo.py.
foreach(size 16 22 24 32 48 64 128 256 512)
  set(png packaging/icons/${size}.png)
  if(size EQUAL 128)
    set(png assets/logo.png)
  endif()
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME obscurio.png)
endforeach()

configure_file(packaging/obscurio.metainfo.xml.in packaging/app.obscurio.Obscurio.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/app.obscurio.Obscurio.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page, compressed the way Debian installs them.
configure_file(packaging/obscurio-cli.1 packaging/obscurio-cli.1 @ONLY)
add_custom_command(OUTPUT packaging/obscurio-cli.1.gz
  COMMAND gzip -9 -n -k -f obscurio-cli.1
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaging/obscurio-cli.1)
add_custom_target(manual ALL DEPENDS packaging/obscurio-cli.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/obscurio-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES packaging/copyright assets/credits.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Checked against Debian's validators; the sanitizer build installs nothing new.
if(NOT OBSCURIO_SANITIZE)
  enable_testing()
  add_test(NAME package_installed_files
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/packaging/installed_files.sh ${CMAKE_BINARY_DIR} ${OBSCURIO_WEBSITE})
  set_tests_properties(package_installed_files PROPERTIES RESOURCE_LOCK install_tree)
endif()
