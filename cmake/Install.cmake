# What an installed tree holds besides the programs and the exchange library: the desktop entry, the icons,
# the AppStream metadata, the manual pages and the documentation; and the Debian package made from it.
set(CALDRINE_APP_ID org.caldrine.Caldrine)
set(CALDRINE_HOMEPAGE "https://caldrine.example.org" CACHE STRING "The project's web page, named in the package")
option(CALDRINE_DEBIAN_PACKAGE "Lay the documentation out for a Debian package (copyright, changelog)" OFF)
set(CALDRINE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/caldrine)
set(dist ${PROJECT_SOURCE_DIR}/dist)
set(generated ${CMAKE_BINARY_DIR}/dist)

find_program(CALDRINE_HELP2MAN help2man)
find_program(CALDRINE_GZIP gzip)
if(NOT CALDRINE_HELP2MAN OR NOT CALDRINE_GZIP)
    message(FATAL_ERROR "help2man and gzip make the manual pages; install them (scripts/install-deps.sh)")
endif()

# A manual page made from the program's --help, with the sections help2man cannot know from dist/man.
function(caldrine_manual_page program summary)
    set(page ${generated}/man/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/man
        COMMAND ${CALDRINE_HELP2MAN} --no-info --no-discard-stderr --section=1
                "--version-string=${PROJECT_VERSION}" "--name=${summary}"
                --include=${dist}/man/${program}.h2m --output=${page} $<TARGET_FILE:${program}>
        COMMAND ${CALDRINE_GZIP} -9nf ${page}
        DEPENDS ${program} ${dist}/man/${program}.h2m
        COMMENT "Manual page of ${program}"
        VERBATIM)
    add_custom_target(${program}-manual ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    if(CALDRINE_BUILD_TESTS)
        # groff's warnings (bad escapes, lines it cannot fill) fail the test.
        add_test(NAME ${program}_manual_page
                 COMMAND sh -c "out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l \"$0\" 2>&1 >/dev/null); \
                                test -z \"$out\" || { echo \"$out\"; exit 1; }" ${page}.gz)
    endif()
endfunction()

caldrine_manual_page(caldrine-cw "decoder program of the Caldrine radiosonde ground station")

if(TARGET caldrine)
    caldrine_manual_page(caldrine "ground station for the Ulvane educational radiosonde")

    find_program(CALDRINE_RSVG_CONVERT rsvg-convert)
    if(NOT CALDRINE_RSVG_CONVERT)
        message(FATAL_ERROR "rsvg-convert (librsvg2-bin) draws the icon's sizes; install it (scripts/install-deps.sh)")
    endif()
    set(icon ${dist}/${CALDRINE_APP_ID}.svg)
    set(icon_sizes 16 24 32 48 64 128 256)
    set(icon_pngs)
    foreach(size ${icon_sizes})
        set(png ${generated}/icons/${size}x${size}/${CALDRINE_APP_ID}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
            COMMAND ${CALDRINE_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon}
            DEPENDS ${icon}
            VERBATIM)
        list(APPEND icon_pngs ${png})
        install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(caldrine-icons ALL DEPENDS ${icon_pngs})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

    configure_file(${dist}/${CALDRINE_APP_ID}.metainfo.xml.in ${generated}/${CALDRINE_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${dist}/${CALDRINE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${generated}/${CALDRINE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${PROJECT_SOURCE_DIR}/docs/main-window.png DESTINATION ${CALDRINE_DOCDIR}/docs)

    if(CALDRINE_BUILD_TESTS)
        find_program(CALDRINE_DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
        find_program(CALDRINE_APPSTREAMCLI appstreamcli REQUIRED)
        add_test(NAME desktop_entry_valid
                 COMMAND ${CALDRINE_DESKTOP_FILE_VALIDATE} ${dist}/${CALDRINE_APP_ID}.desktop)
        add_test(NAME appstream_metainfo_valid
                 COMMAND ${CALDRINE_APPSTREAMCLI} validate --no-net --pedantic
                         ${generated}/${CALDRINE_APP_ID}.metainfo.xml)
    endif()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CALDRINE_DOCDIR})
if(CALDRINE_DEBIAN_PACKAGE)
    # Debian keeps the licence text once, in common-licenses; the package names it in its copyright file.
    configure_file(${dist}/debian/changelog ${generated}/debian/changelog @ONLY)
    add_custom_command(OUTPUT ${generated}/debian/changelog.gz
        COMMAND ${CALDRINE_GZIP} -9nkf ${generated}/debian/changelog
        DEPENDS ${dist}/debian/changelog
        VERBATIM)
    add_custom_target(caldrine-changelog ALL DEPENDS ${generated}/debian/changelog.gz)
    install(FILES ${dist}/debian/copyright ${generated}/debian/changelog.gz DESTINATION ${CALDRINE_DOCDIR})
else()
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CALDRINE_DOCDIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME caldrine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Caldrine developers <caldrine@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ground station for the Ulvane educational radiosonde")
set(CPACK_PACKAGE_DESCRIPTION
    "Caldrine receives the telemetry that the Ulvane, a small educational
radiosonde, sends in Morse code. It decodes the frames by the sonde's
configuration string, converts them to physical values, computes the
altitude of every row from the launch elevation, shows the rows and
records the flight in a tab-separated data file; saved flights can be
opened again for viewing.
The decoder program caldrine-cw decodes Morse from the sound card, a
recording or fldigi, and can simulate a flight for the classroom.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CALDRINE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries the programs link come from dpkg-shlibdeps; a platform plugin for the windows and the font
# the windows are laid out for are loaded at run time, so they are named here.
# The shared page serves Debian's Chart.js, read at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libjs-chart.js")
# caldrine-cw opens SDR dongles through SoapySDR's modules, found at run time: recommended, not needed (it
# reads IQ recordings and rtl_tcp servers without any).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, soapysdr-module-all")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

if(CALDRINE_BUILD_TESTS AND TARGET caldrine)
    # The installed tree at a prefix of its own starts and connects to its installed decoder program, and
    # receives the practice flight (about two minutes).
    add_test(NAME install_tree_starts
             COMMAND sh -c "rm -rf \"$0\" && cmake --install \"$1\" --prefix \"$0\" >/dev/null && bash \"$2\" \"$0\""
                     ${CMAKE_BINARY_DIR}/install-test ${CMAKE_BINARY_DIR}
                     ${PROJECT_SOURCE_DIR}/scripts/check-installed.sh)
    # COST starts it among the first in a parallel ctest, beside the short tests.
    set_tests_properties(install_tree_starts PROPERTIES TIMEOUT 300 COST 90)
endif()
