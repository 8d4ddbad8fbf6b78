# What the program installs, and the .deb that `make package` builds from it.
include(GNUInstallDirs)

option(QUORVIK_INSTALLED_LAYOUT
  "Build for installation: data always in the per-user folder, never beside the program" OFF)
if(QUORVIK_INSTALLED_LAYOUT)
  target_compile_definitions(quorvik-link-builder PRIVATE QUORVIK_INSTALLED_LAYOUT)
endif()

set(QUORVIK_DESKTOP_ID example.quorvik.LinkBuilder)
set(QUORVIK_WEBSITE https://quorvik.example)
set(QUORVIK_MAINTAINER "Quorvik <support@quorvik.example>")
set(QUORVIK_RELEASE_DATE 2026-12-17)
set(QUORVIK_RELEASE_DATE_RFC "Thu, 17 Dec 2026 00:00:00 +0000")

set(pkg_src ${CMAKE_SOURCE_DIR}/packaging)
set(pkg_out ${CMAKE_BINARY_DIR}/packaging)
set(share_dir ${CMAKE_INSTALL_DATADIR}/quorvik-link-builder)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quorvik-link-builder)

configure_file(${pkg_src}/${QUORVIK_DESKTOP_ID}.metainfo.xml.in
               ${pkg_out}/${QUORVIK_DESKTOP_ID}.metainfo.xml @ONLY)
configure_file(${pkg_src}/quorvik-link-builder.1.in ${pkg_out}/quorvik-link-builder.1 @ONLY)
configure_file(${pkg_src}/changelog.in ${pkg_out}/changelog @ONLY)

# Debian wants the manual and the changelog compressed, without a time stamp
# so that two builds give the same bytes.
set(gzipped)
foreach(doc quorvik-link-builder.1 changelog)
  add_custom_command(OUTPUT ${pkg_out}/${doc}.gz
    COMMAND gzip -9nf -k ${pkg_out}/${doc}
    DEPENDS ${pkg_out}/${doc} VERBATIM)
  list(APPEND gzipped ${pkg_out}/${doc}.gz)
endforeach()
add_custom_target(quorvik_package_docs ALL DEPENDS ${gzipped})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS quorvik-link-builder RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/logo.png ${CMAKE_SOURCE_DIR}/resources/icon.ico
        DESTINATION ${share_dir})
install(FILES ${pkg_src}/${QUORVIK_DESKTOP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${pkg_out}/${QUORVIK_DESKTOP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 48 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/quorvik-link-builder-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME quorvik-link-builder.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/resources/quorvik-link-builder.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${pkg_out}/quorvik-link-builder.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pkg_src}/copyright DESTINATION ${doc_dir})
install(FILES ${pkg_out}/changelog.gz DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvik-link-builder)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUORVIK_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVIK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORVIK_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Titles are set in Arial; without an Arial-metric font a wider fallback
# would not fit the window.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
# Only filling sign-up pages needs a browser; the program says so then.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "chromium | firefox-esr")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[workbench for the search-engine optimisation of a brand website
Quorvik Link Builder helps marketers get one brand website noticed by
search engines. The brand is entered once; the program then keeps a queue
of directories and communities where the brand can have a profile, opens
each sign-up page in a real browser window with the details filled in, and
checks the published pages for the brand's links. It also writes page
titles, descriptions, headings, FAQ items and schema.org data, drafts
outreach e-mails, and keeps a checklist of profile platforms with
ready-made profile texts.]=])
include(CPack)
